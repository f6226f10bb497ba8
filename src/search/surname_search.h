#pragma once

#include "search/search_window.h"

// Search by the surname or its first letters.
class TForm12 : public SearchWindow {
    Q_OBJECT
public:
    explicit TForm12(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *Edit1;
    QPushButton *Button1;
    DBGrid *DBGrid1;

public slots:
    void Button1Click();
};

extern TForm12 *Form12;
