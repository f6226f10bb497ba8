#include "search/practice_place_search.h"

#include "data/datamodule.h"
#include "search/search_support.h"

TForm15 *Form15 = nullptr;

TForm15::TForm15(QWidget *parent) : SearchWindow(QStringLiteral("По месту практики"), QSize(521, 215), parent)
{
    setObjectName(QStringLiteral("Form15"));
    Label1 = placeLabel(QStringLiteral("Введите место практики"));
    Button1 = placeButton(296);
    DBGrid1 = placeGrid(DataModule1 ? &DataModule1->DataSource3 : nullptr);
    DBLookupComboBox1 = placeLookup(DataModule1 ? &DataModule1->DataSourcemespr : nullptr, QStringLiteral("Наименованиепр"));
    connect(Button1, &QPushButton::clicked, this, &TForm15::Button1Click);
    setTabOrder(Button1, DBGrid1);
    setTabOrder(DBGrid1, DBLookupComboBox1);
}

void TForm15::FormActivate()
{
    DBLookupComboBox1->setKeyValue(1);
}

void TForm15::Button1Click()
{
    // The key travels as a floating-point number, which holds any key exactly.
    runSearch(DataModule1->ADOQuery2, search::kPracticePlaceSql,
              [this] { return DBLookupComboBox1->keyValue().toDouble(); });
}
