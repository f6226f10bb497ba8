#include "launcher/desktop.h"

#include "prompts/error_reporter.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace launcher {

namespace {

// How long xdg-open may take to say that it could not open the folder.
// Most openers hand the folder over and end at once; on a plain desk
// xdg-open runs the file manager itself and keeps running.
constexpr int kOpenerVerdictMs = 5000;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

bool startProgram(const QString &folder, const QString &program, const QByteArray &startupId,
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
    if (process.startDetached())
        return true;
    errorReporter().reportError(u"Не удалось запустить программу «%1»"_s.arg(shown(program)));
    return false;
}

bool openFolder(const QString &folder)
{
    // Owned by nobody: a file manager that xdg-open runs in its own process
    // must outlive the launcher, and a QProcess that is destroyed kills its
    // process. No pipes either, so nothing of it dies writing to them.
    auto *opener = new QProcess;
    opener->setProgram(u"xdg-open"_s);
    opener->setArguments({folder});
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->setStandardInputFile(QProcess::nullDevice());

    QEventLoop wait;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(opener, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(opener, &QProcess::errorOccurred, &wait, [&wait](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            wait.quit();
    });
    opener->start();
    timer.start(kOpenerVerdictMs);
    if (opener->state() != QProcess::NotRunning)
        wait.exec();

    QString why;
    if (opener->error() == QProcess::FailedToStart)
        why = u"на этом компьютере нет программы xdg-open, которая открывает папки"_s;
    else if (opener->state() == QProcess::NotRunning
             && (opener->exitStatus() != QProcess::NormalExit || opener->exitCode() != 0))
        why = u"на этом компьютере не нашлось программы для просмотра папок (xdg-open: код %1)"_s
                  .arg(opener->exitCode());
    if (opener->state() == QProcess::NotRunning)
        delete opener;
    if (why.isEmpty())
        return true;
    errorReporter().reportError(u"Не удалось открыть папку «%1»: %2. Положите файл базы в эту папку "
                                u"и запустите программу снова"_s.arg(shown(folder), why));
    return false;
}

} // namespace launcher
