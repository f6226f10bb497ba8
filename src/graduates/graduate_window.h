#pragma once

#include "app/window_base.h"

// The graduate data window: a graduate's own fields and the five detail tables.
class TForm11 : public VypWindow {
    Q_OBJECT
public:
    explicit TForm11(QWidget *parent = nullptr);
};

extern TForm11 *Form11;
