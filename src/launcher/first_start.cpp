#include "launcher/first_start.h"

#include "prompts/error_reporter.h"
#include "store_making/store_maker.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <exception>

using namespace Qt::StringLiterals;

namespace launcher {

namespace {

const QString kCaption = u"Выпускник колледжа"_s;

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
        errorReporter().reportError(u"Не удалось создать базу данных «%1»: %2"_s
                                        .arg(shown(path), QString::fromLocal8Bit(e.what())));
        return false;
    }
    return true;
}

// xdg-open hands the folder to the desktop's file manager, whichever it is.
bool openFolder(const QString &folder)
{
    if (QProcess::startDetached(u"xdg-open"_s, {folder}))
        return true;
    errorReporter().reportError(u"Не удалось открыть папку «%1»"_s.arg(shown(folder)));
    return false;
}

bool startProgram(const QString &folder, const QString &program)
{
    if (QProcess::startDetached(program, {}, folder))
        return true;
    errorReporter().reportError(u"Не удалось запустить программу «%1»"_s.arg(shown(program)));
    return false;
}

} // namespace

QString defaultFolder()
{
    return QDir::home().filePath(u"Vypusknik"_s);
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
        u"В папке «%1» нет базы данных (файла %2 или %3).\n\n"
                       u"Можно создать пустую базу или демонстрационную базу с примерами. "
                       u"Если база у вас уже есть, откройте папку, положите в неё файл базы "
                       u"и запустите программу снова."_s
            .arg(shown(folder), QLatin1String(kStoreFile), QLatin1String(kConnectionFile));
    const QStringList answers{u"Создать пустую базу"_s,
                              u"Создать демонстрационную базу"_s,
                              u"Открыть папку"_s, u"Отмена"_s};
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
        errorReporter().reportError(u"Не удалось создать папку «%1»"_s.arg(shown(folder)));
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
