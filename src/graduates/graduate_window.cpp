#include "graduates/graduate_window.h"

#include "data/datamodule.h"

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

TForm11::TForm11(QWidget *parent) : VypWindow(QStringLiteral("Данные выпускника"), QSize(696, 726), parent)
{
    setObjectName(QStringLiteral("Form11"));
    setFirstPosition(QPoint(189, 1));
    TDataModule1 *dm = DataModule1;
    auto source = [dm](db::DataSource TDataModule1::*member) { return dm ? &(dm->*member) : nullptr; };
    db::DataSource *graduates = source(&TDataModule1::DataSourcevbip);

    GroupBox1 = placeGroup(this, QStringLiteral("GroupBox1"), QStringLiteral("Личные данные"), QRect(8, 8, 673, 97));
    Label1 = placeLabel(GroupBox1, QStringLiteral("Label1"), QStringLiteral("Фамилия"), 8, 24);
    Label2 = placeLabel(GroupBox1, QStringLiteral("Label2"), QStringLiteral("Имя"), 8, 56);
    Label3 = placeLabel(GroupBox1, QStringLiteral("Label3"), QStringLiteral("Отчество"), 200, 24);
    Label4 = placeLabel(GroupBox1, QStringLiteral("Label4"), QStringLiteral("Средний балл"), 200, 56);
    Label5 = placeLabel(GroupBox1, QStringLiteral("Label5"), QStringLiteral("Специальность"), 432, 24);
    Label6 = placeLabel(GroupBox1, QStringLiteral("Label6"), QStringLiteral("Дата выпуска"), 432, 56);
    DBEdit1 = placeEdit(GroupBox1, QStringLiteral("DBEdit1"), 64, 24, 121, graduates, QStringLiteral("Фамилия"));
    DBEdit2 = placeEdit(GroupBox1, QStringLiteral("DBEdit2"), 64, 56, 121, graduates, QStringLiteral("Имя"));
    DBEdit3 = placeEdit(GroupBox1, QStringLiteral("DBEdit3"), 280, 24, 121, graduates, QStringLiteral("Отчество"));
    DBEdit4 = placeEdit(GroupBox1, QStringLiteral("DBEdit4"), 280, 56, 121, graduates, QStringLiteral("Среднийбалл"));
    DBLookupComboBox1 = placeLookup(GroupBox1, QStringLiteral("DBLookupComboBox1"), 520, 24, 145, graduates,
                                    QStringLiteral("Специальность"), source(&TDataModule1::DataSourcespec),
                                    QStringLiteral("Код"), QStringLiteral("Наименование"));
    DBEdit5 = placeEdit(GroupBox1, QStringLiteral("DBEdit5"), 520, 56, 145, graduates, QStringLiteral("Годвыпуска"));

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
    const Detail details[] = {
        {GroupBox2, DBGrid1, DBNavigator2, "GroupBox2", "DBGrid1", "DBNavigator2",
         QStringLiteral("Владение иностраными языками"), 112, 97, &TDataModule1::DataSourcevlad},
        {GroupBox3, DBGrid2, DBNavigator3, "GroupBox3", "DBGrid2", "DBNavigator3", QStringLiteral("Наличие сертификата"),
         216, 105, &TDataModule1::DataSourcenalsert},
        {GroupBox4, DBGrid3, DBNavigator4, "GroupBox4", "DBGrid3", "DBNavigator4",
         QStringLiteral("Владение офисными технлогиями"), 328, 105, &TDataModule1::DataSourceofistex},
        {GroupBox5, DBGrid4, DBNavigator5, "GroupBox5", "DBGrid4", "DBNavigator5", QStringLiteral("Прохождение практики"),
         440, 105, &TDataModule1::DataSourcerezpr},
        {GroupBox6, DBGrid5, DBNavigator6, "GroupBox6", "DBGrid5", "DBNavigator6", QStringLiteral("Участие в олипиаде"),
         552, 105, &TDataModule1::DataSourceycholimp},
    };
    for (const Detail &d : details) {
        d.box = placeGroup(this, QString::fromLatin1(d.boxName), d.title, QRect(8, d.top, 673, d.height));
        // The grid fills the box but for its border: 73 high in the first, 81 in the others.
        d.grid = placeGrid(d.box, QString::fromLatin1(d.gridName), QRect(8, 16, 369, d.height - 24), source(d.source));
        d.nav = placeNavigator(d.box, QString::fromLatin1(d.navName), 400, 16, source(d.source));
    }
    DBNavigator1 = placeNavigator(this, QStringLiteral("DBNavigator1"), 224, 664, graduates);

    chainTabOrder({DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5, DBLookupComboBox1, DBGrid1, DBGrid2, DBGrid3,
                   DBGrid4, DBGrid5});
}
