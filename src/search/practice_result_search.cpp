#include "search/practice_result_search.h"

TForm14 *Form14 = nullptr;

TForm14::TForm14(QWidget *parent) : VypWindow(QStringLiteral("Поиск по результату практики"), QSize(529, 220), parent)
{
    setObjectName(QStringLiteral("Form14"));
}
