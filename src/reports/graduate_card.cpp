#include "reports/graduate_card.h"

#include "controls/field_link.h"
#include "kit/module_source.h"
#include "prompts/user_action.h"
#include "reports/graduate_card_report.h"

using namespace Qt::StringLiterals;

TForm17 *Form17 = nullptr;

TForm17::TForm17(QWidget *parent) : VypWindow(u"Карточка выпускника"_s, QSize(266, 73), parent)
{
    setObjectName(u"Form17"_s);
    // One line per graduate of the graduate dataset, sorted by name and
    // graduation date; the card is built for the graduate chosen.
    DBLookupComboBox1 = new GraduatePicker(this);
    DBLookupComboBox1->setObjectName(u"DBLookupComboBox1"_s);
    DBLookupComboBox1->setGeometry(8, 8, 145, 21);
    DBLookupComboBox1->setListSource(moduleSource(&TDataModule1::DataSourcevbip));
    Button1 = new QPushButton(u"Сформировать"_s, this);
    Button1->setObjectName(u"Button1"_s);
    Button1->setGeometry(160, 8, 89, 25);
    connect(Button1, &QPushButton::clicked, this, reporting([this] { Button1Click(); }));
    setTabOrder(DBLookupComboBox1, Button1);
}

void TForm17::Button1Click()
{
    if (DataModule1)
        runReporting([this] { reports::buildGraduateCard(*DataModule1, DBLookupComboBox1->keyValue()); });
}
