/*
 * Builds a two-field form on one data source, with the key editable beside the name.
 */
#include "directories/specialty_editor.h"

#include "kit/module_source.h"

using namespace Qt::StringLiterals;

TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent) : VypWindow(u"Специальность"_s, QSize(417, 141), parent)
{
    setObjectName(u"Form3"_s);
    db::DataSource *source = moduleSource(&TDataModule1::DataSourcespec);
    Label1 = placeLabel(this, u"Label1"_s, u"Код специальности"_s, 8, 8);
    Label2 = placeLabel(this, u"Label2"_s, u"Название спецциальности"_s, 8, 40);
    // Edits "Код" itself, the field by which the specialty list in the graduate window finds its
    // entry, so a changed code can affect what that list matches.
    DBEdit2 = placeEdit(this, u"DBEdit2"_s, 160, 8, 241, source, u"Код"_s);
    DBEdit1 = placeEdit(this, u"DBEdit1"_s, 160, 40, 241, source, u"Наименование"_s);
    DBNavigator1 = placeNavigator(this, u"DBNavigator1"_s, 80, 72, source);
    chainTabOrder({DBEdit1, DBEdit2});
}
