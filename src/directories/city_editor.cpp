#include "directories/city_editor.h"

#include "data/datamodule.h"

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent) : VypWindow(QStringLiteral("Город"), QSize(382, 109), parent)
{
    setObjectName(QStringLiteral("Form4"));
    db::DataSource *source = (DataModule1 ? &DataModule1->DataSourcegor : nullptr);
    Label1 = placeLabel(this, QStringLiteral("Label1"), QStringLiteral("Название города"), 8, 8);
    DBEdit1 = placeEdit(this, QStringLiteral("DBEdit1"), 112, 8, 241, source, QStringLiteral("Наименование"));
    DBNavigator1 = placeNavigator(this, QStringLiteral("DBNavigator1"), 64, 40, source);
}
