/*
 * Builds a one-field editing window over a data source fetched from the data module.
 */
#include "directories/institution_editor.h"

#include "kit/module_source.h"

using namespace Qt::StringLiterals;

// Stays null until code outside the constructor assigns it; building the window does not.
TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent) : VypWindow(u"Учебное заведение"_s, QSize(422, 113), parent)
{
    setObjectName(u"Form6"_s);
    db::DataSource *source = moduleSource(&TDataModule1::DataSourceychzav);
    Label1 = placeLabel(this, u"Label1"_s, u"Название учебного заведения"_s, 8, 8);
    DBEdit1 = placeEdit(this, u"DBEdit1"_s, 168, 8, 241, source, u"Наименование"_s);
    DBNavigator1 = placeNavigator(this, u"DBNavigator1"_s, 88, 40, source);
}
