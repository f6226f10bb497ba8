#pragma once

#include "kit/placement.h"
#include "kit/window_base.h"

// The office technology directory editor (its name column is "Наимеование").
class TForm9 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);

    QLabel *Label1;
    DBEdit *DBEdit1;
    DBNavigator *DBNavigator1;
};

extern TForm9 *Form9;
