#include "reports/graduate_card.h"

TForm17 *Form17 = nullptr;

TForm17::TForm17(QWidget *parent) : VypWindow(QStringLiteral("Карточка выпускника"), QSize(266, 73), parent)
{
    setObjectName(QStringLiteral("Form17"));
}
