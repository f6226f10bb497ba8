#pragma once

#include "kit/placement.h"
#include "kit/window_base.h"

// The directory editor of places of practice (enterprises), with their city.
class TForm5 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    DBEdit *DBEdit2;
    DBLookupComboBox *DBLookupComboBox2;
    DBEdit *DBEdit1;
    DBNavigator *DBNavigator1;
};

extern TForm5 *Form5;
