/*
 * Builds a single-name editing form on a data source of the data module.
 */
#include "directories/language_editor.h"

#include "kit/module_source.h"

using namespace Qt::StringLiterals;

TForm10 *Form10 = nullptr;

TForm10::TForm10(QWidget *parent) : VypWindow(u"Иностранные языки"_s, QSize(369, 111), parent)
{
    setObjectName(u"Form10"_s);
    // Fetched once and passed to both controls, so they work on the same records.
    db::DataSource *source = moduleSource(&TDataModule1::DataSourceezbik);
    Label1 = placeLabel(this, u"Label1"_s, u"Название языка"_s, 8, 8);
    DBEdit1 = placeEdit(this, u"DBEdit1"_s, 112, 8, 241, source, u"Наименование"_s);
    DBNavigator1 = placeNavigator(this, u"DBNavigator1"_s, 64, 40, source);
}
