/*
 * Declares a window with one label, edit box and navigator, plus its global pointer.
 */
#pragma once

#include "kit/placement.h"
#include "kit/window_base.h"

// The city directory editor.
class TForm4 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);

    QLabel *Label1;
    DBEdit *DBEdit1;
    DBNavigator *DBNavigator1;
};

extern TForm4 *Form4;
