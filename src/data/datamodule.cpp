#include "data/datamodule.h"

using db::FieldType;

TDataModule1 *DataModule1 = nullptr;

const QString TDataModule1::Query1Text = QStringLiteral("select * from Выпускник where Фамилия=?");
const QString TDataModule1::Query1Param = QStringLiteral("fgtrgfgsadsda;sad");
const QString TDataModule1::Query2Text = QStringLiteral(
    "select * from Выпускник, Резульатапрактики where ((Выпускник.Код=Резульатапрактики.Выпускник) and (Прошел >=2))");
const QString TDataModule1::Query3Text =
    QStringLiteral("select avg(Среднийбалл) as \"Expr1000\" from Выпускник  where (Специальность =230103)");

namespace {

db::Field *hidden(db::Field *f)
{
    f->setVisible(false);
    return f;
}

db::Field *key(db::Dataset &ds, const QString &name)
{
    db::Field *f = ds.addField(name, FieldType::AutoInc);
    f->setReadOnly(true);
    f->setVisible(false);
    return f;
}

db::Field *labelled(db::Field *f, const QString &label)
{
    f->setDisplayLabel(label);
    return f;
}

} // namespace

TDataModule1::TDataModule1(ErrorSink report, const QString &storePath, QObject *parent)
    : QObject(parent),
      ADOConnection1(QStringLiteral("ADOConnection1"), storePath),
      ADOTablevlad(QStringLiteral("ADOTablevlad"), &ADOConnection1, QStringLiteral("Владениеязыком")),
      ADOTablevbip(QStringLiteral("ADOTablevbip"), &ADOConnection1, QStringLiteral("Выпускник")),
      ADOTablegor(QStringLiteral("ADOTablegor"), &ADOConnection1, QStringLiteral("Город")),
      ADOTablemespr(QStringLiteral("ADOTablemespr"), &ADOConnection1, QStringLiteral("Местопрактики")),
      ADOTablenalsert(QStringLiteral("ADOTablenalsert"), &ADOConnection1, QStringLiteral("Налсертификат")),
      ADOTableolimp(QStringLiteral("ADOTableolimp"), &ADOConnection1, QStringLiteral("Олимпиада")),
      ADOTableofistex(QStringLiteral("ADOTableofistex"), &ADOConnection1, QStringLiteral("Офисныетехнлогии")),
      ADOTablerezpr(QStringLiteral("ADOTablerezpr"), &ADOConnection1, QStringLiteral("Резульатапрактики")),
      ADOTablesertf(QStringLiteral("ADOTablesertf"), &ADOConnection1, QStringLiteral("Сертификат")),
      ADOTablespec(QStringLiteral("ADOTablespec"), &ADOConnection1, QStringLiteral("Специальность")),
      ADOTabletex(QStringLiteral("ADOTabletex"), &ADOConnection1, QStringLiteral("технология")),
      ADOTableycholimp(QStringLiteral("ADOTableycholimp"), &ADOConnection1, QStringLiteral("Участиеволимп")),
      ADOTableychzav(QStringLiteral("ADOTableychzav"), &ADOConnection1, QStringLiteral("Учебноезаведение")),
      ADOTableezbik(QStringLiteral("ADOTableezbik"), &ADOConnection1, QStringLiteral("Язык")),
      ADOTablepr(QStringLiteral("ADOTablepr"), &ADOConnection1, QStringLiteral("Предприятие")),
      ADOTable1(QStringLiteral("ADOTable1"), &ADOConnection1, QStringLiteral("Рез")),
      ADOQuery1(QStringLiteral("ADOQuery1"), &ADOConnection1),
      ADOQuery2(QStringLiteral("ADOQuery2"), &ADOConnection1),
      ADOQuery3(QStringLiteral("ADOQuery3"), &ADOConnection1),
      DataSourcevlad(QStringLiteral("DataSourcevlad"), &ADOTablevlad),
      DataSourcevbip(QStringLiteral("DataSourcevbip"), &ADOTablevbip),
      DataSourcegor(QStringLiteral("DataSourcegor"), &ADOTablegor),
      DataSourcemespr(QStringLiteral("DataSourcemespr"), &ADOTablemespr),
      DataSourcenalsert(QStringLiteral("DataSourcenalsert"), &ADOTablenalsert),
      DataSourceolimp(QStringLiteral("DataSourceolimp"), &ADOTableolimp),
      DataSourceofistex(QStringLiteral("DataSourceofistex"), &ADOTableofistex),
      DataSourcerezpr(QStringLiteral("DataSourcerezpr"), &ADOTablerezpr),
      DataSourcesertf(QStringLiteral("DataSourcesertf"), &ADOTablesertf),
      DataSourcespec(QStringLiteral("DataSourcespec"), &ADOTablespec),
      DataSourcetex(QStringLiteral("DataSourcetex"), &ADOTabletex),
      DataSourceycholimp(QStringLiteral("DataSourceycholimp"), &ADOTableycholimp),
      DataSourceychzav(QStringLiteral("DataSourceychzav"), &ADOTableychzav),
      DataSourceezbik(QStringLiteral("DataSourceezbik"), &ADOTableezbik),
      DataSourcepr(QStringLiteral("DataSourcepr"), &ADOTablepr),
      DataSource1(QStringLiteral("DataSource1"), &ADOTable1),
      DataSource2(QStringLiteral("DataSource2"), &ADOQuery1),
      DataSource3(QStringLiteral("DataSource3"), &ADOQuery2),
      DataSource4(QStringLiteral("DataSource4"), &ADOQuery3)
{
    DataModule1 = this;
    declareFields();
    load(report);
}

TDataModule1::~TDataModule1()
{
    // Pending edits are dropped, not posted.
    const auto datasets = datasetsInLoadOrder();
    for (auto it = datasets.rbegin(); it != datasets.rend(); ++it)
        (*it)->close();
    ADOConnection1.close();
    if (DataModule1 == this)
        DataModule1 = nullptr;
}

std::vector<db::Dataset *> TDataModule1::datasetsInLoadOrder()
{
    return {&ADOTablevlad,    &ADOTablevbip,   &ADOTablegor,     &ADOTablemespr,   &ADOTablenalsert,
            &ADOTableolimp,   &ADOTableofistex, &ADOTablerezpr,  &ADOTablesertf,   &ADOTablespec,
            &ADOTabletex,     &ADOTableycholimp, &ADOTableychzav, &ADOTableezbik,  &ADOTablepr,
            &ADOTable1,       &ADOQuery1,      &ADOQuery2,       &ADOQuery3};
}

void TDataModule1::declareFields()
{
    // Graduates.
    key(ADOTablevbip, QStringLiteral("Код"))->setVisible(true);
    ADOTablevbip.addField(QStringLiteral("Фамилия"), FieldType::Text, 50);
    ADOTablevbip.addField(QStringLiteral("Имя"), FieldType::Text, 50);
    ADOTablevbip.addField(QStringLiteral("Отчество"), FieldType::Text, 50);
    ADOTablevbip.addField(QStringLiteral("Специальность"), FieldType::Integer);
    ADOTablevbip.addField(QStringLiteral("Среднийбалл"), FieldType::Float);
    ADOTablevbip.addField(QStringLiteral("Годвыпуска"), FieldType::DateTime)->setEditMask(QStringLiteral("!99/99/00;1;_"));
    hidden(ADOTablevbip.addLookupField(QStringLiteral("TO"), 150, QStringLiteral("Специальность"), &ADOTablespec,
                                       QStringLiteral("Код"), QStringLiteral("Наименование")));

    // The five details of a graduate: a hidden key, the hidden graduate and
    // reference keys, and the looked-up name.
    struct Detail {
        db::Table *table;
        QString graduateField;
        QString refField;
        int size;
        QString label;
        db::Table *lookup;
        QString resultField;
    };
    const Detail details[] = {
        {&ADOTablevlad, QStringLiteral("Выпскник"), QStringLiteral("Язык"), 50, QStringLiteral("Язык"), &ADOTableezbik,
         QStringLiteral("Наименование")},
        {&ADOTablenalsert, QStringLiteral("Выпускник"), QStringLiteral("Наличиесертификата"), 50,
         QStringLiteral("Сертификат"), &ADOTablesertf, QStringLiteral("Наименование")},
        {&ADOTableofistex, QStringLiteral("Выпускник"), QStringLiteral("Технология"), 50, QStringLiteral("Технология"),
         &ADOTabletex, QStringLiteral("Наимеование")},
        {&ADOTablerezpr, QStringLiteral("Выпускник"), QStringLiteral("Место"), 50, QStringLiteral("Организация"),
         &ADOTablemespr, QStringLiteral("Наименованиепр")},
        {&ADOTableycholimp, QStringLiteral("Выпускник"), QStringLiteral("Олимпиада"), 15, QStringLiteral("Олимпиада"),
         &ADOTableolimp, QStringLiteral("Наименование")},
    };
    for (const Detail &d : details) {
        key(*d.table, QStringLiteral("Код"));
        hidden(d.table->addField(d.graduateField, FieldType::Integer));
        hidden(d.table->addField(d.refField, FieldType::Integer));
        db::Field *town = d.table->addLookupField(QStringLiteral("TOWN"), d.size, d.refField, d.lookup,
                                                  QStringLiteral("Код"), d.resultField);
        town->setDisplayLabel(d.label);
        d.table->setMaster(&DataSourcevbip, QStringLiteral("Код"), d.graduateField);
    }
    ADOTablerezpr.fieldByName(QStringLiteral("TOWN"))->setDisplayWidth(25);
    db::Field *ww = ADOTablerezpr.addLookupField(QStringLiteral("ww"), 10, QStringLiteral("Прошел"), &ADOTable1,
                                                 QStringLiteral("Код"), QStringLiteral("Наименование"));
    ww->setDisplayLabel(QStringLiteral("Прошел практику"));
    ww->setVisible(false);
    labelled(ADOTablerezpr.addField(QStringLiteral("Прошел"), FieldType::Integer), QStringLiteral("Результат"));
    ADOTableycholimp.addField(QStringLiteral("Результат"), FieldType::Text, 50);

    // Surname and average-grade searches.
    key(ADOQuery1, QStringLiteral("Код"));
    ADOQuery1.addField(QStringLiteral("Фамилия"), FieldType::Text, 50);
    ADOQuery1.addField(QStringLiteral("Имя"), FieldType::Text, 50);
    ADOQuery1.addField(QStringLiteral("Отчество"), FieldType::Text, 50);
    labelled(ADOQuery1.addLookupField(QStringLiteral("TT"), 20, QStringLiteral("Специальность"), &ADOTablespec,
                                      QStringLiteral("Код"), QStringLiteral("Наименование")),
             QStringLiteral("Специальность"));
    hidden(ADOQuery1.addField(QStringLiteral("Специальность"), FieldType::Integer));
    labelled(ADOQuery1.addField(QStringLiteral("Годвыпуска"), FieldType::DateTime), QStringLiteral("Дата выпуска"));
    labelled(ADOQuery1.addField(QStringLiteral("Среднийбалл"), FieldType::Float), QStringLiteral("Средний балл"));

    // Practice searches: graduates joined with their practice results.
    key(ADOQuery2, QStringLiteral("Выпускник.Код"));
    ADOQuery2.addField(QStringLiteral("Фамилия"), FieldType::Text, 50);
    ADOQuery2.addField(QStringLiteral("Имя"), FieldType::Text, 50);
    ADOQuery2.addField(QStringLiteral("Отчество"), FieldType::Text, 50);
    hidden(ADOQuery2.addField(QStringLiteral("Специальность"), FieldType::Integer));
    labelled(ADOQuery2.addField(QStringLiteral("Годвыпуска"), FieldType::DateTime), QStringLiteral("Дата выпуска"));
    labelled(ADOQuery2.addField(QStringLiteral("Среднийбалл"), FieldType::Float), QStringLiteral("Средний балл"));
    key(ADOQuery2, QStringLiteral("Резульатапрактики.Код"));
    ADOQuery2.addField(QStringLiteral("Выпускник"), FieldType::Integer);
    hidden(ADOQuery2.addField(QStringLiteral("Место"), FieldType::Integer));
    hidden(ADOQuery2.addField(QStringLiteral("Прошел"), FieldType::Integer));

    // Average grade of a specialty.
    db::Field *avg = ADOQuery3.addField(QStringLiteral("Expr1000"), FieldType::Float);
    avg->setReadOnly(true);
    avg->setDisplayLabel(QStringLiteral("Средний балл"));

    ADOQuery1.setSql(Query1Text);
    ADOQuery1.setParam(0, Query1Param);
    ADOQuery2.setSql(Query2Text);
    // A row of the joined result is a practice result with its graduate:
    // new rows and deletions concern the practice result only.
    ADOQuery2.setUpdateTable(QStringLiteral("Резульатапрактики"));
    ADOQuery3.setSql(Query3Text);
}

void TDataModule1::load(const ErrorSink &report)
{
    auto step = [&report](const std::function<void()> &open) {
        try {
            open();
        } catch (const db::DbError &e) {
            if (report)
                report(e.message());
        }
    };
    const auto datasets = datasetsInLoadOrder();
    // The first dataset opens the connection; the connection's own step
    // comes second and finds it open (or reports it again).
    step([&] { datasets.front()->open(); });
    step([&] { ADOConnection1.open(); });
    for (size_t i = 1; i < datasets.size(); ++i)
        step([&, i] { datasets[i]->open(); });
    // A store locked by another program was tried once for the whole
    // start-up; a dataset opened later tries it again.
    ADOConnection1.clearFailure();
}
