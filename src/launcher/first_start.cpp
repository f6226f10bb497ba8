#include "launcher/first_start.h"

#include "prompts/error_reporter.h"
#include "data/store_maker.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <exception>

namespace launcher {

namespace {

const QString kCaption = QStringLiteral("Выпускник колледжа");

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool createStore(const QString &folder, FirstStartChoice kind)
{
    const QString path = QDir(folder).filePath(QLatin1String(kStoreFile));
    try {
        if (kind == FirstStartChoice::DemoStore)
            store::createDemo(path);
        else
            store::createEmpty(path);
    } catch (const std::exception &e) {
        errorReporter().reportError(QStringLiteral("Не удалось создать базу данных «%1»: %2")
                                        .arg(shown(path), QString::fromLocal8Bit(e.what())));
        return false;
    }
    return true;
}

// xdg-open hands the folder to the desktop's file manager, whichever it is.
bool openFolder(const QString &folder)
{
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {folder}))
        return true;
    errorReporter().reportError(QStringLiteral("Не удалось открыть папку «%1»").arg(shown(folder)));
    return false;
}

bool startProgram(const QString &folder, const QString &program)
{
    if (QProcess::startDetached(program, {}, folder))
        return true;
    errorReporter().reportError(QStringLiteral("Не удалось запустить программу «%1»").arg(shown(program)));
    return false;
}

} // namespace

QString defaultFolder()
{
    return QDir::home().filePath(QStringLiteral("Vypusknik"));
}

bool folderHasStore(const QString &folder)
{
    const QDir dir(folder);
    return QFileInfo::exists(dir.filePath(QLatin1String(kStoreFile)))
        || QFileInfo::exists(dir.filePath(QLatin1String(kConnectionFile)));
}

FirstStartChoice askFirstStart(const QString &folder)
{
    const QString text =
        QStringLiteral("В папке «%1» нет базы данных (файла %2 или %3).\n\n"
                       "Можно создать пустую базу или демонстрационную базу с примерами. "
                       "Если база у вас уже есть, откройте папку, положите в неё файл базы "
                       "и запустите программу снова.")
            .arg(shown(folder), QLatin1String(kStoreFile), QLatin1String(kConnectionFile));
    const QStringList answers{QStringLiteral("Создать пустую базу"),
                              QStringLiteral("Создать демонстрационную базу"),
                              QStringLiteral("Открыть папку"), QStringLiteral("Отмена")};
    switch (errorReporter().choose(kCaption, text, answers)) {
    case 0:
        return FirstStartChoice::EmptyStore;
    case 1:
        return FirstStartChoice::DemoStore;
    case 2:
        return FirstStartChoice::OpenFolder;
    default:
        return FirstStartChoice::Cancel;
    }
}

int launch(const QString &folder, const QString &program)
{
    if (!QDir().mkpath(folder)) {
        errorReporter().reportError(QStringLiteral("Не удалось создать папку «%1»").arg(shown(folder)));
        return 1;
    }
    if (!folderHasStore(folder)) {
        switch (const FirstStartChoice choice = askFirstStart(folder)) {
        case FirstStartChoice::EmptyStore:
        case FirstStartChoice::DemoStore:
            if (!createStore(folder, choice))
                return 1;
            break;
        case FirstStartChoice::OpenFolder:
            return openFolder(folder) ? 0 : 1;
        case FirstStartChoice::Cancel:
            return 0;
        }
    }
    return startProgram(folder, program) ? 0 : 1;
}

} // namespace launcher
