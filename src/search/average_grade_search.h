#pragma once

#include "search/search_window.h"

// Search for the graduates with at least a given average grade.
class TForm13 : public SearchWindow {
    Q_OBJECT
public:
    explicit TForm13(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *Edit1;
    QPushButton *Button1;
    DBGrid *DBGrid1;

public slots:
    void Button1Click();
    void Edit1KeyPress(QObject *sender, QChar &key);
};

extern TForm13 *Form13;
