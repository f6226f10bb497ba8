/*
 * Builds the main window and turns its button clicks into modal windows or a report. The
 * constructor lays out four group boxes of buttons and connects each button through reporting() to
 * its own slot. Most slots run exec() on a global window created by start-up, while Button16Click
 * builds a workbook from DataModule1 instead. Closing the window emits closed(), which
 * runProgram() connects to the application's quit.
 */
#include "app/main_window.h"

#include "controls/field_link.h"
#include "data/datamodule.h"
#include "prompts/user_action.h"
#include "reports/graduate_list.h"

#include "directories/certificate_editor.h"
#include "directories/city_editor.h"
#include "directories/institution_editor.h"
#include "directories/language_editor.h"
#include "directories/office_technology_editor.h"
#include "directories/olympiad_editor.h"
#include "directories/practice_place_editor.h"
#include "directories/specialty_editor.h"
#include "graduates/graduate_window.h"
#include "kit/placement.h"
#include "kit/window_base.h"
#include "reports/graduate_card.h"
#include "search/average_grade_search.h"
#include "search/practice_place_search.h"
#include "search/practice_result_search.h"
#include "search/specialty_average.h"
#include "search/surname_search.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

using namespace Qt::StringLiterals;

// Set first by createProgramObjects(), before the data module and the windows that take it as
// parent, and deleted last by destroyProgramObjects(), which sets it back to nullptr.
TForm1 *Form1 = nullptr;

namespace {

// The button belongs to parent, which deletes it, and left and top count from the parent's corner,
// so a button in a group box moves with the box. The name is read as Latin-1, so keep it plain
// ASCII.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, int left, int top,
                        int width, int height)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, top, width, height);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"Form1"_s);
    // The same 696 by 416 is used again in setVisible() to centre the window; change both
    // together.
    applyWindowLook(this, u"Выпускник колледжа"_s, QSize(696, 416));

    // Created in tab order: the focus chain follows creation. In the first
    // group "Учебное заведение" stands fourth but comes seventh.
    GroupBox1 = placeGroupBox(this, u"GroupBox1"_s, u"Справочники"_s, QRect(8, 8, 305, 289));
    // Buttons in this group stand 32 pixels apart, 25 high with a gap of 7: tops run 24, 56, 88
    // and so on to 248, and the last one ends at 273, inside the box's height of 289.
    Button1 = makeButton(GroupBox1, "Button1", u"Специальность"_s, 8, 24, 289, 25);
    Button2 = makeButton(GroupBox1, "Button2", u"Город"_s, 8, 56, 289, 25);
    Button3 = makeButton(GroupBox1, "Button3", u"Место прохождения практики"_s, 8, 88, 289, 25);
    Button4 = makeButton(GroupBox1, "Button4", u"Данные олимпиады"_s, 8, 152, 289, 25);
    Button5 = makeButton(GroupBox1, "Button5", u"Сертификаты"_s, 8, 184, 289, 25);
    Button6 = makeButton(GroupBox1, "Button6", u"Офисные технологии"_s, 8, 216, 289, 25);
    Button7 = makeButton(GroupBox1, "Button7", u"Учебное заведение"_s, 8, 120, 289, 25);
    Button8 = makeButton(GroupBox1, "Button8", u"Иностранные языки"_s, 8, 248, 289, 25);
    GroupBox2 = placeGroupBox(this, u"GroupBox2"_s, u"Учётная информация"_s, QRect(8, 304, 305, 73));
    // The numbering skips 9: no Button9 exists, here or among the slots.
    Button10 = makeButton(GroupBox2, "Button10", u"Данные выпускника"_s, 8, 24, 289, 33);
    GroupBox3 = placeGroupBox(this, u"GroupBox3"_s, u"Запросы"_s, QRect(320, 8, 361, 161));
    Button11 = makeButton(GroupBox3, "Button11", u"Поиск по фамилии или по первым буквам фамилии"_s, 8, 24, 345, 25);
    Button12 = makeButton(GroupBox3, "Button12", u"Поиск по среднему баллу"_s, 8, 56, 345, 25);
    Button13 = makeButton(GroupBox3, "Button13", u"Поиск по результату практики"_s, 8, 88, 345, 25);
    Button14 = makeButton(GroupBox3, "Button14", u"Поиск по месту практики"_s, 8, 120, 345, 25);
    GroupBox4 = placeGroupBox(this, u"GroupBox4"_s, u"Отчёты и вычисления"_s, QRect(320, 176, 361, 201));
    Button15 = makeButton(GroupBox4, "Button15", u"Средняя успеваемость по специальности"_s, 8, 16, 345, 49);
    Button16 = makeButton(GroupBox4, "Button16", u"Список выпускников"_s, 8, 80, 345, 49);
    Button17 = makeButton(GroupBox4, "Button17", u"Карточка выпускника"_s, 8, 144, 345, 49);

    // Passing this as the context object ties each connection to the window's life, so no handler
    // can run on a destroyed Form1.
    connect(Button1, &QPushButton::clicked, this, reporting([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, reporting([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, reporting([this] { Button3Click(); }));
    connect(Button4, &QPushButton::clicked, this, reporting([this] { Button4Click(); }));
    connect(Button5, &QPushButton::clicked, this, reporting([this] { Button5Click(); }));
    connect(Button6, &QPushButton::clicked, this, reporting([this] { Button6Click(); }));
    connect(Button7, &QPushButton::clicked, this, reporting([this] { Button7Click(); }));
    connect(Button8, &QPushButton::clicked, this, reporting([this] { Button8Click(); }));
    connect(Button10, &QPushButton::clicked, this, reporting([this] { Button10Click(); }));
    connect(Button11, &QPushButton::clicked, this, reporting([this] { Button11Click(); }));
    connect(Button12, &QPushButton::clicked, this, reporting([this] { Button12Click(); }));
    connect(Button13, &QPushButton::clicked, this, reporting([this] { Button13Click(); }));
    connect(Button14, &QPushButton::clicked, this, reporting([this] { Button14Click(); }));
    connect(Button15, &QPushButton::clicked, this, reporting([this] { Button15Click(); }));
    connect(Button16, &QPushButton::clicked, this, reporting([this] { Button16Click(); }));
    connect(Button17, &QPushButton::clicked, this, reporting([this] { Button17Click(); }));
}

// Centres the window on the primary screen the first time it is shown; show() arrives here too.
// The move comes before the base call so that the window is already in place when it appears.
// Later shows leave it where the user put it. With no screen, centredPosition() gets an invalid
// QSize.
void TForm1::setVisible(bool visible)
{
    if (visible && !m_placed) {
        m_placed = true;
        const QScreen *screen = QGuiApplication::primaryScreen();
        move(centredPosition(screen ? screen->geometry().size() : QSize(), QSize(696, 416)));
    }
    QWidget::setVisible(visible);
}

// The signal goes out only once the base class has left the event accepted. runProgram() turns off
// quitting on the last closed window, so without closed() the event loop would keep running after
// the window had gone.
void TForm1::closeEvent(QCloseEvent *event)
{
    runReporting([&] {
        QWidget::closeEvent(event);
        if (event->isAccepted())
            emit closed();
    });
}

// A key that clickFocusedButton() takes, returning true, goes no further; every other key gets
// QWidget's usual handling.
void TForm1::keyPressEvent(QKeyEvent *event)
{
    runReporting([&] {
        if (!clickFocusedButton(this, event))
            QWidget::keyPressEvent(event);
    });
}

// The window slots share this pattern: exec() returns when the opened window is closed. The null
// check matters because Form1 exists before the other windows are created and outlives them at
// shutdown.
void TForm1::Button1Click()
{
    if (Form3)
        Form3->exec();
}

void TForm1::Button2Click()
{
    if (Form4)
        Form4->exec();
}

void TForm1::Button3Click()
{
    if (Form5)
        Form5->exec();
}

// Button and form numbers part here: Button4 opens Form7, Button5 Form8 and Button6 Form9, while
// Form6 belongs to Button7.
void TForm1::Button4Click()
{
    if (Form7)
        Form7->exec();
}

void TForm1::Button5Click()
{
    if (Form8)
        Form8->exec();
}

void TForm1::Button6Click()
{
    if (Form9)
        Form9->exec();
}

void TForm1::Button7Click()
{
    if (Form6)
        Form6->exec();
}

void TForm1::Button8Click()
{
    if (Form10)
        Form10->exec();
}

// From Button10 to Button15 the form's number is the button's plus one, so Button10 opens Form11
// and Button15 opens Form16.
void TForm1::Button10Click()
{
    if (Form11)
        Form11->exec();
}

void TForm1::Button11Click()
{
    if (Form12)
        Form12->exec();
}

void TForm1::Button12Click()
{
    if (Form13)
        Form13->exec();
}

void TForm1::Button13Click()
{
    if (Form14)
        Form14->exec();
}

void TForm1::Button14Click()
{
    if (Form15)
        Form15->exec();
}

void TForm1::Button15Click()
{
    if (Form16)
        Form16->exec();
}

// The builder takes the data module by reference, so the pointer has to be tested before it is
// dereferenced.
void TForm1::Button16Click()
{
    // The graduate list workbook, built at once; no window opens.
    if (DataModule1)
        runReporting([] { reports::buildGraduateList(*DataModule1); });
}

void TForm1::Button17Click()
{
    if (Form17)
        Form17->exec();
}
