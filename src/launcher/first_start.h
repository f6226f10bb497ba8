#pragma once

#include "launcher/access_move.h"

#include <QByteArray>
#include <QString>

#include <functional>

// What the desktop entry runs: it makes sure the program's folder exists and
// holds a store before the program is started there. The program itself never
// creates a store; on a desk where the folder has none, the launcher asks once
// what to do.
namespace launcher {

enum class FirstStartChoice { EmptyStore, DemoStore, JoinServer, MoveFromAccess, OpenFolder, Cancel };

// The folder the program works in when started from the desktop: ~/Vypusknik.
QString defaultFolder();

// The store file the launcher makes, and the two files the program can open.
inline constexpr auto kStoreFile = "BD.sqlite";
inline constexpr auto kConnectionFile = "BD.connection";

// Whether folder holds a store the program can open (BD.sqlite or BD.connection).
bool folderHasStore(const QString &folder);

// Asks, in one dialog through the error reporter, what to do about a folder
// without a store. Closing the dialog is Cancel.
FirstStartChoice askFirstStart(const QString &folder);

// What launch() decided at each turn, told as soon as it is decided (the
// program started, the question asked again, or the end without starting
// anything), for whoever watches the launcher.
struct LaunchDecision {
    enum class Kind {
        Started,      // program started in folder as process pid; launch() returns
        BackToDialog, // a way in failed or was given up: the question comes again
        Quit          // launch() returns without starting anything
    };
    Kind kind = Kind::Quit;
    QString program; // Started: the program, its folder and its process id
    QString folder;
    qint64 pid = 0;
};

// What launch() needs beside the folder and the program.
struct LaunchOptions {
    // The desktop's startup notification id the launcher was started with
    // (DESKTOP_STARTUP_ID), handed on to the program.
    QByteArray startupId;
    // What "Перенести данные из Access…" imports and how it makes the store.
    AccessImportSetup import = programImportSetup();
    // Told each decision as it is made; may be empty.
    std::function<void(const LaunchDecision &)> decided;
};

// The whole start: creates folder if needed; when it holds no store, asks
// and creates the empty or the demo store, joins the office's server
// (BD.connection), brings an Access database over into a new store, or
// opens the folder in the desktop's file manager (and starts nothing, so
// the user can put a store there; when the desk cannot open it, a box says
// so and the question comes again), or does nothing on Cancel. A way in that
// the user gives up on, or that fails, leaves the folder as it was and asks
// again. With a store in the folder it starts program there and returns at
// once. Failures are reported through the error reporter; each decision is
// told to options.decided. Returns the exit code: 0, or 1 after a failure.
int launch(const QString &folder, const QString &program, const LaunchOptions &options = {});

} // namespace launcher
