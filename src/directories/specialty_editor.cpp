#include "directories/specialty_editor.h"

#include "data/datamodule.h"

TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent) : VypWindow(QStringLiteral("Специальность"), QSize(417, 141), parent)
{
    setObjectName(QStringLiteral("Form3"));
    db::DataSource *source = (DataModule1 ? &DataModule1->DataSourcespec : nullptr);
    Label1 = placeLabel(this, QStringLiteral("Label1"), QStringLiteral("Код специальности"), 8, 8);
    Label2 = placeLabel(this, QStringLiteral("Label2"), QStringLiteral("Название спецциальности"), 8, 40);
    DBEdit2 = placeEdit(this, QStringLiteral("DBEdit2"), 160, 8, 241, source, QStringLiteral("Код"));
    DBEdit1 = placeEdit(this, QStringLiteral("DBEdit1"), 160, 40, 241, source, QStringLiteral("Наименование"));
    DBNavigator1 = placeNavigator(this, QStringLiteral("DBNavigator1"), 80, 72, source);
    chainTabOrder({DBEdit1, DBEdit2});
}
