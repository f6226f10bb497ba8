#include "directories/olympiad_editor.h"

#include "data/datamodule.h"

TForm7 *Form7 = nullptr;

TForm7::TForm7(QWidget *parent) : VypWindow(QStringLiteral("Данные о олимпиаде"), QSize(403, 232), parent)
{
    setObjectName(QStringLiteral("Form7"));
    db::DataSource *source = (DataModule1 ? &DataModule1->DataSourceolimp : nullptr);
    Label1 = placeLabel(this, QStringLiteral("Label1"), QStringLiteral("Название олимпиады"), 8, 8);
    Label2 = placeLabel(this, QStringLiteral("Label2"), QStringLiteral("Город"), 8, 40);
    Label3 = placeLabel(this, QStringLiteral("Label3"), QStringLiteral("Внутреннея"), 8, 72);
    Label4 = new QLabel(QStringLiteral("Учебное заведение в котором проходила олимпиада"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label4->setGeometry(8, 96, 113, 41);
    DBEdit2 = placeEdit(this, QStringLiteral("DBEdit2"), 128, 8, 257, source, QStringLiteral("Наименование"));
    DBLookupComboBox2 = placeLookup(this, QStringLiteral("DBLookupComboBox2"), 128, 40, 257, source,
                                    QStringLiteral("Город"), (DataModule1 ? &DataModule1->DataSourcegor : nullptr), QStringLiteral("Код"),
                                    QStringLiteral("Наименование"));
    DBCheckBox1 = new DBCheckBox(this);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->setGeometry(128, 72, 97, 17);
    DBCheckBox1->setValueChecked(QStringLiteral("True"));
    DBCheckBox1->setValueUnchecked(QStringLiteral("False"));
    DBCheckBox1->setDataField(QStringLiteral("Внутриколеджа"));
    DBCheckBox1->setDataSource(source);
    DBLookupComboBox1 = placeLookup(this, QStringLiteral("DBLookupComboBox1"), 128, 96, 257, source,
                                    QStringLiteral("Учебноезаведение"), (DataModule1 ? &DataModule1->DataSourceychzav : nullptr),
                                    QStringLiteral("Код"), QStringLiteral("Наименование"));
    DBNavigator1 = placeNavigator(this, QStringLiteral("DBNavigator1"), 72, 152, source);
    chainTabOrder({DBLookupComboBox2, DBEdit2, DBCheckBox1, DBLookupComboBox1});
}
