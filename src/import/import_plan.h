#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What an import reads from an Access file and how it checks each row: the
// tables and columns by their exact names, the class each value is stored
// as, and the rules a row must meet to be stored. The program imports its
// own tables (graduatePlan()); any other list of tables can be given.
namespace accessdb {

// The class a value is stored as in the new store.
enum class ValueKind {
    Integer,  // from Byte, Integer, Long Integer (and an AutoNumber)
    Real,     // from Double, Single, Currency, Decimal (and the integer types)
    Text,     // from Text or Memo; empty text is stored as NULL
    DateTime, // from Date/Time: a date, or a date and time
    Flag      // from Yes/No
};

QString kindName(ValueKind kind);

struct PlanColumn {
    QString name;
    ValueKind kind = ValueKind::Text;
    int maxLength = 0; // Text: the most characters the store takes; 0: any
};

struct PlanTable {
    QString name;
    std::vector<PlanColumn> columns; // read and stored in this order
    // The key, stored as it is so that every reference stays right; a row
    // without one or with one seen before is not stored. Empty: none.
    QString keyColumn;
    // The store numbers new rows of this table itself: after the import its
    // counter continues after the highest key stored.
    bool autoKey = false;
    // Columns that must hold a value / a value no earlier row of the table
    // holds; a row that breaks this is not stored.
    QStringList notNullColumns;
    QStringList uniqueColumns;
    // A detail table: ownerColumn holds the key of a row of ownerTable (an
    // earlier table of the plan). A row whose owner was not stored is not
    // stored either.
    QString ownerColumn;
    QString ownerTable;
    // The new store comes with rows of its own in this table (fixed names);
    // when the file has the table, its rows replace them.
    bool replacesStoreRows = false;

    int columnIndex(const QString &column) const;
};

struct Plan {
    std::vector<PlanTable> tables; // owners before their details

    const PlanTable *table(const QString &name) const;
};

// The program's tables, letter for letter as the graduates database names
// them, with the rules of the program's store.
Plan graduatePlan();

} // namespace accessdb
