// Start-up, the windows it makes, the buttons of the main window that open
// them, and the end of the program.

#include "guarded_application.h"
#include "app/application.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "data/datamodule.h"
#include "store_making/store_maker.h"
#include "directories/certificate_editor.h"
#include "directories/city_editor.h"
#include "directories/institution_editor.h"
#include "directories/language_editor.h"
#include "directories/office_technology_editor.h"
#include "directories/olympiad_editor.h"
#include "directories/practice_place_editor.h"
#include "directories/specialty_editor.h"
#include "graduates/graduate_window.h"
#include "recording_reporter.h"
#include "reports/graduate_card.h"
#include "search/average_grade_search.h"
#include "search/practice_place_search.h"
#include "search/practice_result_search.h"
#include "search/specialty_average.h"
#include "search/surname_search.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The windows in creation order, looked up when asked (the globals change).
QList<QWidget *> otherWindows()
{
    // Position i holds Form(i+3), which the tests use as an index. The entries are null before the
    // windows are created and again after they are destroyed.
    return {Form3, Form4, Form5, Form6, Form7, Form8, Form9, Form10, Form11,
            Form12, Form13, Form14, Form15, Form16, Form17};
}

// Runs in a working directory of its own and restores the old one.
class WorkingDirectory {
public:
    // The old path is read in the initializer list, so it is saved before the body changes
    // directory.
    WorkingDirectory() : m_old(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    // A destructor body runs before the members are destroyed, so the process has left the
    // temporary directory by the time QTemporaryDir deletes it.
    ~WorkingDirectory() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }
    bool valid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

// What existed at the moment of one error report. It has to be captured inside the report
// callback, because once createProgramObjects() returns everything exists and the order can no
// longer be seen.
struct StateAtReport {
    bool mainWindowMade = false;
    bool mainWindowShown = false;
    bool dataModuleMade = false;
    bool anyOtherWindowMade = false;
};

} // namespace

// The slots run in declaration order and share one program. initTestCase() creates it, the slots
// after it use the global windows, and destroyedInReverseOrder() tears it down.
// closingTheMainWindowEndsWithZero() then starts from null globals and runs a whole program per
// row. Moving a slot across the teardown would leave it with null pointers.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void missingStoreGivesTwentyReportsFirst();
    void everyWindowMadeAndHidden_data();
    void everyWindowMadeAndHidden();
    void buttonOpensItsWindowModally_data();
    void buttonOpensItsWindowModally();
    void mainWindowTakesNoInputWhileAWindowIsOpen();
    void graduateListButtonOpensNoWindow();
    void destroyedInReverseOrder();
    void closingTheMainWindowEndsWithZero_data();
    void closingTheMainWindowEndsWithZero();

private:
    std::unique_ptr<WorkingDirectory> m_workDir;
    // Declared before m_scope, so it is destroyed after the scope that holds its address.
    RecordingReporter m_recorder;
    std::unique_ptr<ReporterScope> m_scope;
    QList<StateAtReport> m_states;
};

void TestStartup::initTestCase()
{
    m_workDir = std::make_unique<WorkingDirectory>();
    QVERIFY(m_workDir->valid());
    m_scope = std::make_unique<ReporterScope>(&m_recorder);
    // Runs synchronously for each report while createProgramObjects() is still working, so the
    // globals show exactly how far creation has come.
    m_recorder.onError = [this](const QString &) {
        StateAtReport state;
        state.mainWindowMade = Form1 != nullptr;
        state.mainWindowShown = Form1 && Form1->isVisible();
        state.dataModuleMade = DataModule1 != nullptr;
        for (QWidget *window : otherWindows())
            state.anyOtherWindowMade |= window != nullptr;
        m_states << state;
    };
    // Precondition for the missing-store case: a store already present here would change the
    // number of reports the later slots expect.
    QVERIFY(!QFileInfo::exists(u"BD.sqlite"_s));
    createProgramObjects();
    // Detached so that a later report cannot add to m_states, which must keep only the snapshots
    // taken during creation.
    m_recorder.onError = nullptr;
}

void TestStartup::missingStoreGivesTwentyReportsFirst()
{
    QCOMPARE(m_recorder.errors.size(), 20);
    // One text for all: the store could not be opened.
    for (const QString &error : std::as_const(m_recorder.errors)) {
        // Comparing with the first entry proves that all the reports carry one text without fixing
        // its wording; the next check only asks that it names the file.
        QCOMPARE(error, m_recorder.errors.first());
        QVERIFY2(error.contains(u"BD.sqlite"_s), qPrintable(error));
    }
    // All of them while the data module loads: after the main window, before
    // the other windows, and with nothing shown.
    QCOMPARE(m_states.size(), 20);
    for (const StateAtReport &state : std::as_const(m_states)) {
        QVERIFY(state.mainWindowMade);
        QVERIFY(!state.mainWindowShown);
        QVERIFY(!state.anyOtherWindowMade);
    }
    // Looked for in the working directory, and not made there.
    QVERIFY(!QFileInfo::exists(QDir(m_workDir->path()).filePath(u"BD.sqlite"_s)));
    QVERIFY(m_recorder.startupFailures.isEmpty());
}

void TestStartup::everyWindowMadeAndHidden_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // The order must match otherwisdows() index for index, since the row number is used for both.
    const QStringList captions = {"Специальность",
                                  "Город",
                                  "Место прохождения практики",
                                  "Учебное заведение",
                                  "Данные о олимпиаде",
                                  "Сертификат",
                                  "Офисная технология",
                                  "Иностранные языки",
                                  "Данные выпускника",
                                  "Поиск по фамилии",
                                  "Поиск по среднему баллу",
                                  "Поиск по результату практики",
                                  "По месту практики",
                                  "Средняя успеваемость",
                                  "Карточка выпускника"};
    for (int i = 0; i < captions.size(); ++i) {
        // Index 0 gives "Form3" and index 14 gives "Form17".
        const QString name = u"Form%1"_s.arg(i + 3);
        QTest::newRow(qPrintable(name)) << i << name << captions.at(i);
    }
}

void TestStartup::everyWindowMadeAndHidden()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, caption);

    QVERIFY(Form1);
    QVERIFY(DataModule1);
    QWidget *window = otherWindows().at(index);
    QVERIFY(window);
    QCOMPARE(window->objectName(), name);
    QCOMPARE(window->windowTitle(), caption);
    // buttonOpensItsWindowModally() finds these windows among the descendants of the main window,
    // and a widget with a parent is a separate window only if it has the window flag. This check
    // catches one that would be embedded instead.
    QVERIFY(window->isWindow());
    QVERIFY(!window->isVisible());
    QVERIFY(!Form1->isVisible());
}

void TestStartup::buttonOpensItsWindowModally_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");
    // The pairing does not follow the numbers: Button7 opens Form6, while Button4 opens Form7.
    // Button16 is left out because it opens no window and has a test of its own.
    const QList<QPair<const char *, const char *>> rows = {
        {"Button1", "Form3"},   {"Button2", "Form4"},   {"Button3", "Form5"},   {"Button7", "Form6"},
        {"Button4", "Form7"},   {"Button5", "Form8"},   {"Button6", "Form9"},   {"Button8", "Form10"},
        {"Button10", "Form11"}, {"Button11", "Form12"}, {"Button12", "Form13"}, {"Button13", "Form14"},
        {"Button14", "Form15"}, {"Button15", "Form16"}, {"Button17", "Form17"},
    };
    for (const auto &[button, window] : rows)
        QTest::newRow(button) << QString::fromLatin1(button) << QString::fromLatin1(window);
}

void TestStartup::buttonOpensItsWindowModally()
{
    QFETCH(QString, button);
    QFETCH(QString, window);

    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    auto *pushButton = Form1->findChild<QPushButton *>(button);
    QVERIFY(pushButton);

    QString modalName;
    bool visible = false;
    // Queued before the click because the click does not return while the modal window is open.
    // The window's own event loop fires this timer, which inspects the window and closes it.
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // With no modal window the name stays empty, so the comparison after the click fails
        // instead of a null pointer being used.
        if (!modal)
            return;
        modalName = modal->objectName();
        visible = modal->isVisible();
        // Ends the modal loop, which lets mouseClick() below return.
        modal->close();
    });
    QTest::mouseClick(pushButton, Qt::LeftButton);

    QCOMPARE(modalName, window);
    QVERIFY(visible);
    // Closed, the window is only hidden and the main window is back.
    QWidget *opened = Form1->window()->findChild<QWidget *>(window);
    QVERIFY(opened);
    QVERIFY(!opened->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(Form1->isVisible());
    // Still the 20 reports from start-up: opening and closing the window added none.
    QCOMPARE(m_recorder.errors.size(), 20);
}

void TestStartup::mainWindowTakesNoInputWhileAWindowIsOpen()
{
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // Clicks through the window system, as the user makes them.
    const auto clickButton2 = [] {
        // The click goes to the native window, where Qt applies modal blocking; a click sent to
        // the button widget would be delivered to it directly. The point lies inside the button
        // and is mapped to main window coordinates, because the window handle covers the whole
        // window.
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, Form1->Button2->mapTo(Form1, QPoint(20, 10)));
    };
    // Closes Form4 should a click open it.
    const auto closeForm4Later = [](bool *opened) {
        QTimer::singleShot(0, [opened] {
            if (Form4->isVisible()) {
                *opened = true;
                Form4->close();
            }
        });
    };

    // With no other window open, such a click opens "Город".
    bool openedFreely = false;
    // Must be queued before the click: if Form4 opens, its modal loop is what runs the timer that
    // closes it.
    closeForm4Later(&openedFreely);
    clickButton2();
    QVERIFY(openedFreely);

    // With "Специальность" open, it does nothing.
    bool openedWhileModal = false;
    QString modalAfterClick;
    // Fires inside the modal loop that Button1Click() starts below, so the second click happens
    // while Form3 is open.
    QTimer::singleShot(0, [&] {
        closeForm4Later(&openedWhileModal);
        clickButton2();
        // Delivers what the click left pending and runs the queued Form4 check before the modal
        // window is read.
        QCoreApplication::processEvents();
        if (QWidget *modal = QApplication::activeModalWidget())
            modalAfterClick = modal->objectName();
        // Without this Button1Click() would not return.
        Form3->close();
    });
    Form1->Button1Click();

    QVERIFY(!openedWhileModal);
    QCOMPARE(modalAfterClick, u"Form3"_s);
    QVERIFY(!Form3->isVisible());
    QVERIFY(!Form4->isVisible());
}

void TestStartup::graduateListButtonOpensNoWindow()
{
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QWidget *modalSeen = nullptr;
    // Would catch a modal window from within its own loop, as a check made after the click could
    // not.
    QTimer::singleShot(0, [&modalSeen] { modalSeen = QApplication::activeModalWidget(); });
    QTest::mouseClick(Form1->Button16, Qt::LeftButton);
    // When the click starts no loop of its own, the timer has not necessarily fired yet; this runs
    // it, so that the null result comes from a real look.
    QCoreApplication::processEvents();
    QCOMPARE(modalSeen, nullptr);
    for (QWidget *window : otherWindows())
        QVERIFY(!window->isVisible());
}

void TestStartup::destroyedInReverseOrder()
{
    QStringList order;
    QList<QObject *> objects = {Form1, DataModule1};
    for (QWidget *window : otherWindows())
        objects << window;
    for (QObject *object : objects) {
        // The name is copied now, because destroyed() is emitted when only the QObject base is
        // left. The data module is labelled by comparing pointers.
        const QString name = object == DataModule1 ? u"DataModule1"_s : object->objectName();
        QObject::connect(object, &QObject::destroyed, [&order, name] { order << name; });
    }

    // The order is compared right after this call without running the event loop, so destruction
    // has to be finished when it returns.
    destroyProgramObjects();

    QStringList expected;
    // Expected order is Form17 down to Form3, then the data module, then the main window, which is
    // creation reversed.
    for (int i = 17; i >= 3; --i)
        expected << u"Form%1"_s.arg(i);
    expected << u"DataModule1"_s << u"Form1"_s;
    QCOMPARE(order, expected);
    QCOMPARE(Form1, nullptr);
    QCOMPARE(DataModule1, nullptr);
    for (QWidget *window : otherWindows())
        QCOMPARE(window, nullptr);
}

void TestStartup::closingTheMainWindowEndsWithZero_data()
{
    QTest::addColumn<bool>("withStore");
    QTest::addColumn<int>("reports");
    // The counts match start-up: 20 reports without a store, none with one.
    QTest::newRow("missing store") << false << 20;
    QTest::newRow("demo store") << true << 0;
}

void TestStartup::closingTheMainWindowEndsWithZero()
{
    QFETCH(bool, withStore);
    QFETCH(int, reports);

    // Nested inside the directory set by initTestCase(), and restores that one on leaving. A fresh
    // directory per row keeps the demo store out of the other row.
    WorkingDirectory dir;
    QVERIFY(dir.valid());
    if (withStore)
        store::createDemo(u"BD.sqlite"_s);
    // A recorder of its own, so the count starts at zero instead of at the 20 reports in
    // m_recorder.
    RecordingReporter recorder;
    ReporterScope scope(&recorder);

    // A main window that closes but does not end the loop leaves this test
    // hanging until the watchdog fails it.
    bool shownAlone = false;
    // Waits in the queue until runProgram() enters its event loop, by which time the windows have
    // been made.
    QTimer::singleShot(0, [&shownAlone] {
        shownAlone = Form1 && Form1->isVisible();
        // One missing or visible window turns the result false, and it stays false for the rest of
        // the loop.
        for (QWidget *window : otherWindows())
            shownAlone = shownAlone && window && !window->isVisible();
        Form1->close();
    });

    // Returns only after the main window has closed and the objects are destroyed, as the null
    // globals below confirm.
    const int code = runProgram();

    QCOMPARE(code, 0);
    QVERIFY(shownAlone);
    QCOMPARE(recorder.errors.size(), reports);
    QVERIFY(recorder.startupFailures.isEmpty());
    QCOMPARE(Form1, nullptr);
    QCOMPARE(DataModule1, nullptr);
    QCOMPARE(Form17, nullptr);
}

int main(int argc, char **argv)
{
    return runGuardedTest<TestStartup>(argc, argv);
}

#include "test_startup.moc"
