#pragma once

#include "app/window_base.h"
#include "controls/placement.h"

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
