#pragma once

// A row sink that keeps the rows in memory, for the rules of an import that
// do not depend on the store; it can fail like a full disk at a given row.

#include "import/import_rows.h"

#include <QMap>

#include <stdexcept>

struct MemorySink : accessdb::RowSink {
    QMap<QString, QList<QVariantList>> committed;
    QMap<QString, QList<QVariantList>> pending;
    QString current;
    int failAtRow = 0; // 1-based; 0: never
    int inserted = 0;
    bool began = false;
    bool rolledBack = false;

    void begin() override
    {
        began = true;
        pending.clear();
    }
    void beginTable(const accessdb::PlanTable &table) override { current = table.name; }
    QString insert(const QVariantList &values) override
    {
        if (++inserted == failAtRow)
            throw std::runtime_error("database or disk is full");
        pending[current].append(values);
        return QString();
    }
    void endTable(const accessdb::PlanTable &) override {}
    void commit() override { committed = pending; }
    void rollback() noexcept override
    {
        pending.clear();
        rolledBack = true;
    }

    // The committed rows of a table keyed by their first value.
    QMap<qint64, QVariantList> byKey(const QString &table) const
    {
        QMap<qint64, QVariantList> rows;
        for (const QVariantList &row : committed.value(table))
            rows.insert(row.value(0).toLongLong(), row);
        return rows;
    }
};
