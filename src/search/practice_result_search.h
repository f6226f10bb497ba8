#pragma once

#include "app/window_base.h"

// Search by a minimum practice result.
class TForm14 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm14(QWidget *parent = nullptr);
};

extern TForm14 *Form14;
