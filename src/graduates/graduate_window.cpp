#include "graduates/graduate_window.h"

TForm11 *Form11 = nullptr;

TForm11::TForm11(QWidget *parent) : VypWindow(QStringLiteral("Данные выпускника"), QSize(696, 726), parent)
{
    setObjectName(QStringLiteral("Form11"));
    setFirstPosition(QPoint(189, 1));
}
