#include "search/average_grade_search.h"

TForm13 *Form13 = nullptr;

TForm13::TForm13(QWidget *parent) : VypWindow(QStringLiteral("Поиск по среднему баллу"), QSize(523, 212), parent)
{
    setObjectName(QStringLiteral("Form13"));
}
