/*
 * Gets a working folder ready and starts the program in it. launch() creates the folder, then
 * repeats the question until one of the two store files is there, and only then starts the
 * program. What a way in achieved is mostly read back from the folder itself, since the loop looks
 * for the files again after each turn. The login from a server join is the one result carried past
 * the loop, to be handed to the started program. Each ending and each return to the question goes
 * through Decisions, which passes it to the caller's callback.
 */
#include "launcher/first_start.h"

#include "launcher/connect_wait.h"
#include "launcher/desktop.h"
#include "launcher/password_session.h"
#include "launcher/server_join.h"
#include "prompts/error_reporter.h"
#include "prompts/handed_login.h"
#include "store_making/store_maker.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace launcher {

namespace {

const QString kCaption = u"Выпускник колледжа"_s;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Turns an exception from the store maker into an error box and false, so the caller has nothing
// left to report.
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

// Tells the launcher's watcher what it decided.
class Decisions {
public:
    Decisions(const QString &folder, const LaunchOptions &options) : m_folder(folder), m_options(options) {}

    // The end without starting anything; returns exitCode.
    int quit(int exitCode) const
    {
        tell({LaunchDecision::Kind::Quit, QString(), m_folder, 0});
        return exitCode;
    }
    void backToDialog() const { tell({LaunchDecision::Kind::BackToDialog, QString(), m_folder, 0}); }

    // Starts the program, handing on the login given for the server just
    // joined, so that it does not ask again: through a pipe only the
    // program inherits. Returns the exit code.
    int start(const QString &program, const std::optional<HandedLogin> &login) const
    {
        std::optional<qint64> pid;
        if (!login) {
            pid = startProgram(m_folder, program, m_options.startupId);
        } else {
            // The pipe has to live across startProgram(), because the new process inherits it at
            // that moment. Inheritance is switched off again straight after, so that a process
            // started later does not get it too.
            LoginPipe pipe(*login);
            pipe.setInheritable(true);
            pid = startProgram(m_folder, program, m_options.startupId, pipe.arguments());
            pipe.setInheritable(false);
        }
        // startProgram() has already shown the box, so only the exit code and the decision remain.
        if (!pid)
            return quit(1);
        tell({LaunchDecision::Kind::Started, program, m_folder, *pid});
        return 0;
    }

private:
    void tell(const LaunchDecision &decision) const
    {
        // Calling an empty std::function would throw, and the callback is optional.
        if (m_options.decided)
            m_options.decided(decision);
    }

    QString m_folder;
    // A reference, not a copy: the options must outlive this object, as they do for the length of
    // a launch() call.
    const LaunchOptions &m_options;
};

} // namespace

QString defaultFolder()
{
    return QDir::home().filePath(u"Vypusknik"_s);
}

bool folderHasStore(const QString &folder)
{
    // Only existence is checked, neither file is opened, and either one is enough.
    const QDir dir(folder);
    return QFileInfo::exists(dir.filePath(QLatin1String(kStoreFile)))
        || QFileInfo::exists(dir.filePath(QLatin1String(kConnectionFile)));
}

FirstStartChoice askFirstStart(const QString &folder)
{
    // The three values go into one arg() call, so a folder name that itself contains "%2" is shown
    // as it is and not filled in.
    const QString text =
        u"В папке «%1» нет базы данных (файла %2 или %3).\n\n"
        u"Можно создать пустую базу или демонстрационную базу с примерами, подключиться к базе "
        u"офиса на сервере или перенести данные из базы Access (BD.mdb) в новую базу. "
        u"Если база у вас уже есть, откройте папку, положите в неё файл базы "
        u"и запустите программу снова."_s
            .arg(shown(folder), QLatin1String(kStoreFile), QLatin1String(kConnectionFile));
    // The order is tied to the case numbers below: choosing the fourth answer gives index 3,
    // MoveFromAccess. A new or moved answer needs its case changed too.
    const QStringList answers{u"Создать пустую базу"_s,
                              u"Создать демонстрационную базу"_s,
                              u"Подключиться к серверу…"_s,
                              u"Перенести данные из Access…"_s,
                              u"Открыть папку"_s,
                              u"Отмена"_s};
    switch (errorReporter().choose(kCaption, text, answers)) {
    case 0:
        return FirstStartChoice::EmptyStore;
    case 1:
        return FirstStartChoice::DemoStore;
    case 2:
        return FirstStartChoice::JoinServer;
    case 3:
        return FirstStartChoice::MoveFromAccess;
    case 4:
        return FirstStartChoice::OpenFolder;
    // Index 5, "Отмена", lands here with any value outside 0 to 4.
    default:
        return FirstStartChoice::Cancel;
    }
}

int launch(const QString &folder, const QString &program, const LaunchOptions &options)
{
    const Decisions decisions(folder, options);
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        errorReporter().reportError(u"Не удалось создать папку «%1»"_s.arg(shown(folder)));
        return decisions.quit(1);
    }
    const QDir dir(folder);
    // Must stay declared before attempts: locals are destroyed in reverse order, so the wait for
    // connections ends first.
    PasswordSession password;
    const AttemptsOutlived attempts; // given-up connections end before the password prompt goes
    // Stays empty when the store was already there or was made locally; the program then starts
    // without a pipe.
    std::optional<HandedLogin> login;
    while (!folderHasStore(folder)) {
        switch (const FirstStartChoice choice = askFirstStart(folder)) {
        case FirstStartChoice::EmptyStore:
        case FirstStartChoice::DemoStore:
            if (!createStore(folder, choice))
                return decisions.quit(1);
            break;
        case FirstStartChoice::JoinServer: {
            QString joined;
            if (joinServer(dir.filePath(QLatin1String(kConnectionFile)), options.import, &joined)
                == JoinResult::Joined)
                login = password.loginFor(joined);
            break;
        }
        case FirstStartChoice::MoveFromAccess:
            // The result is not needed: after Moved the loop finds the new store and ends, after
            // Back or Failed it finds none and asks again.
            moveFromAccess(folder, dir.filePath(QLatin1String(kStoreFile)), options.import);
            break;
        case FirstStartChoice::OpenFolder:
            // Opened: the user puts a store there and starts again. A desk
            // without a file manager has said so: back to the question.
            if (openFolder(folder))
                return decisions.quit(0);
            break;
        case FirstStartChoice::Cancel:
            return decisions.quit(0);
        }
        // Same test as the loop's, so the callback hears of a return to the question only when the
        // question really follows.
        if (!folderHasStore(folder))
            decisions.backToDialog();
    }
    // The program is started before the locals go, so a given-up connection still running delays
    // this return but not the start.
    return decisions.start(program, login);
}

} // namespace launcher
