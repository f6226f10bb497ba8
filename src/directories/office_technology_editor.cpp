/*
 * Builds a one-field editing form whose edit box and navigator share a source.
 */
#include "directories/office_technology_editor.h"

#include "kit/module_source.h"

using namespace Qt::StringLiterals;

TForm9 *Form9 = nullptr;

TForm9::TForm9(QWidget *parent) : VypWindow(u"Офисная технология"_s, QSize(432, 114), parent)
{
    setObjectName(u"Form9"_s);
    db::DataSource *source = moduleSource(&TDataModule1::DataSourcetex);
    Label1 = placeLabel(this, u"Label1"_s, u"Название офисной технологии"_s, 8, 8);
    // This field name differs from the "Наименование" of the city and language editors, so the
    // line cannot be copied from them.
    DBEdit1 = placeEdit(this, u"DBEdit1"_s, 176, 8, 241, source, u"Наимеование"_s);
    DBNavigator1 = placeNavigator(this, u"DBNavigator1"_s, 96, 40, source);
}
