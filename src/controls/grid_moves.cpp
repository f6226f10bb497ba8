/*
 * Moves the grid's current record and cell, and adds or deletes records. Each move takes the
 * dataset from the model, gives up when leaveCell() refuses, and only then makes the dataset call
 * inside run(). Moves by cell build on moves by record: moveToCell() uses moveToRow(), and tab()
 * uses nextRow() and priorRow(). Deleting differs, as it discards the editor instead of leaving
 * the cell.
 */
#include "controls/db_grid.h"

#include "controls/delete_question.h"
#include "controls/grid_editor.h"

// The grid's record moves: each writes the open editor first.

bool DBGrid::priorRow()
{
    db::Dataset *ds = m_model->dataset();
    if (!ds || !leaveCell())
        return false;
    // recNo() counts from 0: with 5 records the last is 4. An untouched new record there is only
    // cancelled, with no moveBy(-1) on top.
    if (newRecordUnchanged() && ds->recNo() == ds->recordCount() - 1)
        return run([ds] { ds->cancel(); });
    return run([ds] { ds->moveBy(-1); });
}

bool DBGrid::nextRow()
{
    db::Dataset *ds = m_model->dataset();
    if (!ds || !leaveCell())
        return false;
    if (newRecordUnchanged()) {
        // At the end an untouched new record stays; elsewhere it is dropped.
        if (ds->recNo() == ds->recordCount() - 1)
            return true;
        return run([ds] { ds->cancel(); });
    }
    bool atEnd = false;
    if (!run([&] {
            ds->moveBy(1);
            atEnd = ds->eof();
        }))
        return false;
    // Stepping past the last record starts a new one, but only where the dataset can be modified.
    if (atEnd && ds->canModify())
        return run([ds] { ds->append(); });
    return true;
}

void DBGrid::moveBy(int distance)
{
    db::Dataset *ds = m_model->dataset();
    if (!ds || !leaveCell())
        return;
    run([&] { ds->moveBy(distance); });
}

bool DBGrid::moveToRow(int row)
{
    db::Dataset *ds = m_model->dataset();
    if (!ds || !leaveCell())
        return false;
    if (row == ds->recNo())
        return true;
    // An untouched new record is dropped by the move: the rows after it
    // close up.
    if (newRecordUnchanged() && row > ds->recNo())
        --row;
    // With an untouched new record at 2, a wanted row 5 has become 4 here, while row 1 stays 1.
    return run([&] { ds->setRecNo(row); });
}

void DBGrid::moveToCell(int row, int column)
{
    // The column changes only once the row move has succeeded, so a refused move leaves the
    // current cell alone.
    if (row != m_model->currentRow() && !moveToRow(row))
        return;
    setCurrentColumn(column);
}

void DBGrid::tab(bool forward)
{
    if (m_column < 0)
        return;
    const QHeaderView *titles = horizontalHeader();
    // Columns can be shown in another order than the model's, so neighbours are found by visual
    // position and turned back into logical indexes.
    const int visual = titles->visualIndex(m_column);
    const int count = m_model->columnCount();
    if (forward) {
        if (visual < count - 1)
            setCurrentColumn(titles->logicalIndex(visual + 1));
        else if (nextRow())
            setCurrentColumn(firstVisualColumn());
    } else {
        if (visual > 0)
            setCurrentColumn(titles->logicalIndex(visual - 1));
        else if (priorRow())
            setCurrentColumn(lastVisualColumn());
    }
}

void DBGrid::firstRecord()
{
    db::Dataset *ds = m_model->dataset();
    if (ds && leaveCell())
        run([ds] { ds->first(); });
}

void DBGrid::lastRecord()
{
    db::Dataset *ds = m_model->dataset();
    if (ds && leaveCell())
        run([ds] { ds->last(); });
}

void DBGrid::insertRecord()
{
    db::Dataset *ds = m_model->dataset();
    if (!ds || !ds->canModify() || !leaveCell())
        return;
    run([ds] { ds->insert(); });
}

void DBGrid::deleteRecord()
{
    db::Dataset *ds = m_model->dataset();
    if (!ds || !ds->canModify() || ds->isEmpty())
        return;
    if (!askToDeleteCurrent(*ds))
        return;
    // Comes after the question, so that answering no keeps the editor and its text.
    discardEditor();
    run([ds] { ds->remove(); });
}
