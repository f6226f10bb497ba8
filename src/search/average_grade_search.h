#pragma once

#include "app/window_base.h"

// Search by a minimum average grade.
class TForm13 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm13(QWidget *parent = nullptr);
};

extern TForm13 *Form13;
