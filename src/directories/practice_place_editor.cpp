/*
 * Builds a three-field form over one main data source; the city directory supplies only the
 * choices of the lookup, while the navigator works on the practice place records.
 */
#include "directories/practice_place_editor.h"

#include "kit/module_source.h"

using namespace Qt::StringLiterals;

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent) : VypWindow(u"Место прохождения практики"_s, QSize(412, 182), parent)
{
    setObjectName(u"Form5"_s);
    db::DataSource *source = moduleSource(&TDataModule1::DataSourcemespr);
    Label1 = placeLabel(this, u"Label1"_s, u"Название предприятия"_s, 8, 8);
    Label2 = placeLabel(this, u"Label2"_s, u"Город"_s, 8, 40);
    Label3 = placeLabel(this, u"Label3"_s, u"Адрес"_s, 8, 72);
    DBEdit2 = placeEdit(this, u"DBEdit2"_s, 136, 8, 257, source, u"Наименованиепр"_s);
    DBLookupComboBox2 = placeLookup(this, u"DBLookupComboBox2"_s, 136, 40, 257, source,
                                    u"Город"_s, moduleSource(&TDataModule1::DataSourcegor), u"Код"_s,
                                    u"Наименование"_s);
    DBEdit1 = placeEdit(this, u"DBEdit1"_s, 136, 72, 257, source, u"Адрес"_s);
    DBNavigator1 = placeNavigator(this, u"DBNavigator1"_s, 80, 112, source);
    // The tab order is not the creation order: it runs from the address, the lowest field, through
    // the city up to the name.
    chainTabOrder({DBEdit1, DBLookupComboBox2, DBEdit2});
}
