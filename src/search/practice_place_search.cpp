#include "search/practice_place_search.h"

TForm15 *Form15 = nullptr;

TForm15::TForm15(QWidget *parent) : VypWindow(QStringLiteral("По месту практики"), QSize(521, 215), parent)
{
    setObjectName(QStringLiteral("Form15"));
}
