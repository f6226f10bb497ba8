/*
 * Builds a record form over one main data source and two list sources: the edit, the check box and
 * the navigator act on the main record, while the lookups draw their choices from the city and
 * institution directories.
 */
#include "directories/olympiad_editor.h"

#include "kit/module_source.h"

using namespace Qt::StringLiterals;

TForm7 *Form7 = nullptr;

TForm7::TForm7(QWidget *parent) : VypWindow(u"Данные о олимпиаде"_s, QSize(403, 232), parent)
{
    setObjectName(u"Form7"_s);
    db::DataSource *source = moduleSource(&TDataModule1::DataSourceolimp);
    Label1 = placeLabel(this, u"Label1"_s, u"Название олимпиады"_s, 8, 8);
    Label2 = placeLabel(this, u"Label2"_s, u"Город"_s, 8, 40);
    Label3 = placeLabel(this, u"Label3"_s, u"Внутреннея"_s, 8, 72);
    // Built by hand because the long text needs word wrap inside a fixed rectangle; its right
    // edge, 8 + 113 = 121, stays left of the controls at 128.
    Label4 = new QLabel(u"Учебное заведение в котором проходила олимпиада"_s, this);
    Label4->setObjectName(u"Label4"_s);
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label4->setGeometry(8, 96, 113, 41);
    DBEdit2 = placeEdit(this, u"DBEdit2"_s, 128, 8, 257, source, u"Наименование"_s);
    // The record's "Город" is matched against "Код" in the city list, while the user sees
    // "Наименование".
    DBLookupComboBox2 = placeLookup(this, u"DBLookupComboBox2"_s, 128, 40, 257, source,
                                    u"Город"_s, moduleSource(&TDataModule1::DataSourcegor), u"Код"_s,
                                    u"Наименование"_s);
    DBCheckBox1 = new DBCheckBox(this);
    DBCheckBox1->setObjectName(u"DBCheckBox1"_s);
    DBCheckBox1->setGeometry(128, 72, 97, 17);
    // Both state values are set before the field and source are attached.
    DBCheckBox1->setValueChecked(u"True"_s);
    DBCheckBox1->setValueUnchecked(u"False"_s);
    DBCheckBox1->setDataField(u"Внутриколеджа"_s);
    DBCheckBox1->setDataSource(source);
    DBLookupComboBox1 = placeLookup(this, u"DBLookupComboBox1"_s, 128, 96, 257, source,
                                    u"Учебноезаведение"_s, moduleSource(&TDataModule1::DataSourceychzav),
                                    u"Код"_s, u"Наименование"_s);
    DBNavigator1 = placeNavigator(this, u"DBNavigator1"_s, 72, 152, source);
    chainTabOrder({DBLookupComboBox2, DBEdit2, DBCheckBox1, DBLookupComboBox1});
}
