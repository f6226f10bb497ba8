#include "app/startup.h"

#include "app/end_signals.h"
#include "app/main_window.h"
#include "data/datamodule.h"
#include "data/store_location.h"
#include "db/errors.h"
#include "db/store.h"
#include "db/store_follower.h"
#include "directories/certificate_editor.h"
#include "directories/city_editor.h"
#include "directories/institution_editor.h"
#include "directories/language_editor.h"
#include "directories/office_technology_editor.h"
#include "directories/olympiad_editor.h"
#include "directories/practice_place_editor.h"
#include "directories/specialty_editor.h"
#include "graduates/graduate_window.h"
#include "prompts/error_reporter.h"
#include "prompts/held_input.h"
#include "reports/graduate_card.h"
#include "search/average_grade_search.h"
#include "search/practice_place_search.h"
#include "search/practice_result_search.h"
#include "search/specialty_average.h"
#include "search/surname_search.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>

namespace {

// Start-up's steps, for whoever watches the program start (off unless
// QT_LOGGING_RULES turns "vypusknik.startup.info" on).
Q_LOGGING_CATEGORY(lcStartup, "vypusknik.startup", QtWarningMsg)

std::optional<HandedLogin> &handedLogin()
{
    static std::optional<HandedLogin> login;
    return login;
}

// The handed-on password for the first question of a login it is for.
std::optional<QString> takeHandedPassword(const QString &server, const QString &database, const QString &user,
                                          const QString &message)
{
    std::optional<HandedLogin> &login = handedLogin();
    if (!login || !message.isEmpty() || !login->isFor(server, database, user))
        return std::nullopt;
    std::optional<QString> password = std::exchange(login->password, QString());
    login.reset();
    return password;
}

// Takes away the notice that others' changes are not followed, if shown.
std::function<void()> &followNotice()
{
    static std::function<void()> close;
    return close;
}

void showFollowTrouble(const QString &text)
{
    if (auto close = std::exchange(followNotice(), nullptr))
        close();
    if (!text.isEmpty())
        followNotice() = errorReporter().showNotice(text);
}

} // namespace

void acceptHandedLogin(HandedLogin login)
{
    handedLogin() = std::move(login);
}

void createProgramObjects(const QString &storePath)
{
    createProgramObjects(db::isServerLocator(storePath) ? db::StoreTarget::server(storePath)
                                                        : db::StoreTarget::file(storePath));
}

void createProgramObjects(const db::StoreTarget &store)
{
    Form1 = new TForm1;
    // A server that wants a password none of libpq's sources gives asks the
    // user through the login dialog (unless the launcher handed the
    // password on); the password is kept nowhere.
    db::setPasswordPrompt([](const QString &server, const QString &database, const QString &user,
                             const QString &message) -> std::optional<QString> {
        if (std::optional<QString> handed = takeHandedPassword(server, database, user, message))
            return handed;
        // Ending: nobody is asked any more.
        if (endSignalled())
            return std::nullopt;
        qCInfo(lcStartup, "asking for the password of %s to %s on %s", qUtf8Printable(user), qUtf8Printable(database),
               qUtf8Printable(server));
        return errorReporter().askPassword(server, database, user, message);
    });
    // A server slow to answer shows the wait box, whose button cancels.
    db::setServerWaitPrompt([](const QString &server, std::function<void()> cancel) {
        return errorReporter().showServerWait(server, std::move(cancel));
    });
    // What the user types while the program waits for the server reaches
    // its control afterwards, in order.
    db::setInputHold([] { return HeldUserInput::instance().begin(); });
    try {
        // The module makes itself DataModule1.
        new TDataModule1(
            [](const QString &message) {
                // Ending while starting: the program goes without a word.
                if (!endSignalled())
                    errorReporter().reportError(message);
            },
            store);
    } catch (...) {
        DataModule1 = nullptr;  // never finished: nothing to destroy
        handedLogin().reset();
        throw;
    }
    // The first login is over (or was never asked for).
    handedLogin().reset();
    // The windows bind to the data module's sources as they are made.
    Form3 = new TForm3(Form1);
    Form4 = new TForm4(Form1);
    Form5 = new TForm5(Form1);
    Form6 = new TForm6(Form1);
    Form7 = new TForm7(Form1);
    Form8 = new TForm8(Form1);
    Form9 = new TForm9(Form1);
    Form10 = new TForm10(Form1);
    Form11 = new TForm11(Form1);
    Form12 = new TForm12(Form1);
    Form13 = new TForm13(Form1);
    Form14 = new TForm14(Form1);
    Form15 = new TForm15(Form1);
    Form16 = new TForm16(Form1);
    Form17 = new TForm17(Form1);
    // The desk shows what other desks store as soon as the store tells it.
    DataModule1->ADOConnection1.followStore();
    // While they cannot be followed, one notice says so; it goes when they
    // can again.
    if (db::StoreFollower *follower = DataModule1->ADOConnection1.follower())
        QObject::connect(follower, &db::StoreFollower::troubleChanged, Form1, showFollowTrouble);
}

namespace {

template <typename T>
void destroy(T *&object)
{
    delete object;
    object = nullptr;
}

} // namespace

void destroyProgramObjects()
{
    showFollowTrouble(QString());
    destroy(Form17);
    destroy(Form16);
    destroy(Form15);
    destroy(Form14);
    destroy(Form13);
    destroy(Form12);
    destroy(Form11);
    destroy(Form10);
    destroy(Form9);
    destroy(Form8);
    destroy(Form7);
    destroy(Form6);
    destroy(Form5);
    destroy(Form4);
    destroy(Form3);
    destroy(DataModule1);
    destroy(Form1);
}

namespace {

QString demangledClassName(const std::type_info &type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(type.name());
}

quintptr offsetInModule(const void *address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fbase)
        return 0;
    return quintptr(address) - quintptr(info.dli_fbase);
}

} // namespace

StartupFailure describeStartupFailure(const std::exception &error)
{
    StartupFailure failure;
    failure.className = demangledClassName(typeid(error));
    failure.module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (const auto *dbError = dynamic_cast<const db::DbError *>(&error)) {
        failure.offset = offsetInModule(dbError->address());
        failure.message = dbError->message();
    } else {
        failure.offset = 0;
        failure.message = QString::fromUtf8(error.what());
    }
    return failure;
}

int runProgram(const QString &storePath)
{
    closeOnEndSignals();
    try {
        if (storePath.isEmpty())
            createProgramObjects(chooseStore());
        else
            createProgramObjects(storePath);
    } catch (const std::exception &error) {
        const StartupFailure failure = describeStartupFailure(error);
        destroyProgramObjects();
        // Ended while starting (the login dialog closed by the signal, say):
        // as when the main window is closed.
        if (endSignalled())
            return 0;
        errorReporter().reportStartupFailure(failure.className, failure.module, failure.offset,
                                             failure.message);
        return 1;
    }
    if (endSignalled()) {
        destroyProgramObjects();
        return 0;
    }

    // Closing the main window ends the program; the other windows only hide.
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(Form1, &TForm1::closed, qApp, &QCoreApplication::quit);
    Form1->show();
    qCInfo(lcStartup, "main window shown");
    const int code = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(quitOnLast);

    destroyProgramObjects();
    return code;
}
