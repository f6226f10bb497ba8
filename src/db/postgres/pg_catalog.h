#pragma once

#include "db/store.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace db::pg {

class Session;

// What the server's catalogs say about the tables results are read from,
// asked once per table for the connection's life.
class Catalog {
public:
    explicit Catalog(Session &session) : m_session(session) {}

    struct Column {
        QString name;
        uint32_t type = 0;
        int typeModifier = -1;
        bool automaticKey = false; // an identity or a column drawing on a sequence
    };
    struct Table {
        QString name;
        QHash<int, Column> columns; // by column number
    };

    // The table with this OID, or nullptr when the server does not know it.
    const Table *table(uint32_t oid);
    // The key column an INSERT into a table (named as written in SQL) gives:
    // its automatic key, else its one-column primary key or unique
    // NOT NULL column; empty when it has none.
    QString insertKeyColumn(const QString &tableAsWritten);

    // Metadata of a result column from its origin (table OID and column
    // number, 0 for an expression) and its type.
    ColumnInfo columnInfo(const QString &name, uint32_t tableOid, int tableColumn, uint32_t type,
                          int typeModifier);

    // What the connection's role may do to a table's rows (named as
    // written in SQL, without quotes), asked of the server each time: a
    // table it does not know gives every right (the write itself reports).
    Store::TableRights tableRights(const QString &table);

    void clear();

private:
    Session &m_session;
    QHash<uint32_t, std::optional<Table>> m_tables;
    QHash<QString, QString> m_insertKeys;
};

} // namespace db::pg
