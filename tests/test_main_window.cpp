// The main window: its look, its group boxes and buttons, tab order,
// placement and keys; the application object under Russian regional
// settings (the test runs under the real ru_RU.UTF-8 locale and fails where
// the machine lacks it): Qt's own texts in Russian, the C library's numbers
// with a point.

#include "guarded_application.h"
#include "app/application.h"
#include "app/main_window.h"
#include "kit/window_base.h"
#include "russian_locale.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>

#include <QGroupBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

// Checks a freshly built TForm1 against fixed expectations: literal sizes, captions and
// rectangles, the focus order, reactions to keys, and pixels of the drawn group boxes. Every test
// that needs the window builds its own on the stack, so nothing carries over from one test to the
// next. Qt Test runs a slot once for each row that the slot of the same name ending in _data has
// filled in. Tests that depend on exposure, focus or placement show the form and wait for the
// window system before they look. The last two tests need no form and look at the application's
// language and number settings, which main() prepares before the test runner starts.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void windowLook();
    void groupBoxes_data();
    void groupBoxes();
    void buttons_data();
    void buttons();
    void nothingElseOnTheWindow();
    void tabOrderFollowsTable();
    void tabKeyWalksTheButtons();
    void resizingMovesNothing();
    void centredOnFirstShowOnly();
    void keysOnButtons();
    void closingSignalsTheEnd();
    void groupCaptionsStandOnTheFrame();
    void qtTextsSpeakRussian();
    void numbersOfTheCLibraryKeepThePoint();
};

void TestMainWindow::windowLook()
{
    TForm1 form;
    QCOMPARE(form.windowTitle(), u"Выпускник колледжа"_s);
    QCOMPARE(form.size(), QSize(680, 377));
    // The client area plus the frame allowance must give the outer size: 680 + 16 = 696 and 377 +
    // 39 = 416. centredOnFirstShowOnly() computes with the same outer size.
    QCOMPARE(form.size() + QSize(kFrameWidth, kFrameHeight), QSize(696, 416));

    const Qt::WindowFlags flags = form.windowFlags();
    // The type bits are compared as a whole, because a dialog's type also contains the Qt::Window
    // bit and a plain flag test would accept it.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    // Sizeable frame.
    QCOMPARE(form.minimumSize(), QSize(0, 0));
    // QWIDGETSIZE_MAX is Qt's value for no upper limit, so a fixed size set on the form would fail
    // here.
    QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    QCOMPARE(form.font().family(), u"MS Sans Serif"_s);
    QCOMPARE(form.font().pointSize(), 8);
    QCOMPARE(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    // Building the form must not show it; showing is left to the caller.
    QVERIFY(!form.isVisible());
}

void TestMainWindow::groupBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    // Rectangles are in the window's client coordinates. Both lower boxes end at the window's
    // bottom edge: 304 + 73 = 377 and 176 + 201 = 377.
    QTest::newRow("1") << "GroupBox1" << "Справочники" << QRect(8, 8, 305, 289);
    QTest::newRow("2") << "GroupBox2" << "Учётная информация" << QRect(8, 304, 305, 73);
    QTest::newRow("3") << "GroupBox3" << "Запросы" << QRect(320, 8, 361, 161);
    QTest::newRow("4") << "GroupBox4" << "Отчёты и вычисления" << QRect(320, 176, 361, 201);
}

void TestMainWindow::groupBoxes()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);

    TForm1 form;
    // findChild goes by object name, so the object name has to match as well as the public field
    // checked at the end.
    auto *box = form.findChild<QGroupBox *>(name);
    QVERIFY(box);
    QCOMPARE(box->parentWidget(), &form);
    QCOMPARE(box->title(), caption);
    QCOMPARE(box->geometry(), geometry);
    const QList<QGroupBox *> members = {form.GroupBox1, form.GroupBox2, form.GroupBox3, form.GroupBox4};
    QVERIFY(members.contains(box));
}

void TestMainWindow::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    // The object name doubles as the row's tag. Names are plain ASCII, while the captions are
    // Cyrillic in UTF-8 and would turn into one wrong character per byte if read as Latin-1.
    const auto row = [](const char *name, const char *group, const char *caption, QRect geometry) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(group)
                            << QString::fromUtf8(caption) << geometry;
    };
    row("Button1", "GroupBox1", "Специальность", QRect(8, 24, 289, 25));
    row("Button2", "GroupBox1", "Город", QRect(8, 56, 289, 25));
    row("Button3", "GroupBox1", "Место прохождения практики", QRect(8, 88, 289, 25));
    // Rows follow the screen from top to bottom, not the numbers: Button7 stands between Button3
    // and Button4. Positions are relative to the group box, and in this box each button starts 32
    // pixels below the last, 25 of height and 7 of gap.
    row("Button7", "GroupBox1", "Учебное заведение", QRect(8, 120, 289, 25));
    row("Button4", "GroupBox1", "Данные олимпиады", QRect(8, 152, 289, 25));
    row("Button5", "GroupBox1", "Сертификаты", QRect(8, 184, 289, 25));
    row("Button6", "GroupBox1", "Офисные технологии", QRect(8, 216, 289, 25));
    row("Button8", "GroupBox1", "Иностранные языки", QRect(8, 248, 289, 25));
    row("Button10", "GroupBox2", "Данные выпускника", QRect(8, 24, 289, 33));
    row("Button11", "GroupBox3", "Поиск по фамилии или по первым буквам фамилии", QRect(8, 24, 345, 25));
    row("Button12", "GroupBox3", "Поиск по среднему баллу", QRect(8, 56, 345, 25));
    row("Button13", "GroupBox3", "Поиск по результату практики", QRect(8, 88, 345, 25));
    row("Button14", "GroupBox3", "Поиск по месту практики", QRect(8, 120, 345, 25));
    row("Button15", "GroupBox4", "Средняя успеваемость по специальности", QRect(8, 16, 345, 49));
    row("Button16", "GroupBox4", "Список выпускников", QRect(8, 80, 345, 49));
    row("Button17", "GroupBox4", "Карточка выпускника", QRect(8, 144, 345, 49));
}

void TestMainWindow::buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);

    TForm1 form;
    // isVisible() is true only once the window itself is shown, so the form has to be up before
    // the checks below.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    auto *button = form.findChild<QPushButton *>(name);
    QVERIFY(button);
    QCOMPARE(button->parentWidget()->objectName(), group);
    QCOMPARE(button->text(), caption);
    // An ampersand would give the button an Alt shortcut, and keysOnButtons() expects letters to
    // press nothing.
    QVERIFY(!button->text().contains(QLatin1Char('&')));
    QCOMPARE(button->geometry(), geometry);
    // Neither kind of default is allowed, so that Enter cannot press a button that does not have
    // the focus.
    QVERIFY(!button->autoDefault());
    QVERIFY(!button->isDefault());
    QVERIFY(button->focusPolicy() & Qt::TabFocus);
    QVERIFY(button->isVisible());
    QVERIFY(button->isEnabled());
}

void TestMainWindow::nothingElseOnTheWindow()
{
    TForm1 form;
    // The search is recursive, so it finds the buttons inside the group boxes: 8 + 1 + 4 + 3 = 16.
    const QList<QPushButton *> buttons = form.findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 16);
    QCOMPARE(form.findChildren<QGroupBox *>().size(), 4);
    // Only group boxes stand directly on the window.
    for (QWidget *child : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(qobject_cast<QGroupBox *>(child), qPrintable(child->metaObject()->className()));
    // Together with the count of 16, finding sixteen different fields among the children leaves no
    // button without a field.
    const QList<QPushButton *> members = {form.Button1,  form.Button2,  form.Button3,  form.Button4,
                                          form.Button5,  form.Button6,  form.Button7,  form.Button8,
                                          form.Button10, form.Button11, form.Button12, form.Button13,
                                          form.Button14, form.Button15, form.Button16, form.Button17};
    for (QPushButton *button : members)
        QVERIFY(buttons.contains(button));
}

namespace {

// The order follows the numbers, not the screen: Tab goes from Button3 to Button4 and passes over
// Button7, which stands between them. Both tab tests compare with this list.
const QStringList kTabOrder = {
    u"Button1"_s,  u"Button2"_s,  u"Button3"_s,  u"Button4"_s,
    u"Button5"_s,  u"Button6"_s,  u"Button7"_s,  u"Button8"_s,
    u"Button10"_s, u"Button11"_s, u"Button12"_s, u"Button13"_s,
    u"Button14"_s, u"Button15"_s, u"Button16"_s, u"Button17"_s,
};

} // namespace

void TestMainWindow::tabOrderFollowsTable()
{
    TForm1 form;
    QStringList chain;
    QWidget *widget = form.Button1;
    // The focus chain is a ring that also holds widgets Tab does not stop at, such as the window
    // itself, so those are stepped over. The size limit lets at most 17 names in, one more than
    // expected: enough for a surplus stop to fail the comparison without collecting names
    // endlessly.
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != form.Button1 && chain.size() <= kTabOrder.size());
    QCOMPARE(chain, kTabOrder);
}

void TestMainWindow::tabKeyWalksTheButtons()
{
    TForm1 form;
    form.show();
    // Keyboard focus exists only in the active window; without this QApplication::focusWidget()
    // could be null below.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Button1->setFocus();
    QCOMPARE(QApplication::focusWidget(), form.Button1);

    // The starting button is entered first, so 16 presses give 17 names, the last being Button1
    // again.
    QStringList visited = {QApplication::focusWidget()->objectName()};
    for (int i = 0; i < kTabOrder.size(); ++i) {
        // Each press goes to whichever widget holds the focus now, as a real key would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    // Round the window and back to the first button.
    QCOMPARE(visited, kTabOrder + QStringList{u"Button1"_s});

    // Shift+Tab goes back from "Учебное заведение" to "Офисные технологии".
    form.Button7->setFocus();
    // Qt reports Shift+Tab as a key of its own, Key_Backtab. The step back leads down the screen,
    // from y = 120 to y = 216, because it follows kTabOrder.
    QTest::keyClick(form.Button7, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form.Button6);
}

void TestMainWindow::resizingMovesNothing()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QHash<QWidget *, QRect> before;
    for (QWidget *child : form.findChildren<QWidget *>())
        before.insert(child, child->geometry());
    // The 16 buttons and 4 group boxes make 20 at least; an empty table would let the comparisons
    // below pass without checking anything.
    QVERIFY(before.size() >= 20);

    // One size is larger than the designed 680 by 377 and one smaller, so both stretching and
    // squeezing by a layout would show.
    for (const QSize size : {QSize(900, 600), QSize(300, 200)}) {
        form.resize(size);
        // The window system may apply a resize late, so the size is polled before the children are
        // compared.
        QTRY_COMPARE(form.size(), size);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(it.key()->geometry(), it.value());
    }
}

void TestMainWindow::centredOnFirstShowOnly()
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Centring counts the frame, hence 696 by 416. On a 1920 by 1080 screen this gives (612, 332).
    // On a screen 640 wide the sum would be -28, and the lower limit of 0 keeps the left edge on
    // the screen.
    const QPoint centre(qMax(0, (screen.width() - 696) / 2), qMax(0, (screen.height() - 416) / 2));

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.pos(), centre);

    // An arbitrary place away from the centre stands for one the user chose; the second show must
    // leave it alone.
    form.move(17, 23);
    form.hide();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.pos(), QPoint(17, 23));
}

void TestMainWindow::keysOnButtons()
{
    TForm1 form;
    // Keep the windows closed: count the clicks instead.
    int clicks3 = 0;
    int clicks16 = 0;
    // The null arguments match every signal of Button3 and every slot of the form, so a click runs
    // nothing in the form and only the counter sees it.
    QObject::disconnect(form.Button3, nullptr, &form, nullptr);
    QObject::connect(form.Button3, &QPushButton::clicked, [&clicks3] { ++clicks3; });
    // Button16 keeps its own connections; the counter is merely added, so that the end of the test
    // sees what a real click does.
    QObject::connect(form.Button16, &QPushButton::clicked, [&clicks16] { ++clicks16; });
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Keys act on the focused button only; there is no default button.
    form.Button3->setFocus();
    QTest::keyClick(form.Button3, Qt::Key_Space);
    QCOMPARE(clicks3, 1);
    // With autoDefault off, as buttons() requires, Return does not press through QPushButton's
    // default-button handling, yet on the focused button it must still count as a click.
    QTest::keyClick(form.Button3, Qt::Key_Return);
    QCOMPARE(clicks3, 2);
    // The keypad's Enter is a different key code from Return and is checked separately.
    QTest::keyClick(form.Button3, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(clicks3, 3);
    // Escape must neither press the button nor close the window, unlike in a dialog.
    QTest::keyClick(form.Button3, Qt::Key_Escape);
    QCOMPARE(clicks3, 3);
    QCOMPARE(clicks16, 0);
    QVERIFY(form.isVisible());

    // A letter, even one that starts a caption, presses nothing.
    QTest::keyClick(form.Button3, Qt::Key_S, Qt::AltModifier);
    QTest::keyClick(form.Button3, Qt::Key_C);
    QCOMPARE(clicks3, 3);

    // "Список выпускников" opens no window of the program.
    form.Button16->setFocus();
    QTest::keyClick(form.Button16, Qt::Key_Return);
    QCOMPARE(clicks16, 1);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(QApplication::focusWidget(), form.Button16);
}

void TestMainWindow::closingSignalsTheEnd()
{
    TForm1 form;
    QSignalSpy closed(&form, &TForm1::closed);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // close() returns true only if the window accepted the closing. The form lives on the stack
    // and is read afterwards, so closing must hide it and not delete it.
    QVERIFY(form.close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form.isVisible());
}

// The first row from the top, in column x, whose pixel differs from the
// window's background; -1 if none.
static int firstDrawnRow(const QImage &image, int x, QRgb background)
{
    // The column must lie inside the image; the comparison is exact, so the faintest shading
    // counts as drawn.
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) != background)
            return y;
    return -1;
}

void TestMainWindow::groupCaptionsStandOnTheFrame()
{
    // As drawn: the frame's top line runs through the caption's middle, well
    // above the first button of the group, with the window's background
    // between line and button.
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (QGroupBox *box : {form.GroupBox1, form.GroupBox2, form.GroupBox3, form.GroupBox4}) {
        // Pixel positions below are used as widget positions, which agree when the device pixel
        // ratio is 1.
        const QImage image = box->grab().toImage();
        // The sample is taken near the top edge at mid-width and then checked against the palette,
        // so hitting a line or a letter by chance fails at once.
        const QRgb background = image.pixel(box->width() / 2, 2);
        QCOMPARE(background, form.palette().color(QPalette::Window).rgb());
        // findChildren gives no order by position, so the topmost button is searched for by its y.
        // Every group holds at least one button, which first() relies on.
        const QPushButton *first = box->findChildren<QPushButton *>().first();
        for (QPushButton *b : box->findChildren<QPushButton *>())
            if (b->y() < first->y())
                first = b;
        // Right of the caption: the frame line, then background, then the button.
        const int x = box->width() - 20;
        // Twenty pixels from the right edge the column is clear of the caption, so the first drawn
        // pixel belongs to the frame. In a box 305 wide that is column 285.
        const int line = firstDrawnRow(image, x, background);
        const int captionHeight = QFontMetrics(box->font()).height();
        // Half the font height is where the caption's middle lies, with one row of tolerance: for
        // a height of 13 the line may be at row 7 at the lowest. A result of -1, nothing drawn,
        // fails too.
        QVERIFY2(line >= 0 && line <= captionHeight / 2 + 1, qPrintable(box->objectName() + u' ' + QString::number(line)));
        // The frame line may take two rows, so the background is expected from line + 2 on. This
        // check also ensures the loop below has at least one row: with the line at 6 and a button
        // at 16 it covers rows 8 to 15.
        QVERIFY2(line + 2 < first->y(), qPrintable(box->objectName()));
        for (int y = line + 2; y < first->y(); ++y)
            QCOMPARE(image.pixel(x, y), background);
        // The caption's text lies across the line, and clears the button.
        int textTop = -1, textBottom = -1;
        // Scans the caption's columns, from 8 for the width of its text, and notes the first and
        // last rows with something drawn.
        for (int y = 0; y < first->y(); ++y) {
            for (int cx = 8; cx < 8 + QFontMetrics(box->font()).horizontalAdvance(box->title()); ++cx) {
                // The line's own row is left out, since frame pixels there would pass for text.
                if (image.pixel(cx, y) != background && y != line) {
                    textBottom = y;
                    if (textTop < 0)
                        textTop = y;
                    // One drawn pixel settles the row.
                    break;
                }
            }
        }
        // Text must be found both above and below the line; -1 in textTop means no text at all.
        QVERIFY2(textTop >= 0 && textTop < line && textBottom > line, qPrintable(box->objectName()));
        QVERIFY2(textBottom < first->y(), qPrintable(box->objectName()));
    }
}

void TestMainWindow::qtTextsSpeakRussian()
{
    // The context menu of a plain edit and a standard button: Qt's own
    // catalogue for the user's language is loaded.
    QLineEdit edit;
    edit.setText(u"Иванов"_s);
    // The caller owns this menu. Being declared after the edit, it is destroyed first, before the
    // edit could delete it as its parent.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    // Labels are compared without shortcut marks: a text like "&Copy", a tab and "Ctrl+C" is cut
    // down to "Copy".
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text().remove(u'&').section(u'\t', 0, 0);
    QVERIFY2(texts.contains(u"Копировать"_s) && texts.contains(u"Вставить"_s)
                 && texts.contains(u"Выделить всё"_s),
             qPrintable(texts.join(u", ")));
    // An untranslated text falls back to its English source, so this also catches the entries not
    // named above.
    for (const char *english : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"})
        QVERIFY2(!texts.contains(QLatin1String(english)), english);
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), u"Отмена"_s);
}

void TestMainWindow::numbersOfTheCLibraryKeepThePoint()
{
    // The user's settings are Russian for Qt; the C library formats and
    // reads numbers with the point (the workbook writer, client libraries).
    QCOMPARE(QLocale::system().language(), QLocale::Russian);
    QCOMPARE(QLocale().decimalPoint(), u","_s);
    // On Unix the Qt application object takes over the environment's C locale, which under ru_RU
    // would make the decimal sign a comma, so the number category has to be the exception.
    QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray("."));
    char text[32];
    // 50.7109375 is 50 + 91/128 and so exact in binary; seven decimals print it without rounding,
    // and only the decimal sign could differ.
    std::snprintf(text, sizeof text, "%.7f", 50.7109375);
    QCOMPARE(QByteArray(text), QByteArray("50.7109375"));
    // With a comma as the decimal sign, strtod would stop at the point and return 0.
    QCOMPARE(std::strtod("0.75", nullptr), 0.75);
    // Only the numbers: texts and their letters keep the user's settings.
    QVERIFY(QByteArray(std::setlocale(LC_CTYPE, nullptr)).startsWith("ru_RU"));
}

int main(int argc, char **argv)
{
    // The locale must be claimed first, because Qt and the C library take the user's settings from
    // the environment when the application object is made.
    claimRussianLocale();
    return runGuardedTest<TestMainWindow>(argc, argv);
}

#include "test_main_window.moc"
