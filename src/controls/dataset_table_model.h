#pragma once

#include "db/dataset.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <vector>

// The rows of a data source's dataset as a table: one row per record shown,
// one column per visible field in field order. Values are read on demand
// (Dataset::valueAt), so a dataset of any size costs nothing per row. The
// vertical header tells which row is current and in what state (the grid's
// indicator column).
//
// Signals are kept local: a move of the current record repaints only the two
// rows' indicators; rows are inserted or removed when the dataset's rows
// change; the model is reset only when the dataset opens, closes or is
// replaced (its columns may change).
class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // headerData(row, Qt::Vertical, IndicatorRole): an Indicator as int.
    static constexpr int IndicatorRole = Qt::UserRole + 1;
    enum class Indicator { None, Browse, Edit, Insert };

    explicit DatasetTableModel(QObject *parent = nullptr);
    ~DatasetTableModel() override;

    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const;
    // The open dataset, nullptr while there is none.
    db::Dataset *dataset() const;

    db::Field *fieldAt(int column) const;
    int columnOf(const db::Field *field) const;
    // The row of the current record, -1 when there is none.
    int currentRow() const { return m_current; }
    Indicator indicatorAt(int row) const;
    // Whether a value typed into (or, for a lookup, chosen in) the column
    // can be written: the dataset can be modified and the field (for a
    // lookup its key field) is not read only.
    bool canModifyColumn(int column) const;
    // The key field that a lookup column writes; nullptr for other columns.
    db::Field *lookupKeyField(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Called when the dataset asks for pending text before it writes the
    // record (the grid writes its open editor). May throw db::DbError.
    std::function<void()> onUpdateData;

signals:
    // The current record moved or the rows changed; row as currentRow().
    void currentRowChanged(int row);
    // The dataset entered or left edit or insert.
    void editingChanged();
    // A field of the current record changed.
    void currentRecordChanged();
    // The rows changed as a whole (posted, cancelled, inserted, deleted,
    // refreshed, restricted to another master record).
    void rowsChanged();
    // The dataset opened, closed or was replaced; columns may be new.
    void columnsChanged();

private:
    class Link;
    friend class Link;

    void resetAll();
    void syncRows();
    void scrolled();
    void recordChanged();
    void stateChanged();
    void rowsRefreshed(const db::RowChanges *changes);
    void emitIndicator(int row);
    int newRowOfDataset() const;

    std::unique_ptr<Link> m_link;
    std::vector<db::Field *> m_fields;
    int m_rows = 0;
    int m_current = -1;
    int m_newRow = -1; // where the dataset's new (unposted) record stands
};
