// The launcher's import from Access: how long the window's thread goes
// without handling its events (so without painting) while the import runs
// through the launcher with its progress window, and what the launcher's
// way costs against the same import run alone.

#include "bench.h"

#include "launcher/access_move.h"
#include "store_making/store_maker.h"
#include "db/store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

accessdb::PlanColumn column(const char *name, accessdb::ValueKind kind)
{
    return {QString::fromUtf8(name), kind, 0};
}

// The largest tables of the sample nwind.mdb (no sample holds the
// graduates' tables): orders and their lines.
launcher::AccessImportSetup northwindOrders()
{
    using accessdb::ValueKind;
    accessdb::Plan plan;
    accessdb::PlanTable orders;
    orders.name = u"Orders"_s;
    orders.columns = {column("OrderID", ValueKind::Integer), column("CustomerID", ValueKind::Text),
                      column("EmployeeID", ValueKind::Integer), column("OrderDate", ValueKind::DateTime),
                      column("Freight", ValueKind::Real)};
    orders.keyColumn = u"OrderID"_s;
    plan.tables.push_back(orders);
    accessdb::PlanTable lines;
    lines.name = u"Order Details"_s;
    lines.columns = {column("OrderID", ValueKind::Integer), column("ProductID", ValueKind::Integer),
                     column("UnitPrice", ValueKind::Real), column("Quantity", ValueKind::Integer),
                     column("Discount", ValueKind::Real)};
    lines.ownerColumn = u"OrderID"_s;
    lines.ownerTable = u"Orders"_s;
    plan.tables.push_back(lines);
    return {plan, [](const QString &path) {
                store::createEmpty(path);
                const std::unique_ptr<db::Store> s = db::makeStore(path);
                s->open();
                s->execScript(uR"(
CREATE TABLE "Orders" ("OrderID" INTEGER PRIMARY KEY, "CustomerID" TEXT, "EmployeeID" INTEGER,
                       "OrderDate" DATETIME, "Freight" DOUBLE);
CREATE TABLE "Order Details" ("OrderID" INTEGER REFERENCES "Orders", "ProductID" INTEGER,
                              "UnitPrice" DOUBLE, "Quantity" INTEGER, "Discount" DOUBLE);
)"_s);
                s->close();
            }};
}

constexpr int kRuns = 10;

} // namespace

void benchLauncherImport(const QString &mdbPath)
{
    const launcher::AccessImportSetup setup = northwindOrders();
    QTemporaryDir dir;
    qint64 rows = 0;

    // The import alone, on this thread, nothing shown.
    double alone = 0;
    for (int run = 0; run < kRuns; ++run) {
        const QString target = dir.filePath(u"alone%1.sqlite"_s.arg(run));
        const auto start = std::chrono::steady_clock::now();
        rows = accessdb::importInto(mdbPath, target, setup.plan, setup.makeStore).rowsStored();
        alone += secondsSince(start);
    }

    // Through the launcher: its progress window shown while a timer on the
    // window's thread notes every gap between two of its ticks.
    double launcherSeconds = 0;
    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.restart());
    });
    for (int run = 0; run < kRuns; ++run) {
        const QString target = dir.filePath(u"launcher%1.sqlite"_s.arg(run));
        bool stopped = false;
        sinceTick.start();
        ticks.start();
        const auto start = std::chrono::steady_clock::now();
        launcher::runImport(mdbPath, target, setup, stopped);
        launcherSeconds += secondsSince(start);
        ticks.stop();
    }
    report("launcher_import_rows", double(rows));
    report("launcher_import_ms", launcherSeconds * 1000 / kRuns);
    report("launcher_import_ratio", launcherSeconds / alone);
    report("launcher_import_gap_ms", double(longestGapMs));
}
