/*
 * Lays out a small form whose edit box and navigator share one data source, so both work on the
 * same current record.
 */
#include "directories/certificate_editor.h"

#include "kit/module_source.h"

using namespace Qt::StringLiterals;

TForm8 *Form8 = nullptr;

TForm8::TForm8(QWidget *parent) : VypWindow(u"Сертификат"_s, QSize(398, 111), parent)
{
    setObjectName(u"Form8"_s);
    db::DataSource *source = moduleSource(&TDataModule1::DataSourcesertf);
    Label1 = placeLabel(this, u"Label1"_s, u"Название сертификата"_s, 8, 8);
    DBEdit1 = placeEdit(this, u"DBEdit1"_s, 136, 8, 241, source, u"Наименование"_s);
    DBNavigator1 = placeNavigator(this, u"DBNavigator1"_s, 80, 40, source);
}
