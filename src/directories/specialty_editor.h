#pragma once

#include "kit/placement.h"
#include "kit/window_base.h"

// The specialty directory editor: the only one that shows a key, the code the user types.
class TForm3 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);

    QLabel *Label1;
    QLabel *Label2;
    DBEdit *DBEdit2;
    DBEdit *DBEdit1;
    DBNavigator *DBNavigator1;
};

extern TForm3 *Form3;
