// Record values, the browse, edit and insert states, posting and cancelling.
#include "db/dataset.h"

#include "db/dataset_cells.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace db {

// ----------------------------------------------------------------- values

QVariant Dataset::storedValue(int row, const Field *field) const
{
    // A negative row is a record not yet in the store, and a negative column a field without a
    // stored cell; both read as null.
    if (row < 0 || field->column < 0)
        return {};
    return field->normalize(rawValue(m_store, m_store.cell(row, field->column)));
}

QVariant Dataset::lookupValue(int row, const Field *field) const
{
    Dataset *ld = field->lookupDataset();
    const Field *kf = findField(field->keyFieldName());
    if (!ld || !kf || !ld->isActive())
        return {};
    // Row -2 stands for the record being edited: its key comes from the edit buffer through
    // currentValue, so a lookup follows a key that has been changed but not posted.
    const QVariant key = (row == -2) ? currentValue(kf) : rowValue(row, kf);
    QVariant result = ld->lookup(field->lookupKeyFieldName(), key, field->lookupResultFieldName());
    if (!result.isValid())
        return {};
    // The found value takes the text form its own field gives it, and that text is then normalized
    // to this field's type.
    const Field *rf = ld->findField(field->lookupResultFieldName());
    return field->normalize(rf ? rf->format(result) : result.toString());
}

QVariant Dataset::rowValue(int row, const Field *field) const
{
    if (field->isLookup())
        return lookupValue(row, field);
    return storedValue(row, field);
}

QVariant Dataset::currentValue(const Field *field) const
{
    if (!isActive() || m_view.empty())
        return {};
    // While editing, values come from m_buffer, which has one slot per field index. Lookup slots
    // are never filled, so lookups are worked out from the buffered key instead.
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) {
        if (field->isLookup())
            return lookupValue(-2, field);
        return m_buffer[size_t(field->index())];
    }
    return rowValue(m_view[size_t(m_cur)], field);
}

QVariant Dataset::valueAt(int recNo, const Field *field) const
{
    if (!isActive() || recNo < 0 || recNo >= int(m_view.size()))
        return {};
    // The record being edited must show its buffer; the store still has the old values, or no row
    // at all for an insert.
    if (recNo == m_cur && (m_state == DatasetState::Edit || m_state == DatasetState::Insert))
        return currentValue(field);
    const int row = m_view[size_t(recNo)];
    return row < 0 ? QVariant() : rowValue(row, field);
}

bool Dataset::isNewRecordAt(int recNo) const
{
    return recNo >= 0 && recNo < int(m_view.size()) && m_view[size_t(recNo)] < 0;
}

void Dataset::setFieldValue(Field *field, const QVariant &value)
{
    checkActive();
    if (field->isLookup() || field->isReadOnly())
        error(u"Field '%1' cannot be modified"_s.arg(field->displayName()));
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        error(u"Dataset not in edit or insert mode"_s);
    m_buffer[size_t(field->index())] = field->normalize(value);
    m_changed[size_t(field->index())] = 1;
    m_modified = true;
    notifyRecordChanged(field);
    // Lookup fields keyed on this field now give another result although nobody set them, so they
    // are announced too.
    for (const auto &f : m_fields)
        if (f->isLookup() && f->keyFieldName() == field->name())
            notifyRecordChanged(f.get());
}

// ---------------------------------------------------------------- editing

void Dataset::setState(DatasetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    notifyState();
}

void Dataset::beginEdit()
{
    const int row = m_view[size_t(m_cur)];
    m_buffer.assign(m_fields.size(), QVariant());
    m_changed.assign(m_fields.size(), 0);
    // Lookup fields keep an empty slot, since they are derived on each read. The buffer is
    // complete before setState notifies, so a listener reading values at that moment finds them.
    for (const auto &f : m_fields)
        if (!f->isLookup())
            m_buffer[size_t(f->index())] = storedValue(row, f.get());
    m_modified = false;
    setState(DatasetState::Edit);
}

void Dataset::edit()
{
    checkActive();
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
        return;
    if (!canModify())
        error(u"Cannot modify a read-only dataset"_s);
    if (m_view.empty()) {
        insert();
        return;
    }
    beginEdit();
}

void Dataset::insert()
{
    insertRecord(false);
}

void Dataset::append()
{
    insertRecord(true);
}

void Dataset::insertRecord(bool atEnd)
{
    checkActive();
    if (!canModify())
        error(u"Cannot modify a read-only dataset"_s);
    // Pending edits are posted or cancelled first, because either can move m_cur or change m_view,
    // and both are read below.
    checkBrowseMode();
    if (m_masterDataset && !hasStoredMasterRow())
        error(u"Cannot add a record before its master record is stored; post the master record first"_s);
    m_beforeInsertCur = m_cur;
    // With three rows and m_cur at 1, insert puts the new entry at 1 and pushes the old record to
    // 2, while append puts it at 3. The entry is -1 because no store row exists yet.
    const int pos = (atEnd || m_view.empty()) ? int(m_view.size()) : m_cur;
    m_view.insert(m_view.begin() + pos, -1);
    m_cur = pos;
    m_insertPos = pos;
    m_buffer.assign(m_fields.size(), QVariant());
    m_changed.assign(m_fields.size(), 0);
    if (m_masterDataset) {
        // The new row belongs to the master's current record.
        Field *df = findField(m_detailFieldName);
        const Field *mf = m_masterDataset->findField(m_masterFieldName);
        if (df && mf) {
            m_buffer[size_t(df->index())] = df->normalize(m_masterDataset->currentValue(mf));
            m_changed[size_t(df->index())] = 1;
        }
    }
    // The prefilled master key does not count as a modification, so checkBrowseMode cancels a new
    // record nobody has typed into rather than posting it.
    m_modified = false;
    // Insert leaves the flags as they were; append is never at the beginning.
    if (atEnd)
        m_bof = false;
    m_state = DatasetState::Insert;
    notifyDataSetChanged();
    notifyState();
}

void Dataset::updateRecord()
{
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
        notifyUpdateData();
}

void Dataset::checkBrowseMode()
{
    if (!isActive())
        return;
    notifyCheckBrowseMode();
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) {
        // This has to run before m_modified is read: a value set through setFieldValue during the
        // notification turns the flag on, and with it the choice from cancel to post.
        updateRecord();
        if (m_modified)
            post();
        else
            cancel();
    }
}

void Dataset::post()
{
    checkActive();
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        error(u"Dataset not in edit or insert mode"_s);
    updateRecord();
    // Details settle their own rows before the master writes.
    notifyCheckBrowseMode();
    // While the store is waited for, the rows stay as they are.
    const RowsHold hold(*this);
    // Either write is skipped when settleUncertainWrite returns true. An exception from this block
    // leaves the method with the state, buffer and m_modified unchanged, so the record is still
    // being edited and can be posted again.
    if (!settleUncertainWrite()) {
        if (m_state == DatasetState::Insert)
            writeInsert();
        else
            writeUpdate();
    }
    m_modified = false;
    m_buffer.clear();
    m_changed.clear();
    m_bof = m_eof = false;
    // The state must leave Edit or Insert before anything below reads values, because currentValue
    // would otherwise index the buffer that was just cleared.
    m_state = DatasetState::Browse;
    applyMasterRestriction();
    notifyState();
    notifyDataSetChanged();
    leftEditing();
    if (m_masterDataset)
        m_masterDataset->rowsReleased();
    tellWrittenHere();
}

void Dataset::cancel()
{
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;
    // Details settle their own rows before the master's record goes back.
    notifyCheckBrowseMode();
    m_uncertain.reset();
    if (m_state == DatasetState::Insert) {
        // The new entry is searched for by its -1 marker instead of trusting the remembered
        // position, and nothing is erased if it is gone.
        m_insertPos = findInView(-1);
        if (m_insertPos >= 0)
            m_view.erase(m_view.begin() + m_insertPos);
        // The cursor returns to where it was before the insert: appending to three rows from
        // position 2 moves it to 3, and cancelling brings it back to 2. The inner max keeps the
        // upper bound at 0 for an empty view, as std::clamp needs it not to be below the lower
        // one.
        m_cur = std::clamp(m_beforeInsertCur, 0, std::max(0, int(m_view.size()) - 1));
        m_insertPos = -1;
    }
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    m_bof = m_eof = m_view.empty();
    m_state = DatasetState::Browse;
    applyMasterRestriction();
    notifyState();
    notifyDataSetChanged();
    leftEditing();
    if (m_masterDataset)
        m_masterDataset->rowsReleased();
}

void Dataset::remove()
{
    checkActive();
    // A record still being inserted has nothing in the store to delete, so dropping it is the same
    // as cancelling.
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (m_view.empty())
        error(u"Cannot perform this operation on an empty dataset"_s);
    if (!canModify())
        error(u"Cannot modify a read-only dataset"_s);
    notifyCheckBrowseMode();
    // The record is known by its key while the store is waited for, and
    // the rows stay as they are meanwhile.
    const RowsHold hold(*this);
    const int keyColumn = mainKeyColumn();
    const int row = m_view[size_t(m_cur)];
    qint64 key = 0;
    if (row < 0 || !cellKey(m_store, m_store.cell(row, keyColumn), &key))
        error(u"The record has no key; it cannot be deleted"_s);
    writeDelete(key);
    // The position is looked up again by key after the write instead of reusing m_cur, and a row
    // no longer in the view is simply not erased.
    const int pos = viewPositionOfKey(keyColumn, key);
    if (pos >= 0) {
        dropRow(m_view[size_t(pos)], keyColumn);
        m_view.erase(m_view.begin() + pos);
        // Removing an entry above the cursor shifts the current record up by one, so m_cur follows
        // it. When the current entry itself goes, m_cur stays and lands on the next record, or is
        // pulled back below if it was the last.
        if (pos < m_cur)
            --m_cur;
    }
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    if (m_cur >= int(m_view.size()))
        m_cur = std::max(0, int(m_view.size()) - 1);
    m_bof = m_eof = m_view.empty();
    m_state = DatasetState::Browse;
    notifyState();
    notifyDataSetChanged();
    tellWrittenHere();
}

void Dataset::refresh()
{
    checkActive();
    checkBrowseMode();
    // The rows are read into rows of their own while the store is waited
    // for, and put in place in one step: what is shown meanwhile stays as it
    // is, and a failure leaves it so.
    const RowsHold hold(*this);
    // The key has to be taken before adoptRows replaces the rows, as it is what finds the same
    // record again afterwards.
    const QVariant key = currentRecordKey();
    const int oldCur = m_cur;
    // Changes others made before this read are in it; those told while it
    // waits for the store may not be.
    const bool waited = std::exchange(m_changesWaiting, false);
    try {
        adoptRows(fetchRows());
    } catch (...) {
        // After a failed read, both the earlier changes and those told during the wait are still
        // outstanding, so the flag is set if either was.
        m_changesWaiting = m_changesWaiting || waited;
        throw;
    }
    rebuildView(false);
    int pos = -1;
    const int keyColumn = mainKeyColumn();
    qint64 k = 0;
    if (keyColumn >= 0 && variantKey(key, &k))
        pos = viewPositionOfKey(keyColumn, k);
    if (!m_view.empty()) {
        // If the record is gone or has no integer key, the old position is kept within range:
        // position 4 in a view now holding three rows becomes 2.
        m_cur = pos >= 0 ? pos : std::clamp(oldCur, 0, int(m_view.size()) - 1);
        m_bof = m_eof = false;
    }
    notifyDataSetChanged();
}

} // namespace db
