#pragma once

#include "app/window_base.h"

// The graduate card workbook: choose a surname and build the card.
class TForm17 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm17(QWidget *parent = nullptr);
};

extern TForm17 *Form17;
