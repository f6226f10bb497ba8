// Writing records back to the store: insert, update with optimistic locking, delete.
#include "db/dataset.h"

#include "db/dataset_cells.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace db {

// --------------------------------------------------------------- writing

int Dataset::keyColumnOf(const QString &table) const
{
    return m_tableKeys.value(table, -1);
}

int Dataset::mainKeyColumn() const
{
    const QString table = updateTable();
    return table.isEmpty() ? -1 : keyColumnOf(table);
}

bool Dataset::canModify() const
{
    return isActive() && mainKeyColumn() >= 0 && m_mayWrite;
}

QString Dataset::columnOf(const Field *f)
{
    return f->originColumn.isEmpty() ? f->name() : f->originColumn;
}

void Dataset::writeInsert()
{
    const QString table = updateTable();
    if (table.isEmpty() || keyColumnOf(table) < 0)
        error(u"Cannot modify a read-only dataset"_s);
    QStringList columns;
    QVariantList values;
    for (const auto &f : m_fields) {
        if (f->isLookup() || f->dataType() == FieldType::AutoInc || !m_changed[size_t(f->index())])
            continue;
        if (!f->originTable.isEmpty() && f->originTable != table)
            error(u"Field '%1' belongs to the table %2; a new record is added to %3 only"_s
                      .arg(f->displayName(), f->originTable, table));
        columns << quoteIdentifier(columnOf(f.get()));
        values << m_buffer[size_t(f->index())];
    }
    QString sql;
    if (columns.isEmpty()) {
        sql = u"INSERT INTO %1 DEFAULT VALUES"_s.arg(quoteIdentifier(table));
    } else {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << u"?"_s;
        sql = u"INSERT INTO %1 (%2) VALUES (%3)"_s
                  .arg(quoteIdentifier(table), columns.join(u", "_s), marks.join(u", "_s));
    }
    m_insertPos = findInView(-1);
    if (m_insertPos < 0)
        error(u"The new record is no longer shown; it was not stored"_s);
    // The key the new row is read back by: the one written (a table whose
    // key is typed in), or the automatic one the store gives.
    const int keyColumn = keyColumnOf(table);
    QVariant writtenKey;
    for (const auto &f : m_fields)
        if (!f->isLookup() && f->column == keyColumn && f->dataType() != FieldType::AutoInc
            && m_changed[size_t(f->index())])
            writtenKey = m_buffer[size_t(f->index())];
    // The insert and the reading back stand or fall together.
    Store &st = store();
    const QString savepoint = u"vypusknik_insert"_s;
    storeStep(*this, [&] { st.savepoint(savepoint); });
    QVariant key;
    // The row read back goes into rows of its own until it is placed.
    std::shared_ptr<RowStore> readBack;
    try {
        st.exec(sql, values);
        key = writtenKey.isNull() ? QVariant::fromValue<qint64>(st.lastInsertedKey()) : writtenKey;
        if (isTableDataset()) {
            // Read the row back: the store gives the key and any defaults.
            auto stmt = st.prepare(selectSql() + u" WHERE %1 = ?"_s.arg(quoteIdentifier(u"Код"_s)));
            stmt->bind(0, key);
            stmt->execute();
            if (!stmt->next())
                throw DbError(QString::fromLatin1(kRowNotFoundText));
            if (stmt->columnCount() != m_store.columns())
                throw DbError(u"The table's columns changed; open it again"_s);
            readBack = std::make_shared<RowStore>();
            readBack->reset(m_store.columns());
            stmt->appendRow(*readBack);
        }
        st.release(savepoint);
    } catch (const UncertainWriteError &e) {
        // Whether the row was stored is found out before anything is sent
        // again (see settleUncertainWrite()).
        m_uncertain = UncertainWrite{UncertainWrite::Insert, e.token(), key, writtenKey, readBack, m_buffer, m_changed};
        error(e.message());
    } catch (const DbError &e) {
        try {
            st.rollbackTo(savepoint);
            st.release(savepoint);
        } catch (const DbError &) {
        }
        error(detailRowFailure(e.message()));
    }
    placeInsertedRow(readBack.get(), key, writtenKey);
}

void Dataset::placeInsertedRow(const RowStore *readBack, const QVariant &key, const QVariant &writtenKey)
{
    const int keyColumn = keyColumnOf(updateTable());
    m_insertPos = findInView(-1);
    if (m_insertPos < 0)
        error(u"The new record is no longer shown; it was not stored"_s);
    int row = -1;
    if (readBack && readBack->rows() > 0) {
        row = m_store.appendCopy(*readBack, 0);
    } else {
        // A query row: what was written, and the key the store gave.
        row = m_store.appendNull();
        for (const auto &f : m_fields)
            if (!f->isLookup() && f->column >= 0 && m_changed[size_t(f->index())])
                m_store.set(row, f->column, cellFor(m_buffer[size_t(f->index())], m_store, row, f->column));
        if (writtenKey.isNull()) {
            Cell cell{};
            cell.kind = Cell::Int;
            cell.i = key.toLongLong();
            m_store.set(row, keyColumn, cell);
        }
    }
    m_view[size_t(m_insertPos)] = row;
    insertIntoOrder(row, m_insertPos);
    m_insertPos = -1;
    invalidateIndexes();
}

void Dataset::changedColumns(std::vector<QString> &tables,
                             QHash<QString, std::vector<const Field *>> &changedBy) const
{
    for (const auto &f : m_fields) {
        if (f->isLookup() || f->column < 0 || !m_changed[size_t(f->index())])
            continue;
        const QString t = f->originTable.isEmpty() ? updateTable() : f->originTable;
        if (t.isEmpty() || keyColumnOf(t) < 0)
            error(u"Field '%1' cannot be modified"_s.arg(f->displayName()));
        if (!changedBy.contains(t))
            tables.push_back(t);
        changedBy[t].push_back(f.get());
    }
}

void Dataset::writeUpdate()
{
    const int row = m_view[size_t(m_cur)];
    // The changed columns, by the table each comes from.
    std::vector<QString> tables;
    QHash<QString, std::vector<const Field *>> changedBy;
    changedColumns(tables, changedBy);
    if (tables.empty())
        return;

    // All tables or none: one unit of work around the statements, whose
    // commit the store can vouch for.
    Store &st = store();
    writeInUnitOfWork(u"vypusknik_post"_s, [&] {
        for (const QString &t : tables) {
            const auto &changed = changedBy[t];
            const int keyColumn = keyColumnOf(t);
            // Optimistic locking: the row, found by its key (never null, and
            // compared with "=" so that the server uses the key's index), must
            // still hold the values that were read in the columns being changed.
            QStringList sets;
            for (const Field *f : changed)
                sets << quoteIdentifier(columnOf(f)) + u" = ?"_s;
            QString sql = u"UPDATE %1 SET %2 WHERE %3 = ?"_s
                              .arg(quoteIdentifier(t), sets.join(u", "_s),
                                   quoteIdentifier(u"Код"_s));
            for (const Field *f : changed)
                sql += u" AND %1 IS NOT DISTINCT FROM ?"_s.arg(quoteIdentifier(columnOf(f)));
            qint64 changedRows = 0;
            storeStep(*this, [&] {
                auto stmt = st.prepare(sql);
                int i = 0;
                for (const Field *f : changed)
                    stmt->bind(i++, m_buffer[size_t(f->index())]);
                stmt->bind(i++, m_store, m_store.cell(row, keyColumn));
                for (const Field *f : changed)
                    stmt->bind(i++, m_store, m_store.cell(row, f->column));
                stmt->execute();
                changedRows = stmt->changedRows();
            });
            if (changedRows != 1)
                error(detailRowFailure(QString::fromLatin1(kRowNotFoundText)));
        }
    }, UncertainWrite{UncertainWrite::Update, {}, currentRecordKey(), QVariant(), nullptr, m_buffer, m_changed});
    applyUpdate(row, tables, changedBy);
}

void Dataset::writeInUnitOfWork(const QString &savepoint, const std::function<void()> &statements,
                                UncertainWrite pending)
{
    Store &st = store();
    storeStep(*this, [&] { st.savepoint(savepoint); });
    try {
        statements();
        try {
            st.release(savepoint);
        } catch (const UncertainWriteError &e) {
            // Whether it was stored is found out before anything is sent
            // again (see settleUncertainWrite()).
            pending.token = e.token();
            m_uncertain = std::move(pending);
            error(e.message());
        } catch (const DbError &e) {
            error(e.message());
        }
    } catch (...) {
        if (!m_uncertain) {
            try {
                st.rollbackTo(savepoint);
                st.release(savepoint);
            } catch (const DbError &) {
            }
        }
        throw;
    }
}

void Dataset::applyUpdate(int row, const std::vector<QString> &tables,
                          const QHash<QString, std::vector<const Field *>> &changedBy)
{
    const bool keyMoves = m_detailColumn >= 0
        && std::any_of(m_fields.begin(), m_fields.end(), [&](const auto &f) {
               return !f->isLookup() && f->column == m_detailColumn && m_changed[size_t(f->index())];
           });
    for (const QString &t : tables) {
        const int keyColumn = keyColumnOf(t);
        qint64 key = 0;
        const bool keyed = cellKey(m_store, m_store.cell(row, keyColumn), &key);
        for (const Field *f : changedBy[t])
            m_store.set(row, f->column, cellFor(m_buffer[size_t(f->index())], m_store, row, f->column));
        // Other rows of this result that show the same stored row (a
        // graduate listed once per practice result) show the new values too.
        if (keyed && !isTableDataset()) {
            for (int r : m_order) {
                qint64 k;
                if (r == row || !cellKey(m_store, m_store.cell(r, keyColumn), &k) || k != key)
                    continue;
                for (const Field *f : changedBy[t])
                    m_store.set(r, f->column, m_store.cell(row, f->column));
            }
        }
    }
    if (keyMoves) {
        m_order.erase(std::find(m_order.begin(), m_order.end(), row));
        insertIntoOrder(row, m_cur);
    }
    invalidateIndexes();
}

bool Dataset::settleUncertainWrite()
{
    if (!m_uncertain)
        return false;
    const Store::WriteOutcome outcome = store().writeOutcome(m_uncertain->token);
    if (outcome == Store::WriteOutcome::Unknown)
        error(u"Неизвестно, сохранено ли предыдущее изменение: сервер не отвечает. Попробуйте ещё раз позже"_s);
    const UncertainWrite done = std::move(*m_uncertain);
    m_uncertain.reset();
    if (outcome == Store::WriteOutcome::NotStored)
        return false;

    // It was stored: the record takes what was stored, and what was typed
    // since goes as a change of its own.
    const std::vector<QVariant> current = m_buffer;
    const std::vector<char> currentChanged = m_changed;
    m_buffer = done.buffer;
    m_changed = done.changed;
    if (m_state == DatasetState::Insert) {
        placeInsertedRow(done.readBack.get(), done.key, done.writtenKey);
    } else {
        // The record in edit is the one written: rows are not read again
        // while a record is in edit.
        std::vector<QString> tables;
        QHash<QString, std::vector<const Field *>> changedBy;
        changedColumns(tables, changedBy);
        applyUpdate(m_view[size_t(m_cur)], tables, changedBy);
    }
    const int row = m_view[size_t(m_cur)];
    m_buffer = current;
    bool more = false;
    for (const auto &f : m_fields) {
        const size_t i = size_t(f->index());
        const bool differs = !f->isLookup() && f->column >= 0 && i < currentChanged.size() && currentChanged[i]
            && current[i] != storedValue(row, f.get());
        m_changed[i] = differs ? 1 : 0;
        more = more || differs;
    }
    if (more)
        writeUpdate();
    return true;
}

void Dataset::writeDelete(qint64 key)
{
    const QString table = updateTable();
    const int keyColumn = table.isEmpty() ? -1 : keyColumnOf(table);
    if (keyColumn < 0)
        error(u"Cannot modify a read-only dataset"_s);
    Store &st = store();
    if (m_uncertain) {
        // A delete went unanswered: find out first. When it was the delete
        // of this very row (by its key: rows may have been read again
        // since) and it was stored, there is nothing left to send.
        const UncertainWrite::Kind kind = m_uncertain->kind;
        const QVariant deleted = m_uncertain->key;
        const Store::WriteOutcome outcome = st.writeOutcome(m_uncertain->token);
        if (outcome == Store::WriteOutcome::Unknown)
            error(u"Неизвестно, удалена ли запись: сервер не отвечает. Попробуйте ещё раз позже"_s);
        m_uncertain.reset();
        qint64 was = 0;
        if (outcome == Store::WriteOutcome::Stored && kind == UncertainWrite::Delete && variantKey(deleted, &was)
            && was == key)
            return;
    }
    writeInUnitOfWork(u"vypusknik_delete"_s, [&] {
        qint64 changedRows = 0;
        storeStep(*this, [&] {
            auto stmt = st.prepare(u"DELETE FROM %1 WHERE %2 = ?"_s
                                       .arg(quoteIdentifier(table), quoteIdentifier(u"Код"_s)));
            stmt->bind(0, QVariant::fromValue(key));
            stmt->execute();
            changedRows = stmt->changedRows();
        });
        if (changedRows < 1)
            error(QString::fromLatin1(kRowNotFoundText));
    }, UncertainWrite{UncertainWrite::Delete, {}, QVariant::fromValue(key), QVariant(), nullptr, {}, {}});
}

int Dataset::viewPositionOfKey(int keyColumn, qint64 key) const
{
    const auto hasKey = [&](int row) {
        qint64 k;
        return row >= 0 && cellKey(m_store, m_store.cell(row, keyColumn), &k) && k == key;
    };
    if (m_cur >= 0 && m_cur < int(m_view.size()) && hasKey(m_view[size_t(m_cur)]))
        return m_cur;
    for (size_t i = 0; i < m_view.size(); ++i)
        if (hasKey(m_view[i]))
            return int(i);
    return -1;
}

void Dataset::dropRow(int row, int keyColumn)
{
    qint64 key = 0;
    const bool keyed = cellKey(m_store, m_store.cell(row, keyColumn), &key);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), row), m_order.end());
    m_detailRangesValid = false;
    invalidateIndexes();
    if (keyed)
        for (Dataset *d : m_details)
            if (d->isActive())
                d->masterRowDeleted(key);
}

} // namespace db
