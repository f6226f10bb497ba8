#include "launcher/desktop.h"

#include "prompts/desktop_opener.h"
#include "prompts/error_reporter.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace launcher {

namespace {

// How long xdg-open may take to say that it could not open the folder.
constexpr int kOpenerVerdictMs = 5000;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

std::optional<qint64> startProgram(const QString &folder, const QString &program, const QByteArray &startupId,
                                   const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    if (!startupId.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DESKTOP_STARTUP_ID"_s, QString::fromLocal8Bit(startupId));
        process.setProcessEnvironment(environment);
    }
    qint64 pid = 0;
    if (process.startDetached(&pid))
        return pid;
    errorReporter().reportError(u"Не удалось запустить программу «%1»"_s.arg(shown(program)));
    return std::nullopt;
}

bool openFolder(const QString &folder)
{
    // Most openers hand the folder over and end at once; on a plain desk
    // xdg-open runs the file manager itself and keeps running, which counts
    // as opened once the verdict's time is up. A verdict that comes after
    // that goes nowhere.
    struct Verdict {
        std::optional<QString> why; // empty: opened
        QEventLoop *wait = nullptr;
        void give(const QString &text)
        {
            why = text;
            if (wait)
                wait->quit();
        }
    };
    auto verdict = std::make_shared<Verdict>();
    openOnDesktop(
        folder,
        [verdict](OpenFailure failure, int exitCode) {
            verdict->give(failure == OpenFailure::NoOpener
                              ? u"на этом компьютере нет программы xdg-open, которая открывает папки"_s
                              : u"на этом компьютере не нашлось программы для просмотра папок (xdg-open: код %1)"_s
                                    .arg(exitCode));
        },
        [verdict] { verdict->give(QString()); });
    if (!verdict->why) {
        QEventLoop wait;
        QTimer::singleShot(kOpenerVerdictMs, &wait, &QEventLoop::quit);
        verdict->wait = &wait;
        wait.exec();
        verdict->wait = nullptr;
    }
    const QString why = verdict->why.value_or(QString());
    if (why.isEmpty())
        return true;
    errorReporter().reportError(u"Не удалось открыть папку «%1»: %2. Положите файл базы в эту папку "
                                u"и запустите программу снова"_s.arg(shown(folder), why));
    return false;
}

} // namespace launcher
