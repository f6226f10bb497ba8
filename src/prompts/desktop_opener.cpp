/*
 * Hands a path to xdg-open without waiting for it and tells the outcome through callbacks. A
 * missing xdg-open is reported before openOnDesktop returns; otherwise the handlers of the process
 * report later and free the process object. They need a running event loop, and whatever the
 * callbacks refer to has to live until then.
 */
#include "prompts/desktop_opener.h"

#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// xdg-open's exit codes.
constexpr int kNothingOpensIt = 3;
constexpr int kActionFailed = 4;

} // namespace

void openOnDesktop(const QString &path, OpenFailed failed, std::function<void()> opened)
{
    const QString opener = QStandardPaths::findExecutable(u"xdg-open"_s);
    if (opener.isEmpty()) {
        // The code -1 is passed wherever there is no exit code to give.
        failed(OpenFailure::NoOpener, -1);
        return;
    }
    // Owned by nobody: a QProcess destroyed while its process runs kills it,
    // and the program xdg-open may run itself must outlive its caller. No
    // pipes either, so nothing of it dies writing to them.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({path});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        // A crash emits errorOccurred and then finished, so answering it here as well would call
        // failed twice. After FailedToStart no finished follows.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        failed(OpenFailure::NoOpener, -1);
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed, opened](int exitCode, QProcess::ExitStatus status) {
                         // Deleted later, because the object is still emitting its signal.
                         process->deleteLater();
                         if (status == QProcess::NormalExit && exitCode == 0) {
                             if (opened)
                                 opened();
                         } else if (status != QProcess::NormalExit) {
                             failed(OpenFailure::OpenerFailed, -1);
                         } else if (exitCode == kNothingOpensIt) {
                             failed(OpenFailure::NoProgram, exitCode);
                         } else if (exitCode == kActionFailed) {
                             failed(OpenFailure::ProgramFailed, exitCode);
                         } else {
                             failed(OpenFailure::OpenerFailed, exitCode);
                         }
                     });
    // Started only once both handlers are connected, so that an early failure is not missed.
    process->start();
}
