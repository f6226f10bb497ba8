#include "search/specialty_average.h"

#include "data/datamodule.h"
#include "search/search_support.h"

TForm16 *Form16 = nullptr;

TForm16::TForm16(QWidget *parent) : SearchWindow(QStringLiteral("Средняя успеваемость"), QSize(523, 212), parent)
{
    setObjectName(QStringLiteral("Form16"));
    Label1 = placeLabel(QStringLiteral("Специальность"));
    Button1 = placeButton(296);
    DBGrid1 = placeGrid(DataModule1 ? &DataModule1->DataSource4 : nullptr);
    DBLookupComboBox1 = placeLookup(DataModule1 ? &DataModule1->DataSourcespec : nullptr, QStringLiteral("Наименование"));
    connect(Button1, &QPushButton::clicked, this, &TForm16::Button1Click);
    setTabOrder(Button1, DBGrid1);
    setTabOrder(DBGrid1, DBLookupComboBox1);
}

void TForm16::FormActivate()
{
    DBLookupComboBox1->setKeyValue(1);
}

void TForm16::Button1Click()
{
    // The specialty code travels as a floating-point number.
    runSearch(DataModule1->ADOQuery3, search::kSpecialtyAverageSql,
              [this] { return DBLookupComboBox1->keyValue().toDouble(); });
}
