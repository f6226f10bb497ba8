#include "search/surname_search.h"

#include "data/datamodule.h"
#include "search/search_support.h"

TForm12 *Form12 = nullptr;

TForm12::TForm12(QWidget *parent) : SearchWindow(QStringLiteral("Поиск по фамилии"), QSize(525, 208), parent)
{
    setObjectName(QStringLiteral("Form12"));
    Label1 = placeLabel(QStringLiteral("Введите фамилию или её первые буквы"));
    Edit1 = placeEdit(216);
    Button1 = placeButton(344);
    DBGrid1 = placeGrid(DataModule1 ? &DataModule1->DataSource2 : nullptr);
    connect(Button1, &QPushButton::clicked, this, &TForm12::Button1Click);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, DBGrid1);
}

void TForm12::Button1Click()
{
    // The typed text is a pattern: neither trimmed nor escaped.
    runSearch(DataModule1->ADOQuery1, search::kSurnameSql, [this] { return Edit1->text() + QStringLiteral("%"); });
}
