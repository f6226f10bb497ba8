#include "directories/office_technology_editor.h"

#include "data/datamodule.h"

TForm9 *Form9 = nullptr;

TForm9::TForm9(QWidget *parent) : VypWindow(QStringLiteral("Офисная технология"), QSize(432, 114), parent)
{
    setObjectName(QStringLiteral("Form9"));
    db::DataSource *source = (DataModule1 ? &DataModule1->DataSourcetex : nullptr);
    Label1 = placeLabel(this, QStringLiteral("Label1"), QStringLiteral("Название офисной технологии"), 8, 8);
    DBEdit1 = placeEdit(this, QStringLiteral("DBEdit1"), 176, 8, 241, source, QStringLiteral("Наимеование"));
    DBNavigator1 = placeNavigator(this, QStringLiteral("DBNavigator1"), 96, 40, source);
}
