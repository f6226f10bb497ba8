#include "directories/institution_editor.h"

#include "data/datamodule.h"

TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent) : VypWindow(QStringLiteral("Учебное заведение"), QSize(422, 113), parent)
{
    setObjectName(QStringLiteral("Form6"));
    db::DataSource *source = (DataModule1 ? &DataModule1->DataSourceychzav : nullptr);
    Label1 = placeLabel(this, QStringLiteral("Label1"), QStringLiteral("Название учебного заведения"), 8, 8);
    DBEdit1 = placeEdit(this, QStringLiteral("DBEdit1"), 168, 8, 241, source, QStringLiteral("Наименование"));
    DBNavigator1 = placeNavigator(this, QStringLiteral("DBNavigator1"), 88, 40, source);
}
