/*
 * Finds practice results by a place chosen from a list instead of typed. The button passes the key
 * of DBLookupComboBox1 to kPracticePlaceSql on ADOQuery2.
 */
#include "search/practice_place_search.h"

#include "kit/module_source.h"
#include "prompts/user_action.h"
#include "search/search_support.h"

using namespace Qt::StringLiterals;

TForm15 *Form15 = nullptr;

TForm15::TForm15(QWidget *parent) : SearchWindow(u"По месту практики"_s, QSize(521, 215), parent)
{
    setObjectName(u"Form15"_s);
    Label1 = placeLabel(u"Введите место практики"_s);
    Button1 = placeButton(296);
    DBGrid1 = placeGrid(moduleSource(&TDataModule1::DataSource3));
    DBLookupComboBox1 = placeLookup(moduleSource(&TDataModule1::DataSourcemespr), u"Наименованиепр"_s);
    connect(Button1, &QPushButton::clicked, this, reporting([this] { Button1Click(); }));
    setTabOrder(Button1, DBGrid1);
    setTabOrder(DBGrid1, DBLookupComboBox1);
}

void TForm15::FormActivate()
{
    // Reached through activated() whenever the window becomes the active one, not just when it is
    // first shown, so the key is set to 1 again each time.
    DBLookupComboBox1->setKeyValue(1);
}

void TForm15::Button1Click()
{
    // The key travels as a floating-point number, which holds any key exactly.
    runSearch(DataModule1->ADOQuery2, search::kPracticePlaceSql,
              [this] { return DBLookupComboBox1->keyValue().toDouble(); });
}
