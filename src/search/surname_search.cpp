#include "search/surname_search.h"

TForm12 *Form12 = nullptr;

TForm12::TForm12(QWidget *parent) : VypWindow(QStringLiteral("Поиск по фамилии"), QSize(525, 208), parent)
{
    setObjectName(QStringLiteral("Form12"));
}
