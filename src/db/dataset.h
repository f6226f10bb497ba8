#pragma once

#include "db/connection.h"
#include "db/errors.h"
#include "db/field.h"
#include "db/follow_read.h"
#include "db/rowstore.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace db {

class Dataset;
class DataSource;
class FilterExpr;

enum class DatasetState { Inactive, Browse, Edit, Insert };

// How the rows shown changed when a dataset read its rows again after
// others changed the store. Positions are those of the rows shown, ascending:
// removed in the rows as they were, inserted and changed in the rows as they
// are now. The rows not named kept their values and their order.
struct RowChanges {
    std::vector<int> removed;
    std::vector<int> inserted;
    std::vector<int> changed;
};

// Something that follows a data source: a bound control, a grid, a navigator,
// or the master link of a detail dataset. Every method has a do-nothing
// default; a link overrides what it needs.
class DataLink {
public:
    DataLink() = default;
    virtual ~DataLink();
    DataLink(const DataLink &) = delete;
    DataLink &operator=(const DataLink &) = delete;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    Dataset *dataset() const;
    bool active() const;

    // The dataset opened or closed.
    virtual void activeChanged() {}
    // The rows shown changed as a whole (open, refresh, restriction, filter,
    // insert, delete, post).
    virtual void dataSetChanged() {}
    // The current record moved.
    virtual void dataSetScrolled() {}
    // A field of the current record changed (nullptr: the whole record).
    virtual void recordChanged(Field *) {}
    // Browse/edit/insert changed.
    virtual void stateChanged() {}
    // The dataset is about to post: write pending text into the fields.
    virtual void updateData() {}
    // The dataset settles a pending edit before a move.
    virtual void checkBrowseMode() {}
    // The rows were read again because others changed the store (or, with
    // changes null, the names its lookup fields show may have changed). The
    // current record is the same one unless it was deleted; the record in
    // edit or insert is never touched. By default, as dataSetChanged().
    virtual void rowsRefreshed(const RowChanges *changes)
    {
        Q_UNUSED(changes);
        dataSetChanged();
    }

private:
    DataSource *m_source = nullptr;
};

// Connects bound objects to one dataset. With auto edit on (the default),
// a control that starts changing the record first calls edit().
class DataSource {
public:
    explicit DataSource(QString name, Dataset *dataset = nullptr);
    ~DataSource();
    DataSource(const DataSource &) = delete;
    DataSource &operator=(const DataSource &) = delete;

    const QString &name() const { return m_name; }
    Dataset *dataset() const { return m_dataset; }
    void setDataset(Dataset *dataset);
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    DatasetState state() const;
    // Automatic edit: puts a browsing dataset into edit (insert when empty).
    // Returns whether the dataset is now in edit or insert.
    bool edit();

    const std::vector<DataLink *> &links() const { return m_links; }

private:
    friend class DataLink;
    friend class Dataset;
    QString m_name;
    Dataset *m_dataset = nullptr;
    bool m_autoEdit = true;
    std::vector<DataLink *> m_links;
};

// A set of rows read into the client when it opens (a static client-side
// cursor), with a current record, browse/edit/insert states, declared or
// all-columns fields, lookup fields, master-detail restriction and a filter.
// Errors name the dataset: "ADOTablevbip: ...".
class Dataset {
public:
    Dataset(QString name, Connection *connection);
    virtual ~Dataset();
    Dataset(const Dataset &) = delete;
    Dataset &operator=(const Dataset &) = delete;

    const QString &name() const { return m_name; }
    Connection *connection() const { return m_connection; }

    // ---- fields
    // Declares a field; a dataset with declared fields exposes exactly these.
    Field *addField(const QString &name, FieldType type, int size = 0);
    Field *addLookupField(const QString &name, int size, const QString &keyField,
                          Dataset *lookupDataset, const QString &lookupKey,
                          const QString &lookupResult);
    const std::vector<std::unique_ptr<Field>> &fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    Field *field(int i) const { return m_fields[size_t(i)].get(); }
    Field *findField(const QString &name) const;
    // Throws "<dataset>: Field '<name>' not found".
    Field *fieldByName(const QString &name) const;

    // ---- open and close
    void open();
    void close();
    bool isActive() const { return m_state != DatasetState::Inactive; }
    DatasetState state() const { return m_state; }
    // Open, and its rows can be written back: the table written to (a
    // table dataset's own, a query's update table) has its key "Код" among
    // the columns read, and the user may write that table (the store's
    // rights, read when the dataset opens: a table the user may only read
    // gives a read-only dataset).
    bool canModify() const;

    // ---- moving
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return m_view.empty(); }
    int recordCount() const { return int(m_view.size()); }
    // Position of the current record in the rows shown, -1 when none.
    int recNo() const { return m_view.empty() ? -1 : m_cur; }
    // The key of the current record, invalid when it has none (no key
    // column, a new record). Rows read again keep a record's key, so a
    // question asked about the current record can tell afterwards whether
    // that record is still the current one.
    QVariant currentRecordKey() const;
    void setRecNo(int recNo);
    // Moves to the first row whose field equals the value; false when none.
    bool locate(const QString &fieldName, const QVariant &value);
    // Value of the first row whose key field equals key, without moving.
    QVariant lookup(const QString &keyField, const QVariant &key, const QString &resultField);

    // ---- editing
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void remove();
    void refresh();
    bool isModified() const { return m_modified; }
    // Posts a changed record, drops an unchanged one.
    void checkBrowseMode();
    // Asks bound controls to write their pending text (before a post).
    void updateRecord();

    // ---- values
    QVariant currentValue(const Field *field) const;
    // The value of a field in any row shown (the one in edit included).
    QVariant valueAt(int recNo, const Field *field) const;
    bool isNewRecordAt(int recNo) const;
    void setFieldValue(Field *field, const QVariant &value);

    // ---- filter (ADO filter syntax: [Field] = 'text', AND, OR, ...)
    void setFilter(const QString &expression);
    const QString &filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }

    // ---- master and detail
    void setMaster(DataSource *masterSource, const QString &masterField,
                   const QString &detailField);
    DataSource *masterSource() const;
    bool isDetail() const { return m_masterLink != nullptr; }

    // ---- data sources
    const std::vector<DataSource *> &dataSources() const { return m_sources; }

    // ---- following the store
    // Whether the dataset reads its rows again when others change the tables
    // it reads. Table datasets do; a query keeps the rows it read (a
    // search's result is what the user asked for) unless told otherwise.
    bool followsStore() const { return m_follows.value_or(isTableDataset()); }
    void setFollowsStore(bool on) { m_follows = on; }
    // Whether its rows come from the table (compared without case).
    bool readsTable(const QString &table) const;
    // Reads the rows again after others changed the store. In browse mode
    // at once: the current record stays current by its key (when it was
    // deleted, the next one becomes current, as after a delete here), with
    // the master's restriction and the filter applied again; the links hear
    // of what changed only, and of nothing when nothing did. In edit or
    // insert mode the record is left alone and the rows are read once it is
    // posted or cancelled. Returns whether the rows shown changed. Throws
    // DbError (the rows shown stay as they were).
    bool rereadFromStore();
    // The same for the rows of some keys of the table (a table dataset's
    // own table); what is not a table dataset, or too many keys, reads all.
    bool rereadRowsFromStore(const QList<qint64> &keys);
    static constexpr int kMostKeysReadAgain = 5000;
    // rereadFromStore() in pieces, so a large table does not hold up the
    // event loop: each call reads rows until the deadline has passed and
    // returns nothing while rows remain; the call that reads the last ones
    // puts them in place as rereadFromStore() does and returns whether the
    // rows shown changed. The rows shown stay as they are until then. Rows
    // changed here meanwhile (a post, a delete) make the next call start
    // over; an edit begun meanwhile makes it wait for post or cancel. Only
    // a table read in the order of its automatic key is read in pieces;
    // anything else is read at once.
    std::optional<bool> rereadFromStoreInPieces(const QDeadlineTimer &deadline);
    // Rows read in one piece.
    static constexpr int kRowsPerPiece = 4096;
    // Forgets a read in pieces under way (its caller gave it up); the next
    // call starts over.
    void dropReadInPieces() { m_pieces.reset(); }
    // Changes of others wait for the record in edit or insert (or for an
    // operation that holds the rows still).
    bool hasChangesWaiting() const { return m_changesWaiting; }
    void setChangesWaiting(bool on) { m_changesWaiting = on; }

    // What reading the rows again takes, for the following thread: all
    // rows, or (a table dataset's own table, not too many keys) the rows of
    // some keys.
    FollowRead followRead(const QList<qint64> &keys = {}) const;
    // Puts rows read for followRead() in place, in one step: as
    // rereadFromStore() does, the current record kept by its key, the
    // master's restriction and the filter applied again, the links told
    // what changed; rows of some keys replace the versions held (which are
    // dropped). Returns whether the rows shown changed; nothing (and
    // nothing changes) when the rows were changed here since followRead()
    // (what was read may be older: read again).
    std::optional<bool> takeFollowRows(FollowRows &rows);
    // Whether rows read again may be put in place now: browsing, and the
    // rows not held (see rowsHeld()).
    bool takesSwapsNow() const { return m_state == DatasetState::Browse && !rowsHeld(); }
    // Rows held in memory: those shown and any replaced versions not yet
    // dropped.
    int rowsInMemory() const { return m_store.rows(); }
    // The rows of a lookup dataset of this one changed: the names shown
    // (and a filter on them) are worked out again.
    void lookupRowsChanged();
    // Whether a lookup field of this dataset looks names up in that one.
    bool looksUpIn(const Dataset *other) const;

    // ---- holding the rows still
    // Whether the rows held stay as they are for now: an operation that
    // spans turns of the event loop holds them (a post, a delete or a
    // refresh waiting for the store, a workbook being built), and so does a
    // detail record in edit or insert for its master, which thus stays on
    // the record the detail belongs to. Rows others changed are not put in
    // place meanwhile (they wait as for a record in edit) and are read once
    // the last hold ends.
    bool rowsHeld() const;
    // Holds a dataset's rows for as long as it lives.
    class RowsHold {
    public:
        explicit RowsHold(Dataset &dataset);
        ~RowsHold();
        RowsHold(const RowsHold &) = delete;
        RowsHold &operator=(const RowsHold &) = delete;

    private:
        Dataset &m_dataset;
    };

    [[noreturn]] void error(const QString &message) const;

protected:
    // The statement that reads the rows, and its parameter values.
    virtual QString selectSql() const = 0;
    // What reading all rows adds to selectSql(): the order they come in.
    virtual QString orderSql() const { return QString(); }
    virtual QVariantList selectParams() const { return {}; }
    // The table new records go to and records are deleted from (changed
    // columns go back to the table each comes from); empty: read only.
    virtual QString updateTable() const { return {}; }
    virtual bool isTableDataset() const { return false; }
    // The tables the rows are read from.
    virtual QStringList tablesRead() const;

private:
    friend class DataSource;
    friend class Field;
    friend class Connection;
    class MasterLink;

    // Rows read from the store into rows of their own, with the columns
    // they came in; the dataset has not taken them yet.
    struct FreshRows {
        RowStore rows;
        std::vector<ColumnInfo> columns;
        bool ordered = false; // read in the order orderSql() gave
    };
    // Reads the rows from the store (a server's answer is waited for with
    // the event loop running); leaves the dataset as it is.
    FreshRows fetchRows() const;
    // Puts rows fetched in place in one step: fields bound to their
    // columns, the rows in the dataset's order. Throws, leaving the dataset
    // as it was, when the columns do not fit the fields.
    void adoptRows(FreshRows fresh);
    void readRows();
    // Puts the rows just read in the dataset's order (a detail's by its
    // master key); keyColumn >= 0: first by the keys in that column.
    void orderReadRows(int keyColumn = -1);
    // Sorts the rows held by the integer in a column.
    void sortOrderBy(int column);
    Store &store() const;
    void rebuildView(bool keepCurrent);
    void applyView(std::vector<int> rows, bool keepCurrent);
    void insertRecord(bool atEnd);
    void checkActive() const;
    int findInView(int row) const;
    void insertIntoOrder(int row, int viewPos);
    bool rowPasses(int row) const;
    // The parsed expression (null for a blank one); throws the dataset's error.
    std::shared_ptr<FilterExpr> parseFilter(const QString &text) const;
    QVariant storedValue(int row, const Field *field) const;
    QVariant lookupValue(int row, const Field *field) const;
    QVariant rowValue(int row, const Field *field) const;
    const QHash<qint64, int> &keyIndex(int column);
    void invalidateIndexes();
    int keyColumnOf(const QString &table) const;
    int mainKeyColumn() const;
    static QString columnOf(const Field *field);

    void writeInsert();
    // readBack: the new row as the store gave it back (a table's), or null.
    void placeInsertedRow(const RowStore *readBack, const QVariant &key, const QVariant &writtenKey);
    void changedColumns(std::vector<QString> &tables, QHash<QString, std::vector<const Field *>> &changedBy) const;
    void writeUpdate();
    void applyUpdate(int row, const std::vector<QString> &tables,
                     const QHash<QString, std::vector<const Field *>> &changedBy);
    // Deletes the row of this key from the store (the rows held stay).
    void writeDelete(qint64 key);
    // Where the row of this key stands in the rows shown (the current
    // record first); -1 when it is not shown.
    int viewPositionOfKey(int keyColumn, qint64 key) const;
    void dropRow(int row, int keyColumn);
    struct UncertainWrite;
    // Runs an update's or delete's statements in one unit of work whose
    // commit the store vouches for. A commit whose outcome the store cannot
    // tell is kept as pending (what it wrote, with the store's token) and
    // reported; any other failure undoes the unit of work and goes on up.
    void writeInUnitOfWork(const QString &savepoint, const std::function<void()> &statements,
                           UncertainWrite pending);
    // A post whose commit went unanswered: asks the store what became of
    // it. Stored: the post is done (and what was typed since is posted);
    // returns true. Not stored: returns false, the post goes on. Unknown:
    // throws, nothing is sent.
    bool settleUncertainWrite();
    void beginEdit();
    void setState(DatasetState state);
    void masterChanged(bool settle);
    // A hold on the rows ended, or a detail left edit or insert: changes of
    // others that waited are read, unless something still holds the rows.
    void rowsReleased();
    // Leaving edit or insert: rows shown for a master record the master
    // moved off meanwhile follow the master now.
    void applyMasterRestriction();
    // What a failed insert or update says: for a detail row whose master
    // record others deleted meanwhile, that (the store's own text otherwise).
    QString detailRowFailure(const QString &storeMessage);
    void masterRowDeleted(qint64 key);
    const QHash<qint64, std::pair<int, int>> &detailRanges() const;
    std::vector<int> restrictedRows() const;
    bool hasStoredMasterRow() const;

    void notifyActive();
    void notifyDataSetChanged();
    void notifyScrolled();
    void notifyRecordChanged(Field *field);
    void notifyState();
    void notifyUpdateData();
    void notifyCheckBrowseMode();
    void notifyRowsRefreshed(const RowChanges *changes);
    // Tells what changed between the rows shown before and after change()
    // (which cannot fail); replaced: the rows held before, when change()
    // replaced them all.
    bool reread(const RowStore &replaced, const std::function<void()> &change);
    // Whether the rows may be read again now: active, following, browsing
    // (in edit or insert the changes wait for post or cancel).
    bool readyToReread();
    // Puts all rows read again in place, in one step.
    bool swapInRows(RowStore rows, std::vector<int> order,
                    std::optional<QHash<qint64, std::pair<int, int>>> detailRanges = std::nullopt);
    // The rows of some keys read again replace those held.
    bool mergeRowsAgain(FollowRows &fresh);
    // Drops the versions of rows that rows read again replaced.
    void dropReplacedRows();
    // The automatic key a table is read in pieces by; null when it is not.
    const Field *pieceKey() const;
    // The rows changed here (not by rows read again), for telling whether
    // rows read meanwhile may be older.
    quint64 ownRowChanges() const { return m_rowsChanges - m_followedChanges; }
    void leftEditing();
    // A change was stored: the desk's other datasets that show its tables
    // take it, and those that look names up in its rows show them anew.
    void tellWrittenHere();

    QString m_name;
    Connection *m_connection;
    std::vector<std::unique_ptr<Field>> m_fields;
    bool m_declaredFields = false;
    std::vector<DataSource *> m_sources;

    DatasetState m_state = DatasetState::Inactive;
    RowStore m_store;
    std::vector<int> m_order;    // every live row, in the dataset's order
    std::vector<int> m_view;     // rows shown: restricted and filtered; -1 is the new row
    int m_cur = 0;
    bool m_bof = true;
    bool m_eof = true;

    // The record in edit or insert.
    std::vector<QVariant> m_buffer;
    std::vector<char> m_changed;
    bool m_modified = false;
    int m_insertPos = -1;        // where the new row stands in the view
    int m_beforeInsertCur = 0;

    // Indexes by integer key columns: column -> key -> first row.
    mutable QHash<int, QHash<qint64, int>> m_keyIndexes;

    // Master-detail.
    std::unique_ptr<MasterLink> m_masterLink;
    QString m_masterFieldName;
    QString m_detailFieldName;
    int m_detailColumn = -1;
    // Detail rows are kept in m_order sorted by their master key; this hash
    // gives each key's run in m_order (start, count).
    mutable QHash<qint64, std::pair<int, int>> m_detailRanges;
    mutable bool m_detailRangesValid = false;
    // The restriction the rows shown were made for.
    struct Restriction {
        bool restricted = false;
        bool empty = false;
        qint64 key = 0;
        bool operator==(const Restriction &) const = default;
    };
    Restriction currentRestriction() const;
    Restriction m_applied;
    std::vector<Dataset *> m_details;
    Dataset *m_masterDataset = nullptr;
    QHash<QString, int> m_tableKeys; // table -> its column "Код" among those read
    // Whether the user may write the table written to: read when the
    // dataset opens.
    bool m_mayWrite = true;

    // A write whose commit the store could not confirm or deny. The row it
    // concerns is remembered by its key: rows may be read again meanwhile.
    struct UncertainWrite {
        enum Kind { Insert, Update, Delete };
        Kind kind = Update;
        QString token;
        QVariant key;        // the key of the row inserted, edited or deleted
        QVariant writtenKey; // insert: the key typed in, if any
        std::shared_ptr<RowStore> readBack; // insert: the row as the store gave it back
        std::vector<QVariant> buffer;
        std::vector<char> changed;
    };
    std::optional<UncertainWrite> m_uncertain;

    // Filter.
    QString m_filterText;
    bool m_filtered = false;
    std::shared_ptr<FilterExpr> m_filterExpr;

    // Holds on the rows (RowsHold).
    int m_holds = 0;

    // Following the store.
    std::optional<bool> m_follows;
    bool m_changesWaiting = false;
    // Counts the changes to the rows held (every one goes through
    // invalidateIndexes()): a read in pieces spanning one starts over.
    quint64 m_rowsChanges = 0;
    // A read in pieces under way: the rows so far, the key of the last.
    struct Pieces {
        RowStore rows;
        std::optional<qint64> lastKey;
        quint64 rowsChanges = 0;
    };
    std::unique_ptr<Pieces> m_pieces;
    // Changes to the rows held that rows read again made.
    quint64 m_followedChanges = 0;
};

// A table dataset: every row of one table.
class Table : public Dataset {
public:
    Table(QString name, Connection *connection, QString tableName);
    const QString &tableName() const { return m_table; }

protected:
    QString selectSql() const override;
    QString orderSql() const override;
    QString updateTable() const override { return m_table; }
    bool isTableDataset() const override { return true; }
    QStringList tablesRead() const override { return {m_table}; }

private:
    QString m_table;
};

// A parameterised query; positional "?" parameters. Its rows can be edited:
// each changed column goes back to its own table, by that table's key.
class Query : public Dataset {
public:
    Query(QString name, Connection *connection);
    const QString &sql() const { return m_sql; }
    // Replaces the text; the parameters are replaced with it (one per "?").
    void setSql(const QString &sql);
    int paramCount() const { return int(m_params.size()); }
    void setParam(int index, const QVariant &value);
    QVariant param(int index) const;
    // The table new rows go to and rows are deleted from when the query
    // reads several (for one table, that table).
    void setUpdateTable(const QString &table);

protected:
    QString selectSql() const override { return m_sql; }
    QVariantList selectParams() const override { return m_params; }
    QString updateTable() const override;

private:
    QString m_updateTable;
    QString m_sql;
    QVariantList m_params;
};

} // namespace db
