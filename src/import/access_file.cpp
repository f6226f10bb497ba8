#include "import/access_file.h"

#include "import/library_output.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QtEndian>

#include <mdbtools.h>

#include <charconv>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace accessdb {

struct File::Handle {
    MdbHandle *mdb = nullptr;
    std::vector<MdbCatalogEntry *> tables; // the user tables
    // libmdb prints to stdout on some damaged files and its warnings to
    // stderr: every call into it runs muted, so the report alone reaches the
    // tool's output, and what it said of pages it could not read refuses
    // the file.
    LibraryOutput output;

    // Throws when libmdb told of damage since the last look: what was read
    // (what) cannot be trusted whole.
    void refuseIfDamaged(const QString &path, const QString &what)
    {
        const QString said = output.takeWarnings();
        if (!said.isEmpty())
            throw AccessError(u"%1: файл повреждён: %2 (libmdb: %3)"_s.arg(path, what, QString(said).replace(u'\n', u"; "_s)));
    }
};

namespace {

// libmdb converts text to the character set named by MDBICONV (UTF-8 when it
// is unset); the reader needs UTF-8 whatever the environment says. Jet 4
// text is UCS-2; Jet 3 text is in the code page the file names, which
// MDB_JET3_CHARSET overrides for a file whose header names the wrong one.
// When the program set it for good (setAccessTextToUtf8()), nothing is
// changed here.
class Utf8Target {
public:
    Utf8Target() : m_had(qEnvironmentVariableIsSet("MDBICONV")), m_old(qgetenv("MDBICONV"))
    {
        m_changed = m_old != "UTF-8";
        if (m_changed)
            qputenv("MDBICONV", "UTF-8");
    }
    ~Utf8Target()
    {
        if (!m_changed)
            return;
        if (m_had)
            qputenv("MDBICONV", m_old);
        else
            qunsetenv("MDBICONV");
    }
    Utf8Target(const Utf8Target &) = delete;
    Utf8Target &operator=(const Utf8Target &) = delete;

private:
    bool m_had;
    QByteArray m_old;
    bool m_changed = false;
};

ColumnType typeOf(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL: return ColumnType::YesNo;
    case MDB_BYTE: return ColumnType::Byte;
    case MDB_INT: return ColumnType::Integer;
    case MDB_LONGINT: return ColumnType::LongInteger;
    case MDB_MONEY: return ColumnType::Currency;
    case MDB_FLOAT: return ColumnType::Single;
    case MDB_DOUBLE: return ColumnType::Double;
    case MDB_NUMERIC: return ColumnType::Decimal;
    case MDB_DATETIME: return ColumnType::DateTime;
    case MDB_TEXT: return ColumnType::Text;
    case MDB_MEMO: return ColumnType::Memo;
    case MDB_BINARY: return ColumnType::Binary;
    case MDB_OLE: return ColumnType::OleObject;
    case MDB_REPID: return ColumnType::ReplicationId;
    default: return ColumnType::Other;
    }
}

// Text bytes as stored (UCS-2, compressed UCS-2 or a code page) to a string,
// through libmdb's own conversion.
QString decodeText(MdbHandle *mdb, const char *bytes, int size)
{
    if (size <= 0)
        return QString(QLatin1String(""));
    // Worst case: every stored byte becomes three bytes of UTF-8.
    QByteArray out(3 * size + 16, '\0');
    const int written = mdb_unicode2ascii(mdb, bytes, size_t(size), out.data(), size_t(out.size() - 1));
    out.truncate(qMax(0, written));
    return QString::fromUtf8(out);
}

// The stored bytes of a Memo or OLE value, which may lie in the row itself
// or in a chain of long-value pages.
QByteArray readLongValue(MdbHandle *mdb, int start, int size, const QString &where)
{
    if (size < MDB_MEMO_OVERHEAD)
        return {};
    const quint32 header = quint32(mdb_get_int32(mdb->pg_buf, start));
    if (header & 0x80000000u) // in the row
        return QByteArray(reinterpret_cast<const char *>(mdb->pg_buf) + start + MDB_MEMO_OVERHEAD,
                          size - MDB_MEMO_OVERHEAD);
    qint32 pageRow = qint32(mdb_get_int32(mdb->pg_buf, start + 4));
    void *buf = nullptr;
    int rowStart = 0;
    size_t length = 0;
    if (header & 0x40000000u) { // one long-value page
        if (mdb_find_pg_row(mdb, pageRow, &buf, &rowStart, &length) != 0)
            throw AccessError(u"%1: длинное значение не читается; файл повреждён"_s.arg(where));
        return QByteArray(static_cast<const char *>(buf) + rowStart, qsizetype(length));
    }
    if ((header & 0xff000000u) != 0)
        throw AccessError(u"%1: длинное значение неизвестного вида; файл повреждён"_s.arg(where));
    const quint32 total = header; // a chain of pages
    QByteArray bytes;
    bytes.reserve(qsizetype(total));
    while (pageRow != 0) {
        if (mdb_find_pg_row(mdb, pageRow, &buf, &rowStart, &length) != 0 || length < 4)
            throw AccessError(u"%1: длинное значение не читается; файл повреждён"_s.arg(where));
        const char *row = static_cast<const char *>(buf) + rowStart;
        bytes.append(row + 4, qsizetype(length) - 4);
        if (quint32(bytes.size()) > total)
            throw AccessError(u"%1: длинное значение длиннее, чем в нём записано; файл повреждён"_s.arg(where));
        pageRow = qint32(mdb_get_int32(buf, rowStart));
    }
    if (quint32(bytes.size()) != total)
        throw AccessError(u"%1: длинное значение короче, чем в нём записано; файл повреждён"_s.arg(where));
    return bytes;
}

// The value of col in the row just fetched.
QVariant valueOf(MdbHandle *mdb, MdbColumn *col, const QString &where)
{
    const int start = col->cur_value_start;
    const int size = col->cur_value_len;
    const unsigned char *page = mdb->pg_buf;
    const ColumnType type = typeOf(col->col_type);
    // A Yes/No value lives in the row's null mask: libmdb leaves 0 here for
    // Yes and 1 for No.
    if (type == ColumnType::YesNo)
        return QVariant(size == 0);
    if (size == 0) // NULL, or empty text: libmdb tells them apart nowhere
        return QVariant();
    switch (type) {
    case ColumnType::Byte:
        return QVariant(qint64(page[start]));
    case ColumnType::Integer:
        return QVariant(qint64(qFromLittleEndian<qint16>(page + start)));
    case ColumnType::LongInteger:
        return QVariant(qint64(qFromLittleEndian<qint32>(page + start)));
    case ColumnType::Currency: // a 64-bit integer of ten-thousandths
        return QVariant(double(qFromLittleEndian<qint64>(page + start)) / 10000.0);
    case ColumnType::Single: {
        // The double nearest the decimal the Single stands for (0.15, not
        // 0.150000006).
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, qFromLittleEndian<float>(page + start)).ptr;
        return QVariant(QByteArray(digits, end - digits).toDouble());
    }
    case ColumnType::Double:
        return QVariant(qFromLittleEndian<double>(page + start));
    case ColumnType::Decimal: {
        char *text = mdb_numeric_to_string(mdb, start, col->col_scale, col->col_prec);
        bool ok = false;
        const double value = QByteArray(text).toDouble(&ok);
        g_free(text);
        return ok ? QVariant(value) : QVariant();
    }
    case ColumnType::DateTime:
        return dateFromAccess(qFromLittleEndian<double>(page + start));
    case ColumnType::Text:
        return QVariant(decodeText(mdb, reinterpret_cast<const char *>(page) + start, size));
    case ColumnType::Memo: {
        const QByteArray bytes = readLongValue(mdb, start, size, where);
        return QVariant(decodeText(mdb, bytes.constData(), int(bytes.size())));
    }
    case ColumnType::Binary:
        return QVariant(QByteArray(reinterpret_cast<const char *>(page) + start, size));
    case ColumnType::OleObject:
        return QVariant(readLongValue(mdb, start, size, where));
    case ColumnType::ReplicationId: {
        char *text = mdb_uuid_to_string(page, start);
        const QString id = QString::fromLatin1(text);
        g_free(text);
        return QVariant(id);
    }
    case ColumnType::YesNo:
    case ColumnType::Other:
        break;
    }
    return QVariant();
}

// A table definition read from the file, freed on scope exit.
class TableDef {
public:
    TableDef(MdbCatalogEntry *entry, const QString &name, const QString &path)
        : m_table(mdb_read_table(entry))
    {
        if (!m_table || !mdb_read_columns(m_table))
            throw AccessError(u"%1: таблица «%2» не читается; файл повреждён"_s.arg(path, name));
    }
    ~TableDef() { mdb_free_tabledef(m_table); }
    TableDef(const TableDef &) = delete;
    TableDef &operator=(const TableDef &) = delete;
    MdbTableDef *operator->() const { return m_table; }
    MdbTableDef *get() const { return m_table; }
    MdbColumn *column(unsigned i) const { return static_cast<MdbColumn *>(g_ptr_array_index(m_table->columns, i)); }

private:
    MdbTableDef *m_table;
};

} // namespace

void setAccessTextToUtf8()
{
    qputenv("MDBICONV", "UTF-8");
}

QString typeName(ColumnType type)
{
    switch (type) {
    case ColumnType::YesNo: return u"Логический"_s;
    case ColumnType::Byte: return u"Байт"_s;
    case ColumnType::Integer: return u"Целое"_s;
    case ColumnType::LongInteger: return u"Длинное целое"_s;
    case ColumnType::Currency: return u"Денежный"_s;
    case ColumnType::Single: return u"Одинарное с плавающей точкой"_s;
    case ColumnType::Double: return u"Двойное с плавающей точкой"_s;
    case ColumnType::Decimal: return u"Действительное"_s;
    case ColumnType::DateTime: return u"Дата/время"_s;
    case ColumnType::Text: return u"Текстовый"_s;
    case ColumnType::Memo: return u"Поле MEMO"_s;
    case ColumnType::Binary: return u"Двоичный"_s;
    case ColumnType::OleObject: return u"Поле объекта OLE"_s;
    case ColumnType::ReplicationId: return u"Код репликации"_s;
    case ColumnType::Other: break;
    }
    return u"неизвестный тип"_s;
}

QVariant dateFromAccess(double value)
{
    static const QDate epoch(1899, 12, 30);
    static const QDate first(100, 1, 1);
    static const QDate last(9999, 12, 31);
    // Checked before any conversion: a day number out of range does not fit
    // the integer it is converted to.
    if (!std::isfinite(value) || value <= double(epoch.daysTo(first)) - 1 || value >= double(epoch.daysTo(last)) + 1)
        return QVariant(value);
    double whole = 0;
    const double fraction = std::fabs(std::modf(value, &whole));
    qint64 seconds = std::llround(fraction * 86400.0);
    qint64 days = qint64(whole);
    if (seconds >= 86400) { // rounded up to the next midnight, which is
        seconds -= 86400;   // always the day after: the time of day runs
        days += 1;          // forward from midnight before day zero too
    }
    const QDate date = epoch.addDays(days);
    if (date < first || date > last)
        return QVariant(value);
    if (seconds == 0)
        return QVariant(date);
    return QVariant(QDateTime(date, QTime(0, 0).addSecs(int(seconds))));
}

namespace {

// Why a file libmdb opened cannot be read whole, or nothing: a size that is
// no whole number of pages, a list of tables that lost entries, a table
// whose definition lies past the end of the file. (A table whose pages do is
// refused when it is read.)
QString damageOf(MdbHandle *mdb, qint64 fileSize)
{
    const qint64 pageSize = mdb->fmt->pg_size;
    if (fileSize < 2 * pageSize || fileSize % pageSize != 0)
        return u"файл повреждён: его размер — не целое число страниц по %1 байт (файл обрезан?)"_s.arg(pageSize);
    const qint64 pages = fileSize / pageSize;
    // Every object of the file has a row in MSysObjects: a catalog with
    // fewer entries than that table declares rows lost some to damage.
    bool catalogWhole = mdb_read_catalog(mdb, MDB_ANY) != nullptr;
    if (catalogWhole) {
        MdbCatalogEntry *objects = mdb_get_catalogentry_by_name(mdb, "MSysObjects");
        MdbTableDef *def = objects ? mdb_read_table(objects) : nullptr;
        catalogWhole = def && def->num_rows == mdb->num_catalog;
        if (def)
            mdb_free_tabledef(def);
    }
    if (!catalogWhole)
        return u"список таблиц не читается; файл повреждён"_s;
    // Every user table's definition inside the file.
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (mdb_is_user_table(entry) && qint64(entry->table_pg) >= pages)
            return u"файл повреждён (обрезан?): таблица «%1» лежит за его концом"_s.arg(
                QString::fromUtf8(entry->object_name));
    }
    return QString();
}

// The first page a table's map names that lies past the end of the file
// (pages in all), or 0: its rows cannot all be there.
qint64 pageBeyondEnd(MdbHandle *mdb, MdbTableDef *def, qint64 pages)
{
    if (!def->usage_map)
        return 0;
    qint64 page = 0;
    for (qint64 steps = 0; steps <= pages; ++steps) {
        const gint32 next = mdb_map_find_next(mdb, def->usage_map, unsigned(def->map_sz), guint32(page));
        if (next <= 0 || next <= page)
            return 0; // the end of the map (or a map libmdb reads page by page)
        if (next >= pages)
            return next;
        page = next;
    }
    return 0;
}

} // namespace

File::File(const QString &path)
    : m_path(path), m_handle(std::make_unique<Handle>())
{
    const QFileInfo info(path);
    if (!info.exists())
        throw AccessError(u"%1: нет такого файла"_s.arg(path));
    if (!info.isFile() || !info.isReadable())
        throw AccessError(u"%1: не читается"_s.arg(path));
    if (info.size() < 2048) // not even the header page of a Jet 3 file
        throw AccessError(u"%1: это не база данных Access (Jet 3 или Jet 4)"_s.arg(path));
    QString refusal;
    {
        const LibraryOutput::Muted quiet(m_handle->output);
        {
            Utf8Target utf8;
            m_handle->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
        }
        if (!m_handle->mdb)
            throw AccessError(u"%1: это не база данных Access (Jet 3 или Jet 4)"_s.arg(path));
        refusal = damageOf(m_handle->mdb, info.size());
        if (!refusal.isEmpty()) {
            mdb_close(m_handle->mdb);
            m_handle->mdb = nullptr;
        }
    }
    if (!refusal.isEmpty()) {
        QString said = m_handle->output.takeWarnings();
        throw AccessError(u"%1: %2%3"_s.arg(path, refusal,
                                            said.isEmpty() ? QString() : u" (libmdb: %1)"_s.arg(said.replace(u'\n', u"; "_s))));
    }
    try {
        m_handle->refuseIfDamaged(path, u"список таблиц не читается целиком"_s);
    } catch (...) {
        const LibraryOutput::Muted quiet(m_handle->output);
        mdb_close(m_handle->mdb);
        m_handle->mdb = nullptr;
        throw;
    }
    MdbHandle *mdb = m_handle->mdb;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (mdb_is_user_table(entry))
            m_handle->tables.push_back(entry);
    }
}

File::~File()
{
    if (m_handle && m_handle->mdb) {
        const LibraryOutput::Muted quiet(m_handle->output);
        mdb_close(m_handle->mdb);
    }
}

QString File::formatName() const
{
    return m_handle->mdb->f->jet_version == MDB_VER_JET3 ? u"Jet 3"_s : u"Jet 4"_s;
}

QStringList File::tableNames() const
{
    QStringList names;
    for (MdbCatalogEntry *entry : m_handle->tables)
        names.append(QString::fromUtf8(entry->object_name));
    return names;
}

namespace {

MdbCatalogEntry *findTable(const std::vector<MdbCatalogEntry *> &tables, const QString &name, const QString &path)
{
    for (MdbCatalogEntry *entry : tables) {
        if (QString::fromUtf8(entry->object_name) == name)
            return entry;
    }
    throw AccessError(u"%1: нет таблицы «%2»"_s.arg(path, name));
}

} // namespace

std::vector<Column> File::columns(const QString &table) const
{
    std::vector<Column> result;
    {
        const LibraryOutput::Muted quiet(m_handle->output);
        const TableDef def(findTable(m_handle->tables, table, m_path), table, m_path);
        const bool jet3 = m_handle->mdb->f->jet_version == MDB_VER_JET3;
        for (unsigned i = 0; i < def->num_cols; ++i) {
            MdbColumn *col = def.column(i);
            Column column;
            column.name = QString::fromUtf8(col->name);
            column.type = typeOf(col->col_type);
            if (column.type == ColumnType::Text)
                column.size = jet3 ? col->col_size : col->col_size / 2; // Jet 4 counts bytes of UCS-2
            result.push_back(column);
        }
    }
    m_handle->refuseIfDamaged(m_path, u"определение таблицы «%1» не читается целиком"_s.arg(table));
    return result;
}

qint64 File::rowCount(const QString &table) const
{
    qint64 rows = 0;
    {
        const LibraryOutput::Muted quiet(m_handle->output);
        const TableDef def(findTable(m_handle->tables, table, m_path), table, m_path);
        rows = def->num_rows;
    }
    m_handle->refuseIfDamaged(m_path, u"определение таблицы «%1» не читается целиком"_s.arg(table));
    return rows;
}

void File::readRows(const QString &table, const QStringList &columnNames,
                    const std::function<void(const QVariantList &)> &row) const
{
    MdbHandle *mdb = m_handle->mdb;
    // Muted but while the caller has the row.
    std::optional<LibraryOutput::Muted> quiet(std::in_place, m_handle->output);
    const TableDef def(findTable(m_handle->tables, table, m_path), table, m_path);
    std::vector<MdbColumn *> wanted;
    for (const QString &name : columnNames) {
        MdbColumn *found = nullptr;
        for (unsigned i = 0; i < def->num_cols && !found; ++i) {
            if (QString::fromUtf8(def.column(i)->name) == name)
                found = def.column(i);
        }
        if (!found)
            throw AccessError(u"%1: в таблице «%2» нет столбца «%3»"_s.arg(m_path, table, name));
        wanted.push_back(found);
    }
    const QString where = u"%1, таблица «%2»"_s.arg(m_path, table);
    const qint64 pageSize = mdb->fmt->pg_size;
    if (const qint64 beyond = pageBeyondEnd(mdb, def.get(), QFileInfo(m_path).size() / pageSize))
        throw AccessError(u"%1: файл повреждён (обрезан?): страница %2 таблицы «%3» лежит за его концом"_s
                              .arg(m_path).arg(beyond).arg(table));
    mdb_rewind_table(def.get());
    qint64 read = 0;
    QVariantList values;
    values.reserve(qsizetype(wanted.size()));
    while (mdb_fetch_row(def.get())) {
        values.clear();
        for (MdbColumn *col : wanted)
            values.append(valueOf(mdb, col, where));
        ++read;
        quiet.reset();
        row(values);
        quiet.emplace(m_handle->output);
    }
    quiet.reset();
    m_handle->refuseIfDamaged(m_path, u"таблица «%1» не читается целиком"_s.arg(table));
    if (read < qint64(def->num_rows))
        throw AccessError(u"%1: читается лишь %2 строк из %3; файл повреждён"_s
                              .arg(where).arg(read).arg(def->num_rows));
}

} // namespace accessdb
