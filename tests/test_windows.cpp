// The fifteen windows opened from the main window: caption, size, title bar,
// placement, closing, and the keys that must not close or confirm them.

#include "guarded_application.h"
#include "app/application.h"
#include "directories/certificate_editor.h"
#include "directories/city_editor.h"
#include "directories/institution_editor.h"
#include "directories/language_editor.h"
#include "directories/office_technology_editor.h"
#include "directories/olympiad_editor.h"
#include "directories/practice_place_editor.h"
#include "directories/specialty_editor.h"
#include "graduates/graduate_window.h"
#include "kit/window_base.h"
#include "reports/graduate_card.h"
#include "search/average_grade_search.h"
#include "search/practice_place_search.h"
#include "search/practice_result_search.h"
#include "search/specialty_average.h"
#include "search/surname_search.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

using WindowFactory = std::function<VypWindow *()>;
// QTest keeps test data by metatype, so without this declaration the factory could be neither a
// column in windows_data() nor fetched in windows().
Q_DECLARE_METATYPE(WindowFactory)

namespace {

// Wraps the construction of T in a callable, so that a data row can name a window type without
// building the window. Each call makes a new window without a parent, and the caller owns it.
template <typename T>
WindowFactory factory()
{
    return [] { return new T; };
}

// Top left corner that centres a frame of the given outer size on the primary screen, worked out
// here apart from ::centredPosition so that windows() has its own expectation. It uses the whole
// screen geometry, not the area left by panels. On a 1280x1024 screen a 417x141 frame gives (431,
// 441); a frame larger than the screen is held at 0 so that its title bar stays reachable.
QPoint screenCentreFor(const QSize &outer)
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    return {qMax(0, (screen.width() - outer.width()) / 2), qMax(0, (screen.height() - outer.height()) / 2)};
}

} // namespace

// Each test builds its own windows and shares no state with the others, so the slots can run
// singly or in any order. Those ending in _data feed the rows to the slot of the same name.
class TestWindows : public QObject {
    Q_OBJECT
private slots:
    void windows_data();
    void windows();
    void centredPosition_data();
    void centredPosition();
    void laterShowingsStayWhereTheUserLeftThem();
    void closeBoxHidesOnlyAndEndsExec();
    void escapeDoesNotClose();
    void enterPressesOnlyTheFocusedButton();
};

// The values of a row must follow the order and types of the columns; a plain literal is stored as
// a QString read from UTF-8. The sizes are outer ones, frame included.
void TestWindows::windows_data()
{
    QTest::addColumn<WindowFactory>("make");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<bool>("centred");
    QTest::newRow("Form3") << factory<TForm3>() << "Form3" << "Специальность" << QSize(417, 141) << true;
    QTest::newRow("Form4") << factory<TForm4>() << "Form4" << "Город" << QSize(382, 109) << true;
    QTest::newRow("Form5") << factory<TForm5>() << "Form5" << "Место прохождения практики" << QSize(412, 182) << true;
    QTest::newRow("Form6") << factory<TForm6>() << "Form6" << "Учебное заведение" << QSize(422, 113) << true;
    QTest::newRow("Form7") << factory<TForm7>() << "Form7" << "Данные о олимпиаде" << QSize(403, 232) << true;
    QTest::newRow("Form8") << factory<TForm8>() << "Form8" << "Сертификат" << QSize(398, 111) << true;
    QTest::newRow("Form9") << factory<TForm9>() << "Form9" << "Офисная технология" << QSize(432, 114) << true;
    QTest::newRow("Form10") << factory<TForm10>() << "Form10" << "Иностранные языки" << QSize(369, 111) << true;
    // The one row that is not centred: windows() expects it at the fixed point (189, 1) whatever
    // the screen size.
    QTest::newRow("Form11") << factory<TForm11>() << "Form11" << "Данные выпускника" << QSize(696, 726) << false;
    QTest::newRow("Form12") << factory<TForm12>() << "Form12" << "Поиск по фамилии" << QSize(525, 208) << true;
    QTest::newRow("Form13") << factory<TForm13>() << "Form13" << "Поиск по среднему баллу" << QSize(523, 212) << true;
    QTest::newRow("Form14") << factory<TForm14>() << "Form14" << "Поиск по результату практики" << QSize(529, 220)
                            << true;
    QTest::newRow("Form15") << factory<TForm15>() << "Form15" << "По месту практики" << QSize(521, 215) << true;
    QTest::newRow("Form16") << factory<TForm16>() << "Form16" << "Средняя успеваемость" << QSize(523, 212) << true;
    QTest::newRow("Form17") << factory<TForm17>() << "Form17" << "Карточка выпускника" << QSize(266, 73) << true;
}

void TestWindows::windows()
{
    QFETCH(WindowFactory, make);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QSize, outer);
    QFETCH(bool, centred);

    std::unique_ptr<VypWindow> window(make());
    QCOMPARE(window->objectName(), name);
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(window->outerSize(), outer);
    // The client area is the outer size less 16 pixels of width and 39 of height for the frame and
    // title bar: 382x109 outside leaves 366x70 inside.
    QCOMPARE(window->size(), outer - QSize(16, 39));
    QVERIFY(!window->isVisible());

    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(window->isWindow());
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    // The maximum size stays at Qt's default, so the missing maximize button does not come from a
    // size limit.
    QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // A window that deleted itself on closing would be freed a second time by the unique_ptr, and
    // could not be shown again.
    QVERIFY(!window->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(window->font().family(), u"MS Sans Serif"_s);
    QCOMPARE(window->font().pointSize(), 8);
    QCOMPARE(window->palette().color(QPalette::Window), window->palette().color(QPalette::Button));

    window->show();
    // The position is compared only once the window system has really shown the window.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->pos(), centred ? screenCentreFor(outer) : QPoint(189, 1));
}

void TestWindows::centredPosition_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("expected");
    // (1280 - 696) / 2 = 292 and (1024 - 416) / 2 = 304.
    QTest::newRow("1280x1024 main window") << QSize(1280, 1024) << QSize(696, 416) << QPoint(292, 304);
    // Differences of 607 and 627 halve to 303 and 313.
    QTest::newRow("odd difference rounds down") << QSize(1024, 768) << QSize(417, 141) << QPoint(303, 313);
    // The height difference is -126, so y is held at 0, while x is still centred: (1024 - 696) / 2
    // = 164.
    QTest::newRow("taller than the screen") << QSize(1024, 600) << QSize(696, 726) << QPoint(164, 0);
    QTest::newRow("larger than the screen") << QSize(640, 480) << QSize(696, 726) << QPoint(0, 0);
}

void TestWindows::centredPosition()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, outer);
    QFETCH(QPoint, expected);
    // The leading :: is needed, since inside the class the plain name means this test slot.
    QCOMPARE(::centredPosition(screen, outer), expected);
}

void TestWindows::laterShowingsStayWhereTheUserLeftThem()
{
    // One window placed at the centre and one at a fixed point, as both kinds must give up their
    // initial placement after the first showing.
    for (const WindowFactory &make : {factory<TForm4>(), factory<TForm11>()}) {
        std::unique_ptr<VypWindow> window(make());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QPoint first = window->pos();
        // Both coordinates change, so a return to the first position on either axis would be
        // noticed.
        window->move(first + QPoint(31, 7));
        window->close();
        QVERIFY(!window->isVisible());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->pos(), first + QPoint(31, 7));
    }
}

void TestWindows::closeBoxHidesOnlyAndEndsExec()
{
    auto *window = new TForm12;
    QPointer<TForm12> guard(window);
    auto *edit = new QLineEdit(window);
    edit->setText(u"Ив"_s);

    bool wasModal = false;
    // Queued before exec(), which blocks; the lambda runs inside the event loop of exec(), and
    // close() is what lets it return.
    QTimer::singleShot(0, [&] {
        wasModal = QApplication::activeModalWidget() == window;
        window->close();
    });
    window->exec();
    QVERIFY(wasModal);
    QVERIFY(!window->isVisible());
    // Carries out any pending deleteLater() now; without this the guard could still be set
    // although the window was due to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard);
    // Opened again, it keeps what was typed.
    QTimer::singleShot(0, [&] { window->close(); });
    window->exec();
    QCOMPARE(edit->text(), u"Ив"_s);
    delete window;
}

void TestWindows::escapeDoesNotClose()
{
    TForm13 window;
    auto *edit = new QLineEdit(&window);
    auto *button = new QPushButton(u"Поиск"_s, &window);
    // Moves the button down from the edit's place at the top left corner.
    button->move(0, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });

    bool visibleAfterEsc = false;
    // The results are stored and checked after exec(), because a failing QVERIFY here would leave
    // the lambda before close() and exec() would never return.
    QTimer::singleShot(0, [&] {
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Escape);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Escape);
        // Still being the active modal widget shows that Escape did not end exec() either, beyond
        // the window staying visible.
        visibleAfterEsc = window.isVisible() && QApplication::activeModalWidget() == &window;
        window.close();
    });
    const int result = window.exec();
    QVERIFY(visibleAfterEsc);
    QCOMPARE(clicks, 0);
    QCOMPARE(result, int(QDialog::Rejected));
}

void TestWindows::enterPressesOnlyTheFocusedButton()
{
    TForm16 window;
    auto *edit = new QLineEdit(&window);
    auto *button = new QPushButton(u"Поиск"_s, &window);
    button->move(0, 30);
    // Even a button that asks to be the default one is not.
    button->setDefault(true);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });

    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(!button->isDefault());
    QVERIFY(!button->autoDefault());

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    // The keypad's Enter is a key of its own, so it is tried beside Return.
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(clicks, 0);
    QVERIFY(window.isVisible());

    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(clicks, 1);
    // The counter is never reset: Return made it 1, and Space, the usual key for a button, makes
    // it 2.
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(clicks, 2);
    // With a modifier Enter is no button press.
    QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(clicks, 2);
    QVERIFY(window.isVisible());
}

int main(int argc, char **argv)
{
    return runGuardedTest<TestWindows>(argc, argv);
}

#include "test_windows.moc"
