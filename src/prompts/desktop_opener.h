#pragma once

#include <QString>

#include <functional>

// Opening a file or a folder with the desktop's program for it, through the
// desktop's opener xdg-open (xdg-utils), whose exit status is watched: Qt's
// QDesktopServices::openUrl reports success as soon as the opener starts,
// even when the opener then finds no program for the file.

// Why a file or folder was not opened.
enum class OpenFailure {
    NoOpener,      // no xdg-open on PATH, or it could not be started
    NoProgram,     // xdg-open found no program for it (its exit code 3)
    ProgramFailed, // the program for it could not open it (exit code 4)
    OpenerFailed,  // xdg-open ended with another code, or crashed
};

// Called once when the path was not opened; exitCode is xdg-open's (-1
// when it did not start or crashed).
using OpenFailed = std::function<void(OpenFailure failure, int exitCode)>;

// Starts xdg-open on path and returns at once; nothing waits for it. When
// xdg-open is missing, failed is called before this returns; when it ends
// without having opened path, failed is called from the event loop; when it
// ends having opened it, opened is. An opener that keeps running (on a desk
// without a desktop environment xdg-open runs the program itself) is left
// running, also when the application ends.
void openOnDesktop(const QString &path, OpenFailed failed, std::function<void()> opened = {});
