#pragma once

#include "controls/db_lookup_combo.h"
#include "kit/window_base.h"

#include <QPushButton>

// The graduate card workbook: choose a surname and build the card.
class TForm17 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm17(QWidget *parent = nullptr);

    DBLookupComboBox *DBLookupComboBox1;
    QPushButton *Button1;

public slots:
    void Button1Click();
};

extern TForm17 *Form17;
