#pragma once

#include "controls/db_grid.h"
#include "kit/placement.h"
#include "kit/window_base.h"

#include <QGroupBox>

// The graduate's own fields and, for the current graduate, the languages,
// certificates, office technologies, practice results and olympiads in five
// grids, each with a navigator of its own.
class TForm11 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm11(QWidget *parent = nullptr);

    QGroupBox *GroupBox1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLabel *Label6;
    DBEdit *DBEdit1;
    DBEdit *DBEdit2;
    DBEdit *DBEdit3;
    DBEdit *DBEdit4;
    DBLookupComboBox *DBLookupComboBox1;
    DBEdit *DBEdit5;
    QGroupBox *GroupBox2;
    DBGrid *DBGrid1;
    DBNavigator *DBNavigator2;
    QGroupBox *GroupBox3;
    DBGrid *DBGrid2;
    DBNavigator *DBNavigator3;
    QGroupBox *GroupBox4;
    DBGrid *DBGrid3;
    DBNavigator *DBNavigator4;
    QGroupBox *GroupBox5;
    DBGrid *DBGrid4;
    DBNavigator *DBNavigator5;
    QGroupBox *GroupBox6;
    DBGrid *DBGrid5;
    DBNavigator *DBNavigator6;
    DBNavigator *DBNavigator1;
};

extern TForm11 *Form11;
