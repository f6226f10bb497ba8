#pragma once

#include "search/search_window.h"

// Search for the practice results at a chosen place, with their graduates.
class TForm15 : public SearchWindow {
    Q_OBJECT
public:
    explicit TForm15(QWidget *parent = nullptr);

    QLabel *Label1;
    QPushButton *Button1;
    DBGrid *DBGrid1;
    DBLookupComboBox *DBLookupComboBox1;

public slots:
    void Button1Click();
    void FormActivate();

protected:
    void activated() override { FormActivate(); }
};

extern TForm15 *Form15;
