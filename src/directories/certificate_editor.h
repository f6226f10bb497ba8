/*
 * Declares a one-field editing window and the global pointer shared across source files.
 */
#pragma once

#include "kit/placement.h"
#include "kit/window_base.h"

// The certificate directory editor.
class TForm8 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm8(QWidget *parent = nullptr);

    QLabel *Label1;
    DBEdit *DBEdit1;
    DBNavigator *DBNavigator1;
};

extern TForm8 *Form8;
