#pragma once

#include "app/window_base.h"
#include "controls/placement.h"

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
