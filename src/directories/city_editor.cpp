/*
 * Binds one edit box and one navigator to the same module data source, so the record the navigator
 * stands on is the one being edited.
 */
#include "directories/city_editor.h"

#include "kit/module_source.h"

using namespace Qt::StringLiterals;

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent) : VypWindow(u"Город"_s, QSize(382, 109), parent)
{
    setObjectName(u"Form4"_s);
    db::DataSource *source = moduleSource(&TDataModule1::DataSourcegor);
    Label1 = placeLabel(this, u"Label1"_s, u"Название города"_s, 8, 8);
    DBEdit1 = placeEdit(this, u"DBEdit1"_s, 112, 8, 241, source, u"Наименование"_s);
    DBNavigator1 = placeNavigator(this, u"DBNavigator1"_s, 64, 40, source);
}
