#pragma once

#include "kit/window_base.h"
#include "reports/graduate_picker.h"

#include <QPushButton>

// The graduate card workbook: choose a graduate and build the card.
class TForm17 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm17(QWidget *parent = nullptr);

    // One line per graduate, namesakes told apart by first name,
    // patronymic and graduation date; the card is built for its key.
    GraduatePicker *DBLookupComboBox1;
    QPushButton *Button1;

public slots:
    void Button1Click();
};

extern TForm17 *Form17;
