// The error report texts, the default message boxes, the application title,
// errors raised in event handlers (reported by the handlers themselves, the
// application's guard only the last resort), and the start-up failure
// description.

#include "guarded_application.h"
#include "app/application.h"
#include "app/startup.h"
#include "db/errors.h"
#include "controls/db_edit.h"
#include "controls/db_grid.h"
#include "controls/db_navigator.h"
#include "data/datamodule.h"
#include "prompts/error_reporter.h"
#include "prompts/user_action.h"
#include "recording_reporter.h"
#include "store_fixture.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <dlfcn.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// What a message box looked like when it was on screen.
struct SeenBox {
    // Stays false when no message box was up at the time of the look. The tests check it first,
    // because the other fields then hold just their defaults.
    bool seen = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    bool hasParent = false;
};

// Once the next modal box is up: records it, then does `act` to it.
void inspectNextBox(SeenBox *seen, std::function<void(QMessageBox *)> act)
{
    QTimer::singleShot(0, [seen, act] {
        // The cast gives null when no modal widget is up or when it is not a QMessageBox. Then
        // `act` is not run and `seen` stays false.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen->seen = true;
        seen->icon = box->icon();
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->buttons = box->standardButtons();
        // A box without a default button returns null here, which must not be handed on to
        // standardButton(). The escape button below is treated the same way.
        seen->defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton())
                                                   : QMessageBox::NoButton;
        seen->escapeButton = box->escapeButton()
            ? box->standardButton(qobject_cast<QAbstractButton *>(box->escapeButton()))
            : QMessageBox::NoButton;
        seen->hasParent = box->parentWidget() != nullptr;
        // Comes last because it closes the box; after it the box may no longer be read.
        act(box);
    });
}

// Kept out of line so that the throw stays in a function of this executable with an address of its
// own. dbErrorOffsetPointsIntoExecutable() looks up that address and compares the module with the
// one of the error.
__attribute__((noinline)) void raiseDbError(const QString &message)
{
    throw db::DbError(message);
}

__attribute__((noinline)) void raiseConvertError(const QString &message)
{
    throw db::ConvertError(message);
}

} // namespace

// The tests go from pure text functions over the real message boxes to errors thrown in event
// handlers, and end with the description of a failed start. Those on handlers also ask how many
// exceptions reached the application's guard, so they need the guarded application that main()
// sets up.
class TestErrorReporter : public QObject {
    Q_OBJECT
private slots:
    void errorBoxText_data();
    void errorBoxText();
    void startupFailureText_data();
    void startupFailureText();
    void applicationTitle_data();
    void applicationTitle();

    void defaultErrorBox();
    void defaultStartupFailureBox();
    void confirmBox_data();
    void confirmBox();
    void confirmBoxCentredOnScreen();

    void exceptionsInHandlersAreReported();
    void exceptionsInControlsStopAtTheirHandlers();
    void lastGuardCountsWhatEscapes();
    void exceptionInNestedModalLoopIsReported();

    void startupFailureDescription_data();
    void startupFailureDescription();
    void dbErrorOffsetPointsIntoExecutable();
};

// The rows fit one rule: a full stop is added when the last character has a code above that of the
// full stop, 0x2E. So "a-" (0x2D) stays as it is and "a/" (0x2F) becomes "a/.". A trailing blank
// (0x20) gets none, the ellipsis gets one, and an empty message stays empty.
void TestErrorReporter::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full stop") << "Record not found." << "Record not found.";
    QTest::newRow("letter") << "Record not found" << "Record not found.";
    QTest::newRow("exclamation mark (0x21)") << "Stop!" << "Stop!";
    QTest::newRow("closing parenthesis (0x29)") << "value (3)" << "value (3)";
    QTest::newRow("comma (0x2C)") << "a," << "a,";
    QTest::newRow("hyphen (0x2D)") << "a-" << "a-";
    QTest::newRow("slash (0x2F)") << "a/" << "a/.";
    QTest::newRow("digit") << "code 3" << "code 3.";
    QTest::newRow("colon") << "Field:" << "Field:.";
    QTest::newRow("quote (0x27)") << "file 'BD.sqlite'" << "file 'BD.sqlite'";
    QTest::newRow("ellipsis (U+2026)") << QString::fromUtf8("wait…") << QString::fromUtf8("wait….");
    QTest::newRow("cyrillic") << QString::fromUtf8("Ошибка") << QString::fromUtf8("Ошибка.");
    QTest::newRow("blank (0x20)") << "text " << "text ";
    QTest::newRow("empty") << "" << "";
}

void TestErrorReporter::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    // The "::" is needed: inside the class the plain name means the test slot and not the function
    // under test.
    QCOMPARE(::errorBoxText(message), expected);
}

// The rule for the full stop is stricter here than in the error box: any message that is not empty
// and does not end with one gets it, so "Stop!" becomes "Stop!.". An empty message leaves the text
// ending with the line break.
void TestErrorReporter::startupFailureText_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("module");
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no full stop")
        << "db::DbError" << "vypusknik" << quint64(0x1a2b3) << "Error creating object"
        << "Exception db::DbError in module vypusknik at 0001A2B3.\nError creating object.";
    QTest::newRow("full stop kept")
        << "EOleError" << "Project1.exe" << quint64(0x4F1C) << "Error creating object.  Please verify."
        << "Exception EOleError in module Project1.exe at 00004F1C.\nError creating object.  Please verify.";
    QTest::newRow("exclamation mark gets one")
        << "std::runtime_error" << "vypusknik" << quint64(0) << "Stop!"
        << "Exception std::runtime_error in module vypusknik at 00000000.\nStop!.";
    QTest::newRow("empty message")
        << "std::bad_alloc" << "vypusknik" << quint64(0xFFFFFFFF) << ""
        << "Exception std::bad_alloc in module vypusknik at FFFFFFFF.\n";
    // The offset is written in capital hexadecimal digits, filled up with zeros to eight. Eight is
    // the least and not the most: 0x1A2B3 gives 0001A2B3, while 0x123456789A keeps its ten digits.
    QTest::newRow("offset beyond 32 bits")
        << "db::DbError" << "vypusknik" << quint64(0x123456789AULL) << "x"
        << "Exception db::DbError in module vypusknik at 123456789A.\nx.";
}

void TestErrorReporter::startupFailureText()
{
    QFETCH(QString, className);
    QFETCH(QString, module);
    QFETCH(quint64, offset);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    // The column is a quint64 and the function takes a quintptr, so the row with ten digits needs
    // a 64-bit platform.
    QCOMPARE(::startupFailureText(className, module, quintptr(offset), message), expected);
}

// The title is the file name after the last slash, cut at its first full stop, with all but the
// first character in lower case. "/home/u/dir.with.dots/ABC.DEF.bin" gives "ABC" and then "Abc";
// the full stops of the folder do not count.
void TestErrorReporter::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lower-case name") << "/usr/bin/vypusknik" << "vypusknik";
    QTest::newRow("extension cut") << "Project1.exe" << "Project1";
    QTest::newRow("rest lowered") << "/opt/app/MyApp.EXE" << "Myapp";
    QTest::newRow("first full stop") << "/home/u/dir.with.dots/ABC.DEF.bin" << "Abc";
    QTest::newRow("cyrillic") << QString::fromUtf8("/x/ВЫПУСКНИК.EXE") << QString::fromUtf8("Выпускник");
    QTest::newRow("first character kept as is") << "./build/_TOOL" << "_tool";
    QTest::newRow("one letter") << "/bin/Q" << "Q";
    // The first full stop is also the first character, so nothing is left and the title is empty.
    QTest::newRow("leading full stop") << "/tmp/.hidden" << "";
    QTest::newRow("empty") << "" << "";
}

void TestErrorReporter::applicationTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(applicationTitleFromPath(path), expected);
}

void TestErrorReporter::defaultErrorBox()
{
    ErrorReporter reporter;
    SeenBox seen;
    // Clicking OK closes the box, which lets reportError() below return.
    inspectNextBox(&seen, [](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    reporter.reportError(u"ADOTablevbip: Field 'X' not found"_s);

    QVERIFY(seen.seen);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    // The title comes from the name of the running program, which is this test's executable, so
    // renaming the test target breaks this line.
    QCOMPARE(seen.title, u"test_error_reporter"_s);
    QCOMPARE(seen.title, ::applicationTitle());
    QCOMPARE(seen.text, u"ADOTablevbip: Field 'X' not found."_s);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // reportError() returns after the box is gone and leaves no modal widget behind.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestErrorReporter::defaultStartupFailureBox()
{
    // Even with a window up, the start-up failure box has no owner.
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ErrorReporter reporter;
    SeenBox seen;
    inspectNextBox(&seen, [](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    // The offset 0x10 appears in the text as 00000010, filled up to eight digits.
    reporter.reportStartupFailure(u"db::DbError"_s, u"vypusknik"_s, 0x10,
                                  u"Error creating object"_s);

    QVERIFY(seen.seen);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    // A fixed title, unlike the error box, which carries the title of the application.
    QCOMPARE(seen.title, u"Application Error"_s);
    QCOMPARE(seen.text,
             u"Exception db::DbError in module vypusknik at 00000010.\nError creating object."_s);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The visible window above makes this check mean something: without it there would be no
    // possible owner to pass over.
    QVERIFY(!seen.hasParent);
}

// The five ways to answer the box. Only OK and Enter mean yes; closing the box by its frame counts
// as Cancel, so a record is not deleted by it.
void TestErrorReporter::confirmBox_data()
{
    QTest::addColumn<int>("action");  // 0 OK clicked, 1 Cancel clicked, 2 Enter, 3 Esc, 4 close box
    QTest::addColumn<bool>("expected");
    QTest::newRow("OK") << 0 << true;
    QTest::newRow("Cancel") << 1 << false;
    QTest::newRow("Enter") << 2 << true;
    QTest::newRow("Esc") << 3 << false;
    QTest::newRow("close box") << 4 << false;
}

void TestErrorReporter::confirmBox()
{
    QFETCH(int, action);
    QFETCH(bool, expected);

    ErrorReporter reporter;
    SeenBox seen;
    // One timer covers all rows, and `action` picks how the box is closed. A new row needs a case
    // here, since without one the box stays open and confirm() does not return.
    inspectNextBox(&seen, [action](QMessageBox *box) {
        switch (action) {
        case 0: box->button(QMessageBox::Ok)->click(); break;
        case 1: box->button(QMessageBox::Cancel)->click(); break;
        // The key goes to the box and not to a button, so the answer depends on OK being the
        // default button. Esc depends on Cancel being the escape button in the same way.
        case 2: QTest::keyClick(box, Qt::Key_Return); break;
        case 3: QTest::keyClick(box, Qt::Key_Escape); break;
        // Closing a QMessageBox acts as its escape button, which gives the answer false.
        case 4: box->close(); break;
        }
    });
    const bool answer = reporter.confirm(u"Confirm"_s, u"Delete record?"_s);

    QVERIFY(seen.seen);
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.title, u"Confirm"_s);
    QCOMPARE(seen.text, u"Delete record?"_s);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok | QMessageBox::Cancel));
    QCOMPARE(seen.defaultButton, QMessageBox::Ok);
    QCOMPARE(seen.escapeButton, QMessageBox::Cancel);
    QCOMPARE(answer, expected);
}

void TestErrorReporter::confirmBoxCentredOnScreen()
{
    // The owner sits in the screen's corner; the box stands in the middle
    // of the screen all the same.
    QWidget owner;
    owner.setGeometry(0, 0, 200, 100);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // Makes the window active so that the box has an owner to take; hasParent is checked below.
    QApplication::setActiveWindow(&owner);
    ErrorReporter reporter;
    SeenBox seen;
    QRect geometry;
    QRect screen;
    inspectNextBox(&seen, [&](QMessageBox *box) {
        // Position and screen are read while the box is still up. The references are valid there
        // because confirm() does not return before the box is closed.
        geometry = box->geometry();
        screen = box->screen()->geometry();
        box->button(QMessageBox::Cancel)->click();
    });
    QVERIFY(!reporter.confirm(u"Confirm"_s, u"Delete record?"_s));
    QVERIFY(seen.seen);
    QVERIFY(seen.hasParent);
    const QPoint offset = geometry.center() - screen.center();
    // A few pixels are allowed for rounding and for the placing by the window system. The distance
    // is the sum of both directions: 6 across and 4 down still pass, 6 and 5 do not.
    QVERIFY2(offset.manhattanLength() <= 10, qPrintable(u"box %1,%2 %3x%4 on a %5x%6 screen"_s
                                                          .arg(geometry.x()).arg(geometry.y())
                                                          .arg(geometry.width()).arg(geometry.height())
                                                          .arg(screen.width()).arg(screen.height())));
}

void TestErrorReporter::exceptionsInHandlersAreReported()
{
    RecordingReporter recorder;
    // The errors are read back from recorder.errors. A real message box would stop the test at the
    // first click, as nothing here would close it.
    ReporterScope scope(&recorder);

    QWidget window;
    QPushButton dbButton(u"db"_s, &window);
    QPushButton stdButton(u"std"_s, &window);
    stdButton.move(0, 40);
    int clicksAfterThrow = 0;
    // Slots as the windows connect their handlers: through the one helper
    // where the user's action enters the program.
    QObject::connect(&dbButton, &QPushButton::clicked, reporting([] {
        raiseDbError(u"ADOTablevbip: Cannot update"_s);
    }));
    QObject::connect(&stdButton, &QPushButton::clicked, reporting([&clicksAfterThrow](bool checked) {
        QVERIFY(!checked); // the signal's values still reach the handler
        ++clicksAfterThrow;
        // The text of a standard exception is plain bytes. The reporter must read them as UTF-8,
        // or the Cyrillic message compared below would come out garbled.
        throw std::runtime_error("Ошибка автоматизации");
    }));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(&dbButton, Qt::LeftButton);
    QTest::mouseClick(&stdButton, Qt::LeftButton);
    // Each button is clicked a second time to show that its connection still works after its
    // handler has thrown.
    QTest::mouseClick(&dbButton, Qt::LeftButton);
    QTest::mouseClick(&stdButton, Qt::LeftButton);

    // Each throw reached the reporter; the program went on handling clicks.
    QCOMPARE(recorder.errors,
             QStringList({u"ADOTablevbip: Cannot update"_s, QString::fromUtf8("Ошибка автоматизации"),
                          u"ADOTablevbip: Cannot update"_s, QString::fromUtf8("Ошибка автоматизации")}));
    QCOMPARE(clicksAfterThrow, 2);
    // The buttons are released again, not stuck down.
    QVERIFY(!dbButton.isDown());
    QVERIFY(!stdButton.isDown());

    // A timer's handler is covered as well.
    bool fired = false;
    QTimer::singleShot(0, reporting([&fired] {
        // Set before the throw, or the wait below would run out of time. The report is made within
        // the same event, so it is there once the wait sees the flag.
        fired = true;
        raiseConvertError(u"'abc' is not a valid integer value"_s);
    }));
    QTRY_VERIFY(fired);
    // Four errors from the clicks and one from the timer.
    QCOMPARE(recorder.errors.size(), 5);
    QCOMPARE(recorder.errors.last(), u"'abc' is not a valid integer value"_s);
    // None of them went through Qt's event dispatch to the last guard.
    QCOMPARE(VypusknikApplication::takeEscapedExceptions(), 0);
}

void TestErrorReporter::exceptionsInControlsStopAtTheirHandlers()
{
    // The program's own controls on a store that refuses a post: the
    // navigator's, the edit's and the grid's handlers report the engine's
    // error themselves.
    RecordingReporter recorder;
    ReporterScope scope(&recorder);
    TempStore store;
    // Two records with the keys 230103 and 5. Changing the first key to 5 is what the store
    // refuses.
    store.exec(u"INSERT INTO \"Специальность\" VALUES (230103, 'Программирование'), (5, 'Экономика')"_s);
    // The data module sends its own messages to the same list, so an error that was reported both
    // ways would show up as one too many in the counts below. The recorder is declared earlier and
    // so outlives the module.
    auto dm = std::make_unique<TDataModule1>([&](const QString &m) { recorder.errors << m; }, store.path);
    QDialog window;
    auto *code = new DBEdit(&window);
    code->setDataSource(&dm->DataSourcespec);
    code->setDataField(u"Код"_s);
    auto *grid = new DBGrid(&window);
    grid->move(0, 30);
    grid->resize(300, 100);
    grid->setDataSource(&dm->DataSourcespec);
    auto *nav = new DBNavigator(&window);
    nav->move(0, 140);
    nav->setDataSource(&dm->DataSourcespec);
    window.resize(320, 180);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);

    // A duplicate key, posted by the navigator.
    code->setFocus();
    // Selecting the whole text makes the typed "5" replace the key instead of being added to it.
    code->selectAll();
    QTest::keyClicks(code, u"5"_s);
    QTest::mouseClick(nav->button(DBNavigator::Post), Qt::LeftButton);
    QCOMPARE(recorder.errors.size(), 1);
    // A refused post leaves the dataset in Edit with the typed value still pending. The next step
    // relies on this: moving down in the grid tries to store the same change again and fails
    // again.
    QCOMPARE(dm->DataSourcespec.state(), db::DatasetState::Edit);
    // The same, stored by a move in the grid (its key handler).
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(recorder.errors.size(), 2);
    QCOMPARE(dm->DataSourcespec.state(), db::DatasetState::Edit);
    // Gives up the pending change, so the dataset returns to Browse. Without this the bad key
    // would still be waiting when the test ends.
    QTest::mouseClick(nav->button(DBNavigator::Cancel), Qt::LeftButton);
    QCOMPARE(dm->DataSourcespec.state(), db::DatasetState::Browse);
    // Neither attempt has added or lost a record.
    QCOMPARE(store.scalar(u"SELECT count(*) FROM \"Специальность\""_s).toInt(), 2);
    QCOMPARE(VypusknikApplication::takeEscapedExceptions(), 0);
    // The controls point to a data source inside the module, so they go while it is still alive.
    // Deleting them by hand also takes them out of the window's children, and they are not deleted
    // twice.
    delete nav;
    delete grid;
    delete code;
}

void TestErrorReporter::lastGuardCountsWhatEscapes()
{
    // A handler that forgot to catch: the application's last guard still
    // shows the error and the program goes on, but it counts it, so every
    // test run under the application fails on such a handler.
    RecordingReporter recorder;
    ReporterScope scope(&recorder);
    QPushButton button(u"raw"_s);
    // Connected without reporting(), unlike the other handlers in these tests, so the exception
    // leaves the slot and reaches the application.
    QObject::connect(&button, &QPushButton::clicked, [] { raiseDbError(u"ADOQuery1: failed"_s); });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // Must stand before the click. It keeps the expected critical message out of the log, and it
    // also fails the test if the message does not come.
    QTest::ignoreMessage(QtCriticalMsg, "An exception escaped an event handler: ADOQuery1: failed");
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(recorder.errors, QStringList{u"ADOQuery1: failed"_s});
    // Taking the count also resets it, as the second call shows. Taking it here keeps this
    // deliberate escape from being counted against the run.
    QCOMPARE(VypusknikApplication::takeEscapedExceptions(), 1);
    QCOMPARE(VypusknikApplication::takeEscapedExceptions(), 0);
}

void TestErrorReporter::exceptionInNestedModalLoopIsReported()
{
    RecordingReporter recorder;
    ReporterScope scope(&recorder);

    QDialog dialog;
    QPushButton button(u"x"_s, &dialog);
    QObject::connect(&button, &QPushButton::clicked, reporting([] { raiseDbError(u"ADOQuery1: failed"_s); }));
    bool stillModal = false;
    // Runs once dialog.exec() has started its own event loop, so the handler throws inside a
    // nested loop and not in the main one.
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(&button, Qt::LeftButton);
        // The dialog stays open after the report.
        stillModal = QApplication::activeModalWidget() == &dialog;
        // Ends exec(). Without it the test would wait in the dialog for good.
        dialog.close();
    });
    dialog.exec();

    QCOMPARE(recorder.errors, QStringList{u"ADOQuery1: failed"_s});
    QVERIFY(stillModal);
    QCOMPARE(VypusknikApplication::takeEscapedExceptions(), 0);
}

// `kind` chooses the exception that is thrown. The two db errors carry the address where they were
// raised and give an offset; a std::runtime_error has no address, and its offset is 0.
void TestErrorReporter::startupFailureDescription_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("hasOffset");
    QTest::newRow("DbError") << 0 << "db::DbError" << "Error creating object" << true;
    QTest::newRow("ConvertError") << 1 << "db::ConvertError" << "Неверное число" << true;
    QTest::newRow("runtime_error") << 2 << "std::runtime_error" << "no display" << false;
}

void TestErrorReporter::startupFailureDescription()
{
    QFETCH(int, kind);
    QFETCH(QString, className);
    QFETCH(QString, message);
    QFETCH(bool, hasOffset);

    StartupFailure failure;
    // The errors are really thrown and caught as std::exception, as a general handler would get
    // them. The class name must come from the real type of the object and not from the type of the
    // reference.
    try {
        if (kind == 0)
            raiseDbError(message);
        else if (kind == 1)
            raiseConvertError(message);
        else
            throw std::runtime_error(message.toStdString());
        // Reached only if one of the raise functions returned without throwing.
        QFAIL("nothing thrown");
    } catch (const std::exception &e) {
        failure = describeStartupFailure(e);
    }
    QCOMPARE(failure.className, className);
    QCOMPARE(failure.message, message);
    // The module is the file name of the executable that raised the error, here the test itself.
    QCOMPARE(failure.module, u"test_error_reporter"_s);
    QCOMPARE(failure.offset != 0, hasOffset);
}

void TestErrorReporter::dbErrorOffsetPointsIntoExecutable()
{
    try {
        raiseDbError(u"x"_s);
        QFAIL("nothing thrown");
    } catch (const db::DbError &e) {
        const StartupFailure failure = describeStartupFailure(e);
        // The offset counts from the load address of this executable ...
        Dl_info own{};
        // dladdr() returns 0 when an address belongs to no loaded module. Otherwise dli_fbase is
        // the address at which the module was loaded.
        QVERIFY(dladdr(reinterpret_cast<const void *>(&raiseDbError), &own) != 0);
        // With a load address of 0x555555554000 and an error raised at 0x555555560123 the offset
        // is 0xC123. The load address can differ between runs, while the offset stays the same for
        // the same executable and can be looked up in it.
        QCOMPARE(quintptr(own.dli_fbase) + failure.offset, quintptr(e.address()));
        // ... which holds the code that raised the error.
        Dl_info raiser{};
        QVERIFY(dladdr(e.address(), &raiser) != 0);
        // The same load address means the same module. An address inside a shared library would
        // have another base, and the offset would not belong to this executable.
        QCOMPARE(raiser.dli_fbase, own.dli_fbase);
        QVERIFY(failure.offset != 0);
        QCOMPARE(failure.module, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    }
}

// A main() of its own instead of QTEST_MAIN, because the tests need the guard of
// VypusknikApplication: lastGuardCountsWhatEscapes() lets an exception reach it on purpose.
int main(int argc, char **argv)
{
    return runGuardedTest<TestErrorReporter>(argc, argv);
}

#include "test_error_reporter.moc"
