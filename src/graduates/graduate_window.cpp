/*
 * Builds the graduate card: a group of fields bound to the graduates source, then five detail
 * groups, each with a grid and navigator on a source of its own, and a last navigator for the
 * graduates. The detail groups are described in a local table and made by one loop, which stores
 * the new widgets in the window's members. The constructor only attaches sources; it does not
 * itself tie the detail rows to the current graduate.
 */
#include "graduates/graduate_window.h"

#include "kit/module_source.h"

using namespace Qt::StringLiterals;

TForm11 *Form11 = nullptr;

namespace {

QGroupBox *placeGroup(QWidget *parent, const QString &name, const QString &title, const QRect &geometry)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    return box;
}

} // namespace

TForm11::TForm11(QWidget *parent) : VypWindow(u"Данные выпускника"_s, QSize(696, 726), parent)
{
    setObjectName(u"Form11"_s);
    setFirstPosition(QPoint(189, 1));
    db::DataSource *graduates = moduleSource(&TDataModule1::DataSourcevbip);

    GroupBox1 = placeGroup(this, u"GroupBox1"_s, u"Личные данные"_s, QRect(8, 8, 673, 97));
    Label1 = placeLabel(GroupBox1, u"Label1"_s, u"Фамилия"_s, 8, 24);
    Label2 = placeLabel(GroupBox1, u"Label2"_s, u"Имя"_s, 8, 56);
    Label3 = placeLabel(GroupBox1, u"Label3"_s, u"Отчество"_s, 200, 24);
    Label4 = placeLabel(GroupBox1, u"Label4"_s, u"Средний балл"_s, 200, 56);
    Label5 = placeLabel(GroupBox1, u"Label5"_s, u"Специальность"_s, 432, 24);
    Label6 = placeLabel(GroupBox1, u"Label6"_s, u"Дата выпуска"_s, 432, 56);
    DBEdit1 = placeEdit(GroupBox1, u"DBEdit1"_s, 64, 24, 121, graduates, u"Фамилия"_s);
    DBEdit2 = placeEdit(GroupBox1, u"DBEdit2"_s, 64, 56, 121, graduates, u"Имя"_s);
    DBEdit3 = placeEdit(GroupBox1, u"DBEdit3"_s, 280, 24, 121, graduates, u"Отчество"_s);
    DBEdit4 = placeEdit(GroupBox1, u"DBEdit4"_s, 280, 56, 121, graduates, u"Среднийбалл"_s);
    DBLookupComboBox1 = placeLookup(GroupBox1, u"DBLookupComboBox1"_s, 520, 24, 145, graduates,
                                    u"Специальность"_s, moduleSource(&TDataModule1::DataSourcespec),
                                    u"Код"_s, u"Наименование"_s);
    DBEdit5 = placeEdit(GroupBox1, u"DBEdit5"_s, 520, 56, 145, graduates, u"Годвыпуска"_s);

    // The widget fields are references to the window's own pointers, so assigning through a row
    // sets the member itself, even from a const row: constness does not pass through a reference.
    // The source is a pointer to a member of TDataModule1, resolved by moduleSource().
    struct Detail {
        QGroupBox *&box;
        DBGrid *&grid;
        DBNavigator *&nav;
        const char *boxName;
        const char *gridName;
        const char *navName;
        QString title;
        int top;
        int height;
        db::DataSource TDataModule1::*source;
    };
    // The boxes are 7 pixels apart: the first ends at 112 + 97 = 209 and the next starts at 216;
    // the last ends at 552 + 105 = 657, above the navigator at 664. A changed height means moving
    // the later rows too.
    const Detail details[] = {
        {GroupBox2, DBGrid1, DBNavigator2, "GroupBox2", "DBGrid1", "DBNavigator2",
         u"Владение иностраными языками"_s, 112, 97, &TDataModule1::DataSourcevlad},
        {GroupBox3, DBGrid2, DBNavigator3, "GroupBox3", "DBGrid2", "DBNavigator3", u"Наличие сертификата"_s,
         216, 105, &TDataModule1::DataSourcenalsert},
        {GroupBox4, DBGrid3, DBNavigator4, "GroupBox4", "DBGrid3", "DBNavigator4",
         u"Владение офисными технлогиями"_s, 328, 105, &TDataModule1::DataSourceofistex},
        {GroupBox5, DBGrid4, DBNavigator5, "GroupBox5", "DBGrid4", "DBNavigator5", u"Прохождение практики"_s,
         440, 105, &TDataModule1::DataSourcerezpr},
        {GroupBox6, DBGrid5, DBNavigator6, "GroupBox6", "DBGrid5", "DBNavigator6", u"Участие в олипиаде"_s,
         552, 105, &TDataModule1::DataSourceycholimp},
    };
    for (const Detail &d : details) {
        // The box must come first: the grid and navigator take it as their parent.
        d.box = placeGroup(this, QString::fromLatin1(d.boxName), d.title, QRect(8, d.top, 673, d.height));
        // The grid fills the box but for its border: 73 high in the first, 81 in the others.
        d.grid = placeGrid(d.box, QString::fromLatin1(d.gridName), QRect(8, 16, 369, d.height - 24), moduleSource(d.source));
        d.nav = placeNavigator(d.box, QString::fromLatin1(d.navName), 400, 16, moduleSource(d.source));
    }
    DBNavigator1 = placeNavigator(this, u"DBNavigator1"_s, 224, 664, graduates);

    // Must follow the loop, since the grid pointers have no value until it assigns them. DBEdit5
    // comes before the specialty list, although it sits below it.
    chainTabOrder({DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5, DBLookupComboBox1, DBGrid1, DBGrid2, DBGrid3,
                   DBGrid4, DBGrid5});
}
