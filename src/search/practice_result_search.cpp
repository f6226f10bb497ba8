/*
 * Finds practice results by a minimum mark. Keys typed into Edit1 pass the number filter, and the
 * button runs kPracticeResultSql on ADOQuery2.
 */
#include "search/practice_result_search.h"

#include "kit/module_source.h"
#include "prompts/user_action.h"
#include "search/search_support.h"

using namespace Qt::StringLiterals;

TForm14 *Form14 = nullptr;

TForm14::TForm14(QWidget *parent) : SearchWindow(u"Поиск по результату практики"_s, QSize(529, 220), parent)
{
    setObjectName(u"Form14"_s);
    Label1 = placeLabel(u"Введите результат практики"_s);
    Edit1 = placeEdit(168);
    search::installKeyPressHandler(Edit1, [this](QChar &key) { Edit1KeyPress(Edit1, key); });
    Button1 = placeButton(296);
    DBGrid1 = placeGrid(moduleSource(&TDataModule1::DataSource3));
    connect(Button1, &QPushButton::clicked, this, reporting([this] { Button1Click(); }));
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, DBGrid1);
}

void TForm14::Button1Click()
{
    // The field is read inside the callback, so an error about an unreadable number is thrown
    // within runSearch(), after the query has been closed.
    runSearch(DataModule1->ADOQuery2, search::kPracticeResultSql, [this] { return search::numberFromEdit(Edit1); });
}

void TForm14::Edit1KeyPress(QObject *, QChar &key)
{
    search::filterNumberKey(key);
}
