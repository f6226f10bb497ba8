/*
 * Finds graduates by a minimum average grade. The constructor builds and wires the controls,
 * Edit1KeyPress filters typing, and the button runs kAverageGradeSql on ADOQuery1 with the number
 * from Edit1.
 */
#include "search/average_grade_search.h"

#include "kit/module_source.h"
#include "prompts/user_action.h"
#include "search/search_support.h"

using namespace Qt::StringLiterals;

TForm13 *Form13 = nullptr;

TForm13::TForm13(QWidget *parent) : SearchWindow(u"Поиск по среднему баллу"_s, QSize(523, 212), parent)
{
    setObjectName(u"Form13"_s);
    Label1 = placeLabel(u"Введите средний балл"_s);
    // Must follow placeLabel(), because placeEdit() looks up the child named Label1 to fit it
    // before the field.
    Edit1 = placeEdit(136);
    search::installKeyPressHandler(Edit1, [this](QChar &key) { Edit1KeyPress(Edit1, key); });
    Button1 = placeButton(264);
    DBGrid1 = placeGrid(moduleSource(&TDataModule1::DataSource2));
    connect(Button1, &QPushButton::clicked, this, reporting([this] { Button1Click(); }));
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
