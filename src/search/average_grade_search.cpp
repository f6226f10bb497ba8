#include "search/average_grade_search.h"

#include "data/datamodule.h"
#include "search/search_support.h"

TForm13 *Form13 = nullptr;

TForm13::TForm13(QWidget *parent) : SearchWindow(QStringLiteral("Поиск по среднему баллу"), QSize(523, 212), parent)
{
    setObjectName(QStringLiteral("Form13"));
    Label1 = placeLabel(QStringLiteral("Введите средний балл"));
    Edit1 = placeEdit(136);
    search::installKeyPressHandler(Edit1, [this](QChar &key) { Edit1KeyPress(Edit1, key); });
    Button1 = placeButton(264);
    DBGrid1 = placeGrid(DataModule1 ? &DataModule1->DataSource2 : nullptr);
    connect(Button1, &QPushButton::clicked, this, &TForm13::Button1Click);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, DBGrid1);
}

void TForm13::Button1Click()
{
    runSearch(DataModule1->ADOQuery1, search::kAverageGradeSql, [this] { return search::numberFromEdit(Edit1); });
}

void TForm13::Edit1KeyPress(QObject *, QChar &key)
{
    search::filterNumberKey(key);
}
