#include "search/specialty_average.h"

TForm16 *Form16 = nullptr;

TForm16::TForm16(QWidget *parent) : VypWindow(QStringLiteral("Средняя успеваемость"), QSize(523, 212), parent)
{
    setObjectName(QStringLiteral("Form16"));
}
