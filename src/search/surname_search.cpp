/*
 * Searches graduates by the beginning of the surname: the button hands the text of the edit to
 * ADOQuery1 as a parameter.
 */
#include "search/surname_search.h"

#include "kit/module_source.h"
#include "prompts/user_action.h"
#include "search/search_support.h"

using namespace Qt::StringLiterals;

TForm12 *Form12 = nullptr;

TForm12::TForm12(QWidget *parent) : SearchWindow(u"Поиск по фамилии"_s, QSize(525, 208), parent)
{
    setObjectName(u"Form12"_s);
    Label1 = placeLabel(u"Введите фамилию или её первые буквы"_s);
    Edit1 = placeEdit(216);
    Button1 = placeButton(344);
    DBGrid1 = placeGrid(moduleSource(&TDataModule1::DataSource2));
    connect(Button1, &QPushButton::clicked, this, reporting([this] { Button1Click(); }));
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, DBGrid1);
}

// Typing "Ив" sends "Ив%"; an empty edit sends "%" alone, since nothing here checks for empty text
// first.
void TForm12::Button1Click()
{
    // The typed text is a pattern: neither trimmed nor escaped.
    runSearch(DataModule1->ADOQuery1, search::kSurnameSql, [this] { return Edit1->text() + u"%"_s; });
}
