#pragma once

#include "search/search_window.h"

// Search for the practice results of at least a given mark, with their graduates.
class TForm14 : public SearchWindow {
    Q_OBJECT
public:
    explicit TForm14(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *Edit1;
    QPushButton *Button1;
    DBGrid *DBGrid1;

public slots:
    void Button1Click();
    void Edit1KeyPress(QObject *sender, QChar &key);
};

extern TForm14 *Form14;
