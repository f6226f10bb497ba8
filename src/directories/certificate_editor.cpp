#include "directories/certificate_editor.h"

#include "data/datamodule.h"

TForm8 *Form8 = nullptr;

TForm8::TForm8(QWidget *parent) : VypWindow(QStringLiteral("Сертификат"), QSize(398, 111), parent)
{
    setObjectName(QStringLiteral("Form8"));
    db::DataSource *source = (DataModule1 ? &DataModule1->DataSourcesertf : nullptr);
    Label1 = placeLabel(this, QStringLiteral("Label1"), QStringLiteral("Название сертификата"), 8, 8);
    DBEdit1 = placeEdit(this, QStringLiteral("DBEdit1"), 136, 8, 241, source, QStringLiteral("Наименование"));
    DBNavigator1 = placeNavigator(this, QStringLiteral("DBNavigator1"), 80, 40, source);
}
