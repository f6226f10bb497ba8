/*
 * Turns the result of an import into totals, a readable text and a CSV file. The totals are summed
 * from the table entries at each call, so they follow whatever the import has written there so
 * far. Both outputs walk the same entries: the text groups them by kind of message, while the CSV
 * keeps everything about a table together. CSV fields pass through inert() and then quoting before
 * a line is joined, and the finished bytes are written through QSaveFile.
 */
#include "import/import_report.h"

#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace accessdb {

qint64 ImportReport::rowsRead() const
{
    qint64 n = 0;
    for (const TableReport &t : tables)
        n += t.read;
    return n;
}

qint64 ImportReport::rowsStored() const
{
    qint64 n = 0;
    for (const TableReport &t : tables)
        n += t.stored;
    return n;
}

qint64 ImportReport::rowsSkipped() const
{
    qint64 n = 0;
    for (const TableReport &t : tables)
        n += t.skipped;
    return n;
}

QStringList ImportReport::tablesLeftOut() const
{
    QStringList names;
    for (const TableReport &t : tables) {
        if (!t.imported)
            names.append(t.table);
    }
    return names;
}

QString reportText(const ImportReport &report)
{
    // The name column grows to the longest table name, so that the numbers of all tables line up.
    qsizetype width = 5;
    for (const TableReport &t : report.tables)
        width = std::max(width, t.table.size());
    const auto countLine = [width](const QString &name, const QString &a, const QString &b, const QString &c) {
        // A negative field width aligns to the left and a positive one to the right: the count 42
        // gets seven spaces before it.
        return u"  %1  %2  %3  %4\n"_s.arg(name, -int(width)).arg(a, 9).arg(b, 9).arg(c, 9);
    };

    QString out = u"Из %1 в %2\n"_s.arg(report.source, report.target);
    out += countLine(u"Таблица"_s, u"прочитано"_s, u"сохранено"_s, u"пропущено"_s);
    for (const TableReport &t : report.tables) {
        if (t.imported)
            out += countLine(t.table, QString::number(t.read), QString::number(t.stored), QString::number(t.skipped));
        else
            out += countLine(t.table, u"-"_s, u"-"_s, u"-"_s);
    }
    out += countLine(u"Всего"_s, QString::number(report.rowsRead()), QString::number(report.rowsStored()),
                     QString::number(report.rowsSkipped()));

    for (const TableReport &t : report.tables) {
        if (!t.imported)
            out += u"Таблица «%1» не перенесена: %2\n"_s.arg(t.table, t.problem);
    }
    for (const TableReport &t : report.tables) {
        for (const RowNote &note : t.skippedRows)
            out += u"Пропущено: «%1» %2: %3\n"_s.arg(t.table, note.key, note.text);
        for (const RowNote &note : t.warnings)
            out += u"Изменено: «%1» %2: %3\n"_s.arg(t.table, note.key, note.text);
    }
    if (!report.extraTables.isEmpty())
        out += u"Таблицы файла, которые не читались: %1\n"_s.arg(report.extraTables.join(u", "_s));
    // Covers tables that were left out as well, since their unread columns may help to explain the
    // mismatch.
    for (const TableReport &t : report.tables) {
        if (!t.extraColumns.isEmpty())
            out += u"Столбцы таблицы «%1», которые не читались: %2\n"_s
                       .arg(t.table, t.extraColumns.join(u", "_s));
    }
    return out;
}

namespace {

// A cell a spreadsheet program would take for a formula (names come from
// the Access file as they are, "=HYPERLINK(…)" included) is kept as text:
// an apostrophe before it, as the spreadsheet programs themselves write it.
QString inert(const QString &value)
{
    static const QString kFormulaStarts = u"=+-@\t\r"_s;
    // The check for emptiness comes first because front() must not be called on an empty string. A
    // plain negative number is marked too: -5 becomes '-5.
    if (!value.isEmpty() && kFormulaStarts.contains(value.front()))
        return QLatin1Char('\'') + value;
    return value;
}

QString csvField(const QString &field)
{
    // The apostrophe is added before quoting, so it ends up inside the quotes: =A,1 becomes
    // "'=A,1".
    const QString value = inert(field);
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    // A quote within a quoted field is written twice, so a"b becomes "a""b". The outer quotes are
    // added afterwards, or they would be doubled as well.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void csvLine(QString &out, const QStringList &fields)
{
    QStringList quoted;
    for (const QString &f : fields)
        quoted.append(csvField(f));
    out += quoted.join(QLatin1Char(',')) + u"\r\n"_s;
}

} // namespace

QByteArray reportCsv(const ImportReport &report)
{
    // Every line has the seven fields of this heading, with empty ones where an event has nothing
    // to say; a new column must be added to each csvLine() call below.
    QString out;
    csvLine(out, {u"Таблица"_s, u"Событие"_s, u"Ключ"_s, u"Прочитано"_s,
                  u"Сохранено"_s, u"Пропущено"_s, u"Подробности"_s});
    for (const TableReport &t : report.tables) {
        if (!t.imported) {
            csvLine(out, {t.table, u"таблица не перенесена"_s, QString(), QString(), QString(), QString(), t.problem});
            // A table that was left out gets this single line; unlike the text report, the CSV
            // does not list its extra columns.
            continue;
        }
        csvLine(out, {t.table, u"таблица"_s, QString(), QString::number(t.read), QString::number(t.stored),
                      QString::number(t.skipped), QString()});
        for (const RowNote &note : t.skippedRows)
            csvLine(out, {t.table, u"строка пропущена"_s, note.key, QString(), QString(), QString(), note.text});
        for (const RowNote &note : t.warnings)
            csvLine(out, {t.table, u"предупреждение"_s, note.key, QString(), QString(), QString(), note.text});
        for (const QString &column : t.extraColumns)
            csvLine(out, {t.table, u"лишний столбец"_s, QString(), QString(), QString(), QString(), column});
    }
    for (const QString &table : report.extraTables)
        csvLine(out, {table, u"лишняя таблица"_s, QString(), QString(), QString(), QString(), QString()});
    // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding; without it Cyrillic text may be shown garbled.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

void writeReportCsv(const ImportReport &report, const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failure
    // leaves an earlier report at this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(u"%1: не удаётся записать: %2"_s.arg(path, file.errorString()).toStdString());
    // The result needs no check here: QSaveFile remembers a failed write, and commit() then
    // returns false.
    file.write(reportCsv(report));
    if (!file.commit())
        throw std::runtime_error(u"%1: не удаётся записать: %2"_s.arg(path, file.errorString()).toStdString());
}

} // namespace accessdb
