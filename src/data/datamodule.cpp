/*
 * Sets up the program's connection, tables, queries and data sources, and opens them at start-up.
 * The constructor runs declareFields(), which describes fields, lookups, master links and SQL, and
 * then load(), which opens the datasets and passes database errors to the report callback as text.
 * datasetsInLoadOrder() gives the one list used for opening, for reopening and, backwards, for
 * closing. With a server store, a later successful connection runs openClosed() through the
 * reopened handler, and retryServer() is the way to ask for one.
 */
#include "data/datamodule.h"

using namespace Qt::StringLiterals;

using db::FieldType;

// Points to the module built last. The constructor sets it before any dataset opens, and the
// destructor clears it.
TDataModule1 *DataModule1 = nullptr;

const QString TDataModule1::Query1Text = u"select * from Выпускник where Фамилия=?"_s;
const QString TDataModule1::Query1Param = u"fgtrgfgsadsda;sad"_s;
// Joins each graduate to the practice results that carry its key. A graduate without a result of 2
// or more gives no row, and one with several gives several.
const QString TDataModule1::Query2Text = 
    u"select * from Выпускник, Резульатапрактики where ((Выпускник.Код=Резульатапрактики.Выпускник) and (Прошел >=2))"_s;
// The alias Expr1000 must stay equal to the field name that declareFields() adds to ADOQuery3.
const QString TDataModule1::Query3Text =
    u"select avg(Среднийбалл) as \"Expr1000\" from Выпускник  where (Специальность =230103)"_s;

namespace {

// A message as a sentence that another can follow.
QString sentence(const QString &message)
{
    // Trimming first keeps a trailing blank from hiding the closing mark. "No answer" becomes "No
    // answer.", while "Retry?" stays as it is.
    const QString text = message.trimmed();
    if (text.endsWith(u'.') || text.endsWith(u'?') || text.endsWith(u'!'))
        return text;
    return text + u'.';
}

// Returns the field it was given, so that it can wrap an addField() or addLookupField() call.
db::Field *hidden(db::Field *f)
{
    f->setVisible(false);
    return f;
}

// Adds an auto-increment key that is read-only and hidden. A caller that wants it shown turns it
// visible again on the returned field, as the graduates' table does.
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

// Decides from the text alone whether the store is a server or a file, then leaves all the work to
// the other constructor.
TDataModule1::TDataModule1(ErrorSink report, const QString &storePath, QObject *parent)
    : TDataModule1(std::move(report),
                   db::isServerLocator(storePath) ? db::StoreTarget::server(storePath) : db::StoreTarget::file(storePath),
                   parent)
{
}

// The tables and queries take the address of ADOConnection1 and the data sources take those of
// their datasets, so the connection has to outlive the datasets, and they the sources' use of
// them.
TDataModule1::TDataModule1(ErrorSink report, const db::StoreTarget &store, QObject *parent)
    : QObject(parent),
      ADOConnection1(u"ADOConnection1"_s, store),
      ADOTablevlad(u"ADOTablevlad"_s, &ADOConnection1, u"Владениеязыком"_s),
      ADOTablevbip(u"ADOTablevbip"_s, &ADOConnection1, u"Выпускник"_s),
      ADOTablegor(u"ADOTablegor"_s, &ADOConnection1, u"Город"_s),
      ADOTablemespr(u"ADOTablemespr"_s, &ADOConnection1, u"Местопрактики"_s),
      ADOTablenalsert(u"ADOTablenalsert"_s, &ADOConnection1, u"Налсертификат"_s),
      ADOTableolimp(u"ADOTableolimp"_s, &ADOConnection1, u"Олимпиада"_s),
      ADOTableofistex(u"ADOTableofistex"_s, &ADOConnection1, u"Офисныетехнлогии"_s),
      ADOTablerezpr(u"ADOTablerezpr"_s, &ADOConnection1, u"Резульатапрактики"_s),
      ADOTablesertf(u"ADOTablesertf"_s, &ADOConnection1, u"Сертификат"_s),
      ADOTablespec(u"ADOTablespec"_s, &ADOConnection1, u"Специальность"_s),
      ADOTabletex(u"ADOTabletex"_s, &ADOConnection1, u"технология"_s),
      ADOTableycholimp(u"ADOTableycholimp"_s, &ADOConnection1, u"Участиеволимп"_s),
      ADOTableychzav(u"ADOTableychzav"_s, &ADOConnection1, u"Учебноезаведение"_s),
      ADOTableezbik(u"ADOTableezbik"_s, &ADOConnection1, u"Язык"_s),
      ADOTablepr(u"ADOTablepr"_s, &ADOConnection1, u"Предприятие"_s),
      ADOTable1(u"ADOTable1"_s, &ADOConnection1, u"Рез"_s),
      ADOQuery1(u"ADOQuery1"_s, &ADOConnection1),
      ADOQuery2(u"ADOQuery2"_s, &ADOConnection1),
      ADOQuery3(u"ADOQuery3"_s, &ADOConnection1),
      DataSourcevlad(u"DataSourcevlad"_s, &ADOTablevlad),
      DataSourcevbip(u"DataSourcevbip"_s, &ADOTablevbip),
      DataSourcegor(u"DataSourcegor"_s, &ADOTablegor),
      DataSourcemespr(u"DataSourcemespr"_s, &ADOTablemespr),
      DataSourcenalsert(u"DataSourcenalsert"_s, &ADOTablenalsert),
      DataSourceolimp(u"DataSourceolimp"_s, &ADOTableolimp),
      DataSourceofistex(u"DataSourceofistex"_s, &ADOTableofistex),
      DataSourcerezpr(u"DataSourcerezpr"_s, &ADOTablerezpr),
      DataSourcesertf(u"DataSourcesertf"_s, &ADOTablesertf),
      DataSourcespec(u"DataSourcespec"_s, &ADOTablespec),
      DataSourcetex(u"DataSourcetex"_s, &ADOTabletex),
      DataSourceycholimp(u"DataSourceycholimp"_s, &ADOTableycholimp),
      DataSourceychzav(u"DataSourceychzav"_s, &ADOTableychzav),
      DataSourceezbik(u"DataSourceezbik"_s, &ADOTableezbik),
      DataSourcepr(u"DataSourcepr"_s, &ADOTablepr),
      DataSource1(u"DataSource1"_s, &ADOTable1),
      DataSource2(u"DataSource2"_s, &ADOQuery1),
      DataSource3(u"DataSource3"_s, &ADOQuery2),
      DataSource4(u"DataSource4"_s, &ADOQuery3)
{
    // Stored before load(), which reports through m_report.
    m_report = std::move(report);
    DataModule1 = this;
    // Fields, master links and SQL must be in place before load() opens the datasets.
    declareFields();
    // The reopened handler is set only after this call, so a connection made at start-up goes
    // through load()'s own steps and not through openClosed().
    load();
    // A server that answers again opens everything; a file store's datasets
    // each open on their own.
    if (ADOConnection1.target().isServer())
        ADOConnection1.setReopenedHandler([this] { openClosed(); });
}

TDataModule1::~TDataModule1()
{
    // Pending edits are dropped, not posted.
    const auto datasets = datasetsInLoadOrder();
    // Datasets close in reverse load order, and all of them before the connection they use.
    for (auto it = datasets.rbegin(); it != datasets.rend(); ++it)
        (*it)->close();
    ADOConnection1.close();
    // A module built later may have taken over the pointer; it is then left alone.
    if (DataModule1 == this)
        DataModule1 = nullptr;
}

// The order matters to load(), which opens the first entry ahead of the connection's own step.
// Tables may come before those they look up or depend on: ADOTablevlad precedes both its master
// ADOTablevbip and its lookup ADOTableezbik.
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
    key(ADOTablevbip, u"Код"_s)->setVisible(true);
    ADOTablevbip.addField(u"Фамилия"_s, FieldType::Text, 50);
    ADOTablevbip.addField(u"Имя"_s, FieldType::Text, 50);
    ADOTablevbip.addField(u"Отчество"_s, FieldType::Text, 50);
    ADOTablevbip.addField(u"Специальность"_s, FieldType::Integer);
    ADOTablevbip.addField(u"Среднийбалл"_s, FieldType::Float);
    ADOTablevbip.addField(u"Годвыпуска"_s, FieldType::DateTime)->setEditMask(u"!99/99/00;1;_"_s);
    // Takes the code in Специальность, finds the ADOTablespec record whose Код equals it and
    // yields that record's Наименование.
    hidden(ADOTablevbip.addLookupField(u"TO"_s, 150, u"Специальность"_s, &ADOTablespec,
                                       u"Код"_s, u"Наименование"_s));

    // The five details of a graduate: a hidden key, the hidden graduate and
    // reference keys, and the looked-up name.
    struct Detail {
        db::Table *table;
        // The field that holds the graduate's Код. Its spelling differs between tables (Выпскник
        // in ADOTablevlad, Выпускник in the others), so it is given for each one.
        QString graduateField;
        // The field whose value is looked up as Код in the lookup table.
        QString refField;
        int size;
        QString label;
        db::Table *lookup;
        // The lookup table's field that supplies the name; it too is spelled differently in some
        // tables, as Наимеование in ADOTabletex.
        QString resultField;
    };
    const Detail details[] = {
        {&ADOTablevlad, u"Выпскник"_s, u"Язык"_s, 50, u"Язык"_s, &ADOTableezbik,
         u"Наименование"_s},
        {&ADOTablenalsert, u"Выпускник"_s, u"Наличиесертификата"_s, 50,
         u"Сертификат"_s, &ADOTablesertf, u"Наименование"_s},
        {&ADOTableofistex, u"Выпускник"_s, u"Технология"_s, 50, u"Технология"_s,
         &ADOTabletex, u"Наимеование"_s},
        {&ADOTablerezpr, u"Выпускник"_s, u"Место"_s, 50, u"Организация"_s,
         &ADOTablemespr, u"Наименованиепр"_s},
        {&ADOTableycholimp, u"Выпускник"_s, u"Олимпиада"_s, 15, u"Олимпиада"_s,
         &ADOTableolimp, u"Наименование"_s},
    };
    for (const Detail &d : details) {
        key(*d.table, u"Код"_s);
        hidden(d.table->addField(d.graduateField, FieldType::Integer));
        hidden(d.table->addField(d.refField, FieldType::Integer));
        // Every detail calls its looked-up name TOWN, whatever it holds, so code can reach it by
        // one field name; only the label tells them apart. In ADOTablevlad a Язык of 3 shows the
        // Наименование of the ADOTableezbik record with Код 3.
        db::Field *town = d.table->addLookupField(u"TOWN"_s, d.size, d.refField, d.lookup,
                                                  u"Код"_s, d.resultField);
        town->setDisplayLabel(d.label);
        // Ties the detail to the current graduate: its rows are those whose graduateField equals
        // the Код of the record in DataSourcevbip.
        d.table->setMaster(&DataSourcevbip, u"Код"_s, d.graduateField);
    }
    // Only the shown width is reduced; the field keeps its size of 50.
    ADOTablerezpr.fieldByName(u"TOWN"_s)->setDisplayWidth(25);
    // Names Прошел as its key field although that field is added only a few lines below, and turns
    // its code into a name from ADOTable1. It is hidden, while the code itself stays visible.
    db::Field *ww = ADOTablerezpr.addLookupField(u"ww"_s, 10, u"Прошел"_s, &ADOTable1,
                                                 u"Код"_s, u"Наименование"_s);
    ww->setDisplayLabel(u"Прошел практику"_s);
    ww->setVisible(false);
    labelled(ADOTablerezpr.addField(u"Прошел"_s, FieldType::Integer), u"Результат"_s);
    ADOTableycholimp.addField(u"Результат"_s, FieldType::Text, 50);

    // Surname and average-grade searches.
    key(ADOQuery1, u"Код"_s);
    ADOQuery1.addField(u"Фамилия"_s, FieldType::Text, 50);
    ADOQuery1.addField(u"Имя"_s, FieldType::Text, 50);
    ADOQuery1.addField(u"Отчество"_s, FieldType::Text, 50);
    labelled(ADOQuery1.addLookupField(u"TT"_s, 20, u"Специальность"_s, &ADOTablespec,
                                      u"Код"_s, u"Наименование"_s),
             u"Специальность"_s);
    // The code stays hidden because TT, which looks it up, already shows the specialty's name
    // under the same label.
    hidden(ADOQuery1.addField(u"Специальность"_s, FieldType::Integer));
    labelled(ADOQuery1.addField(u"Годвыпуска"_s, FieldType::DateTime), u"Дата выпуска"_s);
    labelled(ADOQuery1.addField(u"Среднийбалл"_s, FieldType::Float), u"Средний балл"_s);

    // Practice searches: graduates joined with their practice results.
    key(ADOQuery2, u"Выпускник.Код"_s);
    ADOQuery2.addField(u"Фамилия"_s, FieldType::Text, 50);
    ADOQuery2.addField(u"Имя"_s, FieldType::Text, 50);
    ADOQuery2.addField(u"Отчество"_s, FieldType::Text, 50);
    hidden(ADOQuery2.addField(u"Специальность"_s, FieldType::Integer));
    labelled(ADOQuery2.addField(u"Годвыпуска"_s, FieldType::DateTime), u"Дата выпуска"_s);
    labelled(ADOQuery2.addField(u"Среднийбалл"_s, FieldType::Float), u"Средний балл"_s);
    // Both joined tables have a Код column, so the two keys carry their table's name to stay
    // apart.
    key(ADOQuery2, u"Резульатапрактики.Код"_s);
    ADOQuery2.addField(u"Выпускник"_s, FieldType::Integer);
    hidden(ADOQuery2.addField(u"Место"_s, FieldType::Integer));
    hidden(ADOQuery2.addField(u"Прошел"_s, FieldType::Integer));

    // Average grade of a specialty.
    db::Field *avg = ADOQuery3.addField(u"Expr1000"_s, FieldType::Float);
    // An average is computed from many rows, so there is no single record an edit could go to.
    avg->setReadOnly(true);
    avg->setDisplayLabel(u"Средний балл"_s);

    ADOQuery1.setSql(Query1Text);
    // Fills the one ? of Query1Text, since load() opens this query along with the rest.
    ADOQuery1.setParam(0, Query1Param);
    ADOQuery2.setSql(Query2Text);
    // A row of the joined result is a practice result with its graduate:
    // new rows and deletions concern the practice result only.
    ADOQuery2.setUpdateTable(u"Резульатапрактики"_s);
    ADOQuery3.setSql(Query3Text);
}

// Opens everything at start-up without letting a db::DbError escape. A server that fails, or that
// lacks the program's tables, ends the method early; otherwise each dataset gets its own attempt,
// and a failure in one does not stop the next.
void TDataModule1::load()
{
    const ErrorSink &report = m_report;
    // Runs one opening and turns its database error into a report, so the steps after it still
    // run.
    auto step = [&report](const std::function<void()> &open) {
        try {
            open();
        } catch (const db::DbError &e) {
            if (report)
                report(e.message());
        }
    };
    const auto datasets = datasetsInLoadOrder();
    if (ADOConnection1.target().isServer()) {
        // A server is tried once for the whole start-up: when it cannot be
        // reached, that is the one report and every dataset stays closed.
        try {
            ADOConnection1.open();
        } catch (const db::ServerFullError &e) {
            // Nothing in the file or on the desk is wrong: the message says
            // what to do.
            if (report)
                report(e.message());
            // Needed on each early return as well, because the call at the end of the method is
            // not reached from here.
            ADOConnection1.clearFailure();
            return;
        } catch (const db::ConnectionFailedError &e) {
            // When the target itself has a recorded problem, the message stands alone. Otherwise
            // sentence() closes it with a mark so that the advice on checking the server can
            // follow.
            if (report && !ADOConnection1.target().problem.isEmpty())
                report(e.message());
            else if (report)
                report(sentence(e.message()) + u" Проверьте настройки в файле BD.connection, что сервер запущен и "
                                               u"доступен по сети и что база данных есть на сервере"_s);
            ADOConnection1.clearFailure();
            return;
        } catch (const db::DbError &e) {
            // Takes the database errors that the two handlers above do not, and so has to come
            // last.
            if (report)
                report(e.message());
            ADOConnection1.clearFailure();
            return;
        }
        // Stopping here gives one report about the missing tables instead of one from each
        // dataset.
        if (reportMissingTables())
            return;
    }
    // The first dataset opens the connection; the connection's own step
    // comes second and finds it open (or reports it again).
    step([&] { datasets.front()->open(); });
    step([&] { ADOConnection1.open(); });
    // Starts at 1 because the first dataset was opened above.
    for (size_t i = 1; i < datasets.size(); ++i)
        step([&, i] { datasets[i]->open(); });
    // A store locked by another program was tried once for the whole
    // start-up; a dataset opened later tries it again.
    ADOConnection1.clearFailure();
}

// Returns true only when load() should stop. The graduates' table stands for the whole set: if it
// exists, a lack of other tables is left to the datasets' own reports.
bool TDataModule1::reportMissingTables()
{
    QStringList tables;
    try {
        tables = ADOConnection1.store()->tableNames();
    } catch (const db::DbError &) {
        return false; // the datasets report what is wrong
    }
    if (tables.contains(u"Выпускник"_s))
        return false;
    if (m_report)
        m_report(u"В базе данных %1 нет таблиц программы. Создайте их командой «vypusknik-store create»"_s.arg(
            ADOConnection1.store()->displayName()));
    return true;
}

void TDataModule1::openClosed()
{
    // Datasets already open are skipped and keep their state. An error is reported for each
    // dataset that fails, and the loop goes on to the next.
    for (db::Dataset *ds : datasetsInLoadOrder()) {
        if (ds->isActive())
            continue;
        try {
            ds->open();
        } catch (const db::DbError &e) {
            if (m_report)
                m_report(e.message());
        }
    }
}

void TDataModule1::retryServer()
{
    // Tries again only for a server whose connection is closed and marked as failed; in any other
    // state the call does nothing, so it can be repeated freely.
    if (!ADOConnection1.target().isServer() || ADOConnection1.isOpen() || !ADOConnection1.hasFailed())
        return;
    try {
        // On success the handler set in the constructor runs openClosed(), so no dataset has to be
        // opened here.
        ADOConnection1.open(); // opens what is closed when it works
    } catch (const db::DbError &e) {
        if (m_report)
            m_report(e.message());
    }
}
