#pragma once

#include "app/window_base.h"

// The average grade of one specialty.
class TForm16 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm16(QWidget *parent = nullptr);
};

extern TForm16 *Form16;
