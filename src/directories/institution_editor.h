#pragma once

#include "kit/placement.h"
#include "kit/window_base.h"

// The directory editor of educational institutions.
class TForm6 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);

    QLabel *Label1;
    DBEdit *DBEdit1;
    DBNavigator *DBNavigator1;
};

extern TForm6 *Form6;
