#pragma once

// Looks, at every turn of the event loop (nested loops included: a server's
// statement waited for, a workbook's progress), at what a user could see
// then: it paints every visible window, asks every grid for every cell, and
// checks every dataset it is given (its rows and current record, and for a
// detail that its rows are those of its master's current record). What it
// finds wrong is kept in faults, never thrown into the event loop.

#include "db/dataset.h"
#include "reports/build_progress.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

class TurnInspector {
public:
    // A dataset to check; detailField: for a detail, its field that holds
    // the master's key ("Код").
    struct Watched {
        db::Dataset *dataset;
        QString detailField;
    };

    explicit TurnInspector(std::vector<Watched> datasets) : m_datasets(std::move(datasets)) {}
    ~TurnInspector() { stop(); }
    TurnInspector(const TurnInspector &) = delete;
    TurnInspector &operator=(const TurnInspector &) = delete;

    QStringList faults;
    int turns = 0;

    // From now on, at every turn of any event loop.
    void start()
    {
        if (m_connection)
            return;
        // A loop that waits for events is about to block; one that only
        // handles what is there (QTest::qWait) wakes.
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        m_connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { inspect(); });
        m_awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { inspect(); });
    }
    void stop()
    {
        if (m_connection)
            QObject::disconnect(m_connection);
        if (m_awake)
            QObject::disconnect(m_awake);
        m_connection = {};
        m_awake = {};
    }

    void inspect()
    {
        if (m_inside)
            return;
        m_inside = true;
        ++turns;
        guarded(u"painting"_s, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->repaint();
        });
        guarded(u"grids"_s, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                for (QAbstractItemView *view : w->findChildren<QAbstractItemView *>()) {
                    if (!view->isVisible() || !view->model())
                        continue;
                    const QAbstractItemModel *model = view->model();
                    for (int r = 0; r < model->rowCount(); ++r)
                        for (int c = 0; c < model->columnCount(); ++c)
                            model->data(model->index(r, c));
                }
        });
        for (const Watched &w : m_datasets)
            guarded(w.dataset->name(), [&] { check(w); });
        m_inside = false;
    }

private:
    void fault(const QString &what)
    {
        // One of each is enough to tell.
        if (!faults.contains(what))
            faults << what;
    }

    void guarded(const QString &what, const std::function<void()> &f)
    {
        try {
            f();
        } catch (const std::exception &e) {
            fault(what + u": "_s + QString::fromUtf8(e.what()));
        } catch (...) {
            fault(what + u": an exception"_s);
        }
    }

    void check(const Watched &w)
    {
        db::Dataset &ds = *w.dataset;
        if (!ds.isActive())
            return;
        const int n = ds.recordCount();
        if (n == 0 ? ds.recNo() != -1 : (ds.recNo() < 0 || ds.recNo() >= n))
            fault(ds.name() + u": current record %1 of %2"_s.arg(ds.recNo()).arg(n));
        for (int i = 0; i < n; ++i)
            for (const auto &f : ds.fields())
                ds.valueAt(i, f.get());
        if (w.detailField.isEmpty() || !ds.masterSource() || !ds.masterSource()->dataset())
            return;
        db::Dataset &master = *ds.masterSource()->dataset();
        if (!master.isActive())
            return;
        const db::Field *detailKey = ds.fieldByName(w.detailField);
        const bool masterStored = !master.isEmpty() && master.state() != db::DatasetState::Insert;
        if (!masterStored) {
            if (n != 0)
                fault(ds.name() + u": rows shown without a stored master record"_s);
            return;
        }
        const QVariant key = master.currentValue(master.fieldByName(u"Код"_s));
        for (int i = 0; i < n; ++i)
            if (ds.valueAt(i, detailKey).toLongLong() != key.toLongLong())
                fault(ds.name() + u": a row of master %1 shown under master %2"_s.arg(
                          ds.valueAt(i, detailKey).toString(), key.toString()));
    }

    std::vector<Watched> m_datasets;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_awake;
    bool m_inside = false;
};

// A workbook's progress as the program's dialog goes through it: the event
// loop turns at every step (and the inspector looks then); onAdvance runs
// first, with the steps done.
class InspectingProgress : public reports::ProgressSink {
public:
    explicit InspectingProgress(TurnInspector &inspector) : m_inspector(inspector) {}
    std::function<void(qint64)> onAdvance;
    void beginStage(const QString &, qint64) override { turn(); }
    void advance(qint64 done) override
    {
        if (onAdvance)
            onAdvance(done);
        turn();
    }

private:
    void turn()
    {
        QCoreApplication::processEvents();
        m_inspector.inspect();
    }
    TurnInspector &m_inspector;
};
