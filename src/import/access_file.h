#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// Reading an Access database file (Jet 3 or Jet 4, the .mdb of Access 97 to
// 2003) with libmdb: its tables, their columns and their rows as values of
// the right class. The file is opened read-only and never changed.
namespace accessdb {

// Any failure to read the file: the message names the file and the cause.
class AccessError : public std::runtime_error {
public:
    explicit AccessError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// libmdb takes the character set of the text it gives from MDBICONV when a
// file is opened, and the reader needs UTF-8. A program that opens Access
// files on a thread calls this once on its main thread before any other
// thread runs: changing the environment while another thread reads it
// (fontconfig does, on the window's thread) may crash. Opening a file then
// leaves the environment alone.
void setAccessTextToUtf8();

// The column types of a Jet database.
enum class ColumnType {
    YesNo,       // bool
    Byte,        // qint64, 0..255
    Integer,     // qint64, 16 bits
    LongInteger, // qint64, 32 bits (also an AutoNumber)
    Currency,    // double
    Single,      // double
    Double,      // double
    Decimal,     // double
    DateTime,    // QDate when the value has no time of day, else QDateTime
    Text,        // QString
    Memo,        // QString
    Binary,      // QByteArray
    OleObject,   // QByteArray
    ReplicationId, // QString "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    Other        // a type this reader does not know; read as NULL
};

// The type's name as Access shows it ("Long Integer", "Memo", ...).
QString typeName(ColumnType type);

struct Column {
    QString name;
    ColumnType type = ColumnType::Other;
    int size = 0; // characters of a Text column; 0 for other types
};

// Converts an Access date-time (days since 1899-12-30; the fraction is the
// time of day, also for days before that date) to a QDate when it has no
// time of day, else a QDateTime (local time, no zone: Access keeps none).
// A value that is no date Access can hold (NaN, infinite, before the year
// 100 or past 9999, as a damaged file may give) comes back as the double
// itself, for the import to refuse.
QVariant dateFromAccess(double value);

class File {
public:
    // Opens path read-only. Throws AccessError when it is missing,
    // unreadable, not an Access database or visibly damaged (truncated).
    explicit File(const QString &path);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    const QString &path() const { return m_path; }
    // "Jet 3" or "Jet 4" (Access 2007 and later files say so too).
    QString formatName() const;

    // The user tables in the order the file lists them.
    QStringList tableNames() const;
    // The columns of a table, in the table's order. Names are exact.
    std::vector<Column> columns(const QString &table) const;
    // The number of rows the table declares.
    qint64 rowCount(const QString &table) const;

    // Reads every row of table, calling row() with the values of the named
    // columns in the order given (NULL, and empty text, which libmdb does
    // not tell from NULL, as an invalid QVariant). Throws AccessError when a
    // table or column is not there, or when fewer rows can be read than the
    // table declares (a damaged file).
    void readRows(const QString &table, const QStringList &columnNames,
                  const std::function<void(const QVariantList &)> &row) const;

private:
    struct Handle;
    QString m_path;
    std::unique_ptr<Handle> m_handle;
};

} // namespace accessdb
