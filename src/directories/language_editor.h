/*
 * Declares a one-name editing window; its widget pointers are filled in by the constructor.
 */
#pragma once

#include "kit/placement.h"
#include "kit/window_base.h"

// The foreign language directory editor.
class TForm10 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm10(QWidget *parent = nullptr);

    QLabel *Label1;
    DBEdit *DBEdit1;
    DBNavigator *DBNavigator1;
};

extern TForm10 *Form10;
