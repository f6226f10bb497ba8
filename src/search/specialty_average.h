#pragma once

#include "search/search_window.h"

// The average grade of the graduates of one specialty.
class TForm16 : public SearchWindow {
    Q_OBJECT
public:
    explicit TForm16(QWidget *parent = nullptr);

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

extern TForm16 *Form16;
