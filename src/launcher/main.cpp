// vypusknik-launcher: what the desktop entry runs. Starts vypusknik (from the
// launcher's own folder) in ~/Vypusknik, first making that folder and, when it
// holds no store, asking whether to create one.

#include "import/access_file.h"
#include "launcher/first_start.h"
#include "prompts/desk_look.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vypusknik-launcher %s\n", VYPUSKNIK_VERSION);
        return 0;
    }
    // The desktop's startup notification belongs to the program's window;
    // the application object takes the id out of the environment, so it is
    // read first.
    launcher::LaunchOptions options;
    options.startupId = qgetenv("DESKTOP_STARTUP_ID");
    // Before any thread runs (the application's own, an import's).
    accessdb::setAccessTextToUtf8();
    QApplication app(argc, argv);
    // Qt's file dialogs and menus in the user's language, the windows in a
    // proportional font with Cyrillic, the program's icon: as in the program.
    useDeskLook();
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(u"vypusknik"_s);
    return launcher::launch(launcher::defaultFolder(), program, options);
}
