#pragma once

#include "db/store.h"

#include <QString>

#include <utility>

// A unit of work on a store for the store tools: opened by a savepoint,
// kept by commit(), undone when left without commit (a failure).
namespace store {

class UnitOfWork {
public:
    UnitOfWork(db::Store &store, QString name) : m_store(store), m_name(std::move(name)) { m_store.savepoint(m_name); }
    UnitOfWork(const UnitOfWork &) = delete;
    UnitOfWork &operator=(const UnitOfWork &) = delete;
    ~UnitOfWork()
    {
        if (m_open) {
            try {
                m_store.rollbackTo(m_name);
                m_store.release(m_name);
            } catch (...) {
                // The failure that brought us here is the one to report.
            }
        }
    }

    void commit()
    {
        m_store.release(m_name);
        m_open = false;
    }

private:
    db::Store &m_store;
    QString m_name;
    bool m_open = true;
};

} // namespace store
