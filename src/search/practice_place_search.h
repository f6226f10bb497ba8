#pragma once

#include "app/window_base.h"

// Search by place of practice.
class TForm15 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm15(QWidget *parent = nullptr);
};

extern TForm15 *Form15;
