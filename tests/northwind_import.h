#pragma once

// An import for the launcher's tests: no sample file holds the graduates'
// tables, so the launcher imports three tables of nwind.mdb (plus the
// program's own, empty) the way the import's own tests do.

#include "launcher/access_move.h"
#include "store_making/store_maker.h"
#include "db/store.h"

#include <QSemaphore>
#include <QString>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString nwind()
{
    return QString::fromUtf8(VYP_MDB_FIXTURES "/nwind.mdb");
}

accessdb::PlanColumn column(const char *name, accessdb::ValueKind kind)
{
    return {QString::fromUtf8(name), kind, 0};
}

// Three tables of nwind.mdb as an office's database: shippers, employees
// (one per title: the others are skipped) and their orders (the orders of a
// skipped employee are skipped too), and "Umsätze", which a file cut short
// lacks the end of.
accessdb::Plan northwindPlan(bool withSales)
{
    using accessdb::ValueKind;
    accessdb::Plan plan;
    accessdb::PlanTable shippers;
    shippers.name = u"Shippers"_s;
    shippers.columns = {column("ShipperID", ValueKind::Integer), column("CompanyName", ValueKind::Text)};
    shippers.keyColumn = u"ShipperID"_s;
    shippers.autoKey = true;
    plan.tables.push_back(shippers);
    accessdb::PlanTable employees;
    employees.name = u"Employees"_s;
    employees.columns = {column("EmployeeID", ValueKind::Integer), column("LastName", ValueKind::Text),
                         column("Title", ValueKind::Text), column("BirthDate", ValueKind::DateTime)};
    employees.keyColumn = u"EmployeeID"_s;
    employees.autoKey = true;
    employees.uniqueColumns = {u"Title"_s};
    plan.tables.push_back(employees);
    accessdb::PlanTable orders;
    orders.name = u"Orders"_s;
    orders.columns = {column("OrderID", ValueKind::Integer), column("EmployeeID", ValueKind::Integer),
                      column("Freight", ValueKind::Real)};
    orders.keyColumn = u"OrderID"_s;
    orders.autoKey = true;
    orders.ownerColumn = u"EmployeeID"_s;
    orders.ownerTable = u"Employees"_s;
    plan.tables.push_back(orders);
    if (withSales) {
        accessdb::PlanTable sales;
        sales.name = u"Umsätze"_s;
        sales.columns = {column("OrderID", ValueKind::Integer)};
        plan.tables.push_back(sales);
    }
    return plan;
}

const char *kNorthwindSchema = R"(
CREATE TABLE "Shippers" ("ShipperID" INTEGER PRIMARY KEY AUTOINCREMENT, "CompanyName" VARCHAR(40));
CREATE TABLE "Employees" ("EmployeeID" INTEGER PRIMARY KEY AUTOINCREMENT, "LastName" VARCHAR(20),
                          "Title" VARCHAR(30), "BirthDate" DATETIME);
CREATE TABLE "Orders" ("OrderID" INTEGER PRIMARY KEY AUTOINCREMENT,
                       "EmployeeID" INTEGER REFERENCES "Employees" ("EmployeeID"), "Freight" DOUBLE);
CREATE TABLE "Umsätze" ("OrderID" INTEGER);
)";

// The import of a northwind plan: a new store made with the program's
// schema and the northwind tables; gate, when given, holds the import (on
// its own thread) after the store is made until it is released.
launcher::AccessImportSetup northwindSetup(bool withSales, QSemaphore *gate = nullptr)
{
    return {northwindPlan(withSales), [gate](const QString &path) {
                store::createEmpty(path);
                const std::unique_ptr<db::Store> s = db::makeStore(path);
                s->open();
                s->execScript(QString::fromUtf8(kNorthwindSchema));
                s->close();
                if (gate)
                    gate->acquire();
            }};
}

// The same tables on a server.
const char *kNorthwindSchemaPg = R"(
CREATE TABLE "Shippers" ("ShipperID" integer PRIMARY KEY, "CompanyName" varchar(40));
CREATE TABLE "Employees" ("EmployeeID" integer PRIMARY KEY, "LastName" varchar(20),
                          "Title" varchar(30), "BirthDate" timestamp);
CREATE TABLE "Orders" ("OrderID" integer PRIMARY KEY,
                       "EmployeeID" integer REFERENCES "Employees" ("EmployeeID"), "Freight" double precision);
CREATE TABLE "Umsätze" ("OrderID" integer);
)";

} // namespace
