#include "directories/practice_place_editor.h"

#include "data/datamodule.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent) : VypWindow(QStringLiteral("Место прохождения практики"), QSize(412, 182), parent)
{
    setObjectName(QStringLiteral("Form5"));
    db::DataSource *source = (DataModule1 ? &DataModule1->DataSourcemespr : nullptr);
    Label1 = placeLabel(this, QStringLiteral("Label1"), QStringLiteral("Название предприятия"), 8, 8);
    Label2 = placeLabel(this, QStringLiteral("Label2"), QStringLiteral("Город"), 8, 40);
    Label3 = placeLabel(this, QStringLiteral("Label3"), QStringLiteral("Адрес"), 8, 72);
    DBEdit2 = placeEdit(this, QStringLiteral("DBEdit2"), 136, 8, 257, source, QStringLiteral("Наименованиепр"));
    DBLookupComboBox2 = placeLookup(this, QStringLiteral("DBLookupComboBox2"), 136, 40, 257, source,
                                    QStringLiteral("Город"), (DataModule1 ? &DataModule1->DataSourcegor : nullptr), QStringLiteral("Код"),
                                    QStringLiteral("Наименование"));
    DBEdit1 = placeEdit(this, QStringLiteral("DBEdit1"), 136, 72, 257, source, QStringLiteral("Адрес"));
    DBNavigator1 = placeNavigator(this, QStringLiteral("DBNavigator1"), 80, 112, source);
    chainTabOrder({DBEdit1, DBLookupComboBox2, DBEdit2});
}
