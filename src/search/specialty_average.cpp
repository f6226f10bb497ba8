/*
 * Runs the average-grade search for one specialty: the constructor ties the button to
 * Button1Click(), which opens ADOQuery3 with the key chosen in the lookup combo box.
 */
#include "search/specialty_average.h"

#include "kit/module_source.h"
#include "prompts/user_action.h"
#include "search/search_support.h"

using namespace Qt::StringLiterals;

TForm16 *Form16 = nullptr;

TForm16::TForm16(QWidget *parent) : SearchWindow(u"Средняя успеваемость"_s, QSize(523, 212), parent)
{
    setObjectName(u"Form16"_s);
    Label1 = placeLabel(u"Специальность"_s);
    Button1 = placeButton(296);
    DBGrid1 = placeGrid(moduleSource(&TDataModule1::DataSource4));
    DBLookupComboBox1 = placeLookup(moduleSource(&TDataModule1::DataSourcespec), u"Наименование"_s);
    connect(Button1, &QPushButton::clicked, this, reporting([this] { Button1Click(); }));
    setTabOrder(Button1, DBGrid1);
    setTabOrder(DBGrid1, DBLookupComboBox1);
}

void TForm16::FormActivate()
{
    // activated() leads here, so each activation sets the choice back to key 1, even if the user
    // had picked another specialty and merely switched windows.
    DBLookupComboBox1->setKeyValue(1);
}

void TForm16::Button1Click()
{
    // The specialty code travels as a floating-point number.
    runSearch(DataModule1->ADOQuery3, search::kSpecialtyAverageSql,
              [this] { return DBLookupComboBox1->keyValue().toDouble(); });
}
