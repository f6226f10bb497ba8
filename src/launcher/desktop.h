#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What the launcher asks of the desktop: starting the program and opening a
// folder in the file manager. Failures are reported through the error
// reporter.
namespace launcher {

// Starts program in folder with arguments and returns at once, with the
// program's process id (nothing when it could not be started). startupId is
// the desktop's startup notification id the launcher was started with
// (DESKTOP_STARTUP_ID): the program gets it in its environment, so the
// desktop's busy cursor ends when the program's window shows (Qt takes the
// variable out of the launcher's own environment, so it has to be read
// before the application object is made).
std::optional<qint64> startProgram(const QString &folder, const QString &program, const QByteArray &startupId,
                                   const QStringList &arguments = {});

// Opens folder in the desktop's file manager through xdg-open. When
// xdg-open fails (no file manager on the desk, or no xdg-open), a box says
// so; a file manager that keeps running is left to the user.
bool openFolder(const QString &folder);

} // namespace launcher
