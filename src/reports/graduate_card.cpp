#include "reports/graduate_card.h"

#include "controls/field_link.h"
#include "kit/module_source.h"
#include "reports/graduate_card_report.h"

TForm17 *Form17 = nullptr;

TForm17::TForm17(QWidget *parent) : VypWindow(QStringLiteral("Карточка выпускника"), QSize(266, 73), parent)
{
    setObjectName(QStringLiteral("Form17"));
    // The list is the graduate dataset itself: one line per graduate, so
    // choosing a line also makes that graduate the current one.
    DBLookupComboBox1 = new DBLookupComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setGeometry(8, 8, 145, 21);
    DBLookupComboBox1->setKeyField(QStringLiteral("Код"));
    DBLookupComboBox1->setListField(QStringLiteral("Фамилия"));
    DBLookupComboBox1->setListSource(moduleSource(&TDataModule1::DataSourcevbip));
    Button1 = new QPushButton(QStringLiteral("Сформировать"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(160, 8, 89, 25);
    connect(Button1, &QPushButton::clicked, this, &TForm17::Button1Click);
    setTabOrder(DBLookupComboBox1, Button1);
}

void TForm17::Button1Click()
{
    if (DataModule1)
        runReporting([this] { reports::buildGraduateCard(*DataModule1, DBLookupComboBox1->text()); });
}
