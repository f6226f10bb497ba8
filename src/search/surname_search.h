#pragma once

#include "app/window_base.h"

// Search by the beginning of the surname.
class TForm12 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm12(QWidget *parent = nullptr);
};

extern TForm12 *Form12;
