/*
 * Reads the tracked tables of a store into nested maps of text and carries those maps to and from
 * JSON files. The list of table specs drives the reading: it gives the columns to select and the
 * names under which they are kept. Values pass through valueText on the way in, so later
 * comparisons are between plain strings, whatever type the driver returned.
 */
#include "soak_tables.h"

#include "db/store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace soak {

const QList<TableSpec> &trackedTables()
{
    // The initialisers are positional, so an empty {} holds the place of a master, token or lookup
    // field the table lacks. Table and column names go into the SELECT of readStore as they stand,
    // odd spellings included, and must match the store.
    static const QList<TableSpec> specs = {
        {u"Выпускник"_s, u"ADOTablevbip"_s, {u"Фамилия"_s, u"Имя"_s, u"Отчество"_s}, {}, u"Фамилия"_s, {}, {}},
        {u"Город"_s, u"ADOTablegor"_s, {u"Наименование"_s}, {}, u"Наименование"_s, {}, {}},
        {u"Язык"_s, u"ADOTableezbik"_s, {u"Наименование"_s}, {}, u"Наименование"_s, {}, {}},
        {u"Владениеязыком"_s, u"ADOTablevlad"_s, {u"Выпскник"_s, u"Язык"_s}, u"Выпскник"_s, {}, u"Язык"_s,
         u"ADOTableezbik"_s},
        {u"Налсертификат"_s, u"ADOTablenalsert"_s, {u"Выпускник"_s, u"Наличиесертификата"_s}, u"Выпускник"_s, {},
         u"Наличиесертификата"_s, u"ADOTablesertf"_s},
        {u"Офисныетехнлогии"_s, u"ADOTableofistex"_s, {u"Выпускник"_s, u"Технология"_s}, u"Выпускник"_s, {},
         u"Технология"_s, u"ADOTabletex"_s},
        {u"Резульатапрактики"_s, u"ADOTablerezpr"_s, {u"Выпускник"_s, u"Место"_s, u"Прошел"_s}, u"Выпускник"_s, {},
         u"Место"_s, u"ADOTablemespr"_s},
        {u"Участиеволимп"_s, u"ADOTableycholimp"_s, {u"Выпускник"_s, u"Олимпиада"_s, u"Результат"_s},
         u"Выпускник"_s, u"Результат"_s, u"Олимпиада"_s, u"ADOTableolimp"_s},
    };
    return specs;
}

const TableSpec *tableSpec(const QString &table)
{
    // The list is static and const, so the returned pointer stays valid; an unknown table gives
    // null.
    for (const TableSpec &spec : trackedTables())
        if (spec.table == table)
            return &spec;
    return nullptr;
}

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return kNullText;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? u"1"_s : u"0"_s;
    case QMetaType::Double:
    case QMetaType::Float: {
        // A whole number loses its fraction, so 3.0 reads "3" just as an integer 3 does. Others
        // keep 15 significant digits, which hides binary rounding: 0.1 + 0.2 gives "0.3".
        const double d = value.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    default:
        return value.toString();
    }
}

Rows readStore(const QString &locator)
{
    auto store = db::makeStore(locator);
    store->open();
    Rows rows;
    for (const TableSpec &spec : trackedTables()) {
        QStringList columns{u"\"Код\""_s};
        for (const QString &f : spec.fields)
            columns << u"\"%1\""_s.arg(f);
        auto stmt = store->prepare(u"SELECT %1 FROM \"%2\""_s.arg(columns.join(u", "_s), spec.table));
        stmt->execute();
        // Indexing makes the entry before any row is read, so an empty table is present in the
        // result, not absent.
        TableRows &table = rows[spec.table];
        while (stmt->next()) {
            RowFields fields;
            // Column 0 is the key, so field i sits at i + 1.
            for (int i = 0; i < spec.fields.size(); ++i)
                fields.insert(spec.fields[i], valueText(stmt->value(i + 1)));
            table.insert(stmt->value(0).toLongLong(), fields);
        }
    }
    store->close();
    return rows;
}

QJsonObject rowsToJson(const Rows &rows)
{
    QJsonObject out;
    for (auto t = rows.begin(); t != rows.end(); ++t) {
        QJsonObject table;
        for (auto r = t->begin(); r != t->end(); ++r) {
            QJsonObject fields;
            for (auto f = r->begin(); f != r->end(); ++f)
                fields.insert(f.key(), f.value());
            table.insert(QString::number(r.key()), fields);
        }
        out.insert(t.key(), table);
    }
    return out;
}

// Undoes rowsToJson: JSON member names are strings, so key 7 was written as "7" and is parsed back
// here. A table without rows survives the trip as an empty object.
Rows rowsFromJson(const QJsonObject &json)
{
    Rows rows;
    for (auto t = json.begin(); t != json.end(); ++t) {
        TableRows &table = rows[t.key()];
        const QJsonObject tableJson = t.value().toObject();
        for (auto r = tableJson.begin(); r != tableJson.end(); ++r) {
            RowFields fields;
            const QJsonObject fieldsJson = r.value().toObject();
            for (auto f = fieldsJson.begin(); f != fieldsJson.end(); ++f)
                fields.insert(f.key(), f.value().toString());
            table.insert(r.key().toLongLong(), fields);
        }
    }
    return rows;
}

bool writeRowsFile(const QString &path, const Rows &rows)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile puts the data in place only on commit, so a failed write leaves an earlier file
    // intact; commit also reports a write error from this line.
    file.write(QJsonDocument(rowsToJson(rows)).toJson(QJsonDocument::Compact));
    return file.commit();
}

Rows readRowsFile(const QString &path, bool *ok)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    const QJsonDocument doc = opened ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    // False for a file that can't be opened, bad JSON or a top-level array. The rows are empty
    // then, so only this flag tells a failure from an empty dump.
    if (ok)
        *ok = doc.isObject();
    return rowsFromJson(doc.object());
}

} // namespace soak
