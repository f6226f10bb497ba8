#pragma once

#include "kit/placement.h"
#include "kit/window_base.h"

// The olympiad directory editor: city and institution chosen from lists, and whether it was held inside the college.
class TForm7 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm7(QWidget *parent = nullptr);

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    DBEdit *DBEdit2;
    DBLookupComboBox *DBLookupComboBox2;
    DBCheckBox *DBCheckBox1;
    DBLookupComboBox *DBLookupComboBox1;
    DBNavigator *DBNavigator1;
};

extern TForm7 *Form7;
