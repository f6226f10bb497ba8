/*
 * Declares the main window, whose buttons and slots are paired by number, and the global pointer
 * through which start-up shows and destroys it.
 */
#pragma once

#include <QWidget>

class QCloseEvent;
class QGroupBox;
class QKeyEvent;
class QPushButton;

// The main window: four groups of buttons, each button opening one of the
// other windows modally. Closing it ends the program.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);

    void setVisible(bool visible) override;

    // The group boxes are children of the window and the buttons children of their boxes, so Qt
    // deletes them with the window; never delete them separately.
    QGroupBox *GroupBox1;
    QGroupBox *GroupBox2;
    QGroupBox *GroupBox3;
    QGroupBox *GroupBox4;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QPushButton *Button4;
    QPushButton *Button5;
    QPushButton *Button6;
    QPushButton *Button7;
    QPushButton *Button8;
    QPushButton *Button10;
    QPushButton *Button11;
    QPushButton *Button12;
    QPushButton *Button13;
    QPushButton *Button14;
    QPushButton *Button15;
    QPushButton *Button16;
    QPushButton *Button17;

signals:
    // The user closed the window.
    void closed();

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    void Button15Click();
    void Button16Click();
    void Button17Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Turns true at the first show and stays so, which keeps setVisible() from centring the window
    // again.
    bool m_placed = false;
};

// Null before createProgramObjects() and after destroyProgramObjects().
extern TForm1 *Form1;
