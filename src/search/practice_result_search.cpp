#include "search/practice_result_search.h"

#include "data/datamodule.h"
#include "search/search_support.h"

TForm14 *Form14 = nullptr;

TForm14::TForm14(QWidget *parent) : SearchWindow(QStringLiteral("Поиск по результату практики"), QSize(529, 220), parent)
{
    setObjectName(QStringLiteral("Form14"));
    Label1 = placeLabel(QStringLiteral("Введите результат практики"));
    Edit1 = placeEdit(168);
    search::installKeyPressHandler(Edit1, [this](QChar &key) { Edit1KeyPress(Edit1, key); });
    Button1 = placeButton(296);
    DBGrid1 = placeGrid(DataModule1 ? &DataModule1->DataSource3 : nullptr);
    connect(Button1, &QPushButton::clicked, this, &TForm14::Button1Click);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, DBGrid1);
}

void TForm14::Button1Click()
{
    runSearch(DataModule1->ADOQuery2, search::kPracticeResultSql, [this] { return search::numberFromEdit(Edit1); });
}

void TForm14::Edit1KeyPress(QObject *, QChar &key)
{
    search::filterNumberKey(key);
}
