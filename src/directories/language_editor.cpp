#include "directories/language_editor.h"

#include "data/datamodule.h"

TForm10 *Form10 = nullptr;

TForm10::TForm10(QWidget *parent) : VypWindow(QStringLiteral("Иностранные языки"), QSize(369, 111), parent)
{
    setObjectName(QStringLiteral("Form10"));
    db::DataSource *source = (DataModule1 ? &DataModule1->DataSourceezbik : nullptr);
    Label1 = placeLabel(this, QStringLiteral("Label1"), QStringLiteral("Название языка"), 8, 8);
    DBEdit1 = placeEdit(this, QStringLiteral("DBEdit1"), 112, 8, 241, source, QStringLiteral("Наименование"));
    DBNavigator1 = placeNavigator(this, QStringLiteral("DBNavigator1"), 64, 40, source);
}
