/*
 * Runs the grid's one cell editor from opening to closing, and the drop-down list of lookup cells.
 * m_editor is null while no editor is open; typed text waits in the editor, marked by
 * userModified, until writeEditor puts it into the field. leaveCell writes and then closes, and
 * keeps the editor when the write fails. Actions that may fail go through run(), which reports the
 * error and gives the focus back to the editor.
 */
#include "controls/db_grid.h"

#include "prompts/error_reporter.h"
#include "controls/field_link.h"
#include "controls/grid_editor.h"
#include "controls/edit_menu_keys.h"
#include "controls/lookup_popup.h"
#include "db/errors.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

using db::DatasetState;
using gridrules::isEditing;

// The editor's life: opened on the current cell, written into its field,
// closed or discarded; the errors of the grid's actions; the lookup list.

bool DBGrid::openEditor()
{
    if (m_editor)
        return true;
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsEditable))
        return false;
    // The view may still count as editing although m_editor is null, since closeEditor clears the
    // pointer before the base class has closed the editor.
    if (state() == QAbstractItemView::EditingState)
        return false;
    edit(index);
    // edit() returns nothing; m_editor, set by the delegate's createEditor, tells whether an
    // editor was made.
    return m_editor != nullptr;
}

QString DBGrid::cellEditText() const
{
    return m_editor ? m_editor->index.data(Qt::EditRole).toString() : QString();
}

void DBGrid::loadEditor(bool force)
{
    if (!m_editor)
        return;
    // The flag must go first, because setEditorData leaves an editor with typed text alone.
    if (force)
        m_editor->userModified = false;
    m_delegate->setEditorData(m_editor, m_editor->index);
}

void DBGrid::writeEditor()
{
    if (!m_editor || !m_editor->userModified || m_editor->lookup)
        return;
    db::Field *field = m_model->fieldAt(m_editor->index.column());
    if (!field)
        return;
    // If this throws, userModified stays set and the text is still pending.
    field->setAsString(m_editor->text());
    // Tested again, as the write may have led to the editor being closed. The reload then shows
    // the field's own form of the text.
    if (m_editor) {
        m_editor->userModified = false;
        loadEditor(false);
    }
}

bool DBGrid::leaveCell()
{
    if (!m_editor)
        return true;
    if (!run([this] { writeEditor(); }))
        return false;
    discardEditor();
    return true;
}

void DBGrid::discardEditor()
{
    if (m_editor) {
        Editor *editor = m_editor;
        // Cleared before the closing starts, so that code run by it finds no open editor to write.
        m_editor = nullptr;
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor == m_editor)
        m_editor = nullptr;
    if (m_popup->isVisible())
        m_popup->closePopup();
    QTableView::closeEditor(editor, hint);
}

void DBGrid::editorMenu(QContextMenuEvent *event)
{
    if (!m_editor)
        return;
    // popup() returns at once, so the editor may be gone when an entry is chosen; the guarded
    // pointer is null then.
    QPointer<Editor> editor = m_editor;
    QMenu *menu = editor->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The entries that change the text act as their keys, through the
    // editor's key rules: the record goes into edit first, or nothing
    // changes.
    for (QAction *action : menu->actions()) {
        const EditMenuEntry entry = editMenuEntry(action);
        if (entry == EditMenuEntry::Other)
            continue;
        const QKeyCombination key = editMenuKey(entry);
        // Cuts the line edit's own handler off, which would change the text without asking the
        // grid.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [editor, key] {
            if (!editor)
                return;
            QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
            // The press passes the delegate's event filter, so editorEvent judges it like a typed
            // key.
            QCoreApplication::sendEvent(editor, &press);
        });
    }
    menu->popup(event->globalPos());
    event->accept();
}

bool DBGrid::run(const std::function<void()> &action)
{
    if (runReporting(action))
        return true;
    if (m_editor)
        m_editor->setFocus();
    return false;
}

bool DBGrid::autoEdit()
{
    db::Dataset *ds = m_model->dataset();
    if (!ds)
        return false;
    // A record already in edit or insert counts as success; otherwise ok stays false when edit()
    // refuses or fails.
    if (isEditing(ds))
        return true;
    bool ok = false;
    if (!run([&] { ok = dataSource()->edit(); }))
        return false;
    return ok;
}

bool DBGrid::newRecordUnchanged() const
{
    const db::Dataset *ds = m_model->dataset();
    return ds && ds->state() == DatasetState::Insert && !ds->isModified() && !isEditorModified();
}

bool DBGrid::fieldAcceptsChar(const db::Field *field, QChar c)
{
    // Without the "::" this method would call itself without end.
    return ::fieldAcceptsChar(field, c);
}

void DBGrid::refuse(QChar c)
{
    QApplication::beep();
    emit charRefused(c);
}

void DBGrid::escape()
{
    // The first Escape drops the typed text and leaves the record in edit; with nothing typed,
    // Escape cancels the record's changes.
    if (m_editor && m_editor->userModified) {
        loadEditor(true);
        discardEditor();
        return;
    }
    discardEditor();
    db::Dataset *ds = m_model->dataset();
    if (isEditing(ds))
        run([ds] { ds->cancel(); });
}

void DBGrid::focusLeftGrid()
{
    db::Dataset *ds = m_model->dataset();
    if (!ds)
        return;
    // The open list belongs to the cell being edited, so the focus has not really left.
    if (m_popup->isVisible())
        return;
    // Comes before the write: a new record with nothing entered is cancelled, not left in insert.
    if (newRecordUnchanged()) {
        discardEditor();
        run([ds] { ds->cancel(); });
        return;
    }
    if (m_editor) {
        if (!run([this] { writeEditor(); }))
            return; // the editor has the focus back, with its text
        discardEditor();
    }
}

// ----------------------------------------------------------------- lookup

bool DBGrid::dropDown()
{
    const db::Field *field = currentField();
    if (!field || !field->isLookup() || !m_model->canModifyColumn(m_column))
        return false;
    if (!openEditor())
        return false;
    const db::Field *key = m_model->lookupKeyField(m_column);
    const QVariant current = key ? key->value() : QVariant();
    // The highlighted record becomes current in the shared list dataset.
    if (current.isValid())
        run([&] { field->lookupDataset()->locate(field->lookupKeyFieldName(), current); });
    const QRect cell = visualRect(currentIndex());
    const QRect anchor(viewport()->mapToGlobal(cell.topLeft()), cell.size());
    // Kept for lookupChosen, which drops the choice if another record is current by then.
    m_poppedUpFor = m_model->dataset() ? m_model->dataset()->currentRecordKey() : QVariant();
    m_popup->popup(field->lookupDataset(), field->lookupKeyFieldName(), field->lookupResultFieldName(), current,
                   anchor);
    return true;
}

void DBGrid::lookupChosen(const QVariant &key)
{
    const int column = m_editor ? m_editor->index.column() : m_column;
    const db::Field *field = m_model->fieldAt(column);
    db::Field *keyField = m_model->lookupKeyField(column);
    if (!field || !keyField || !field->lookupDataset())
        return;
    // A record others deleted while the list was open took the current
    // record with it: the choice was not meant for the one now current.
    if (!m_model->dataset() || m_model->dataset()->currentRecordKey() != m_poppedUpFor)
        return;
    run([&] {
        // The chosen record becomes current in the shared list dataset.
        field->lookupDataset()->locate(field->lookupKeyFieldName(), key);
        // The choice is stored in the key field, not in the lookup field. If the record cannot go
        // into edit, the list has moved but nothing is written.
        if (autoEdit())
            keyField->setValue(key);
    });
    // Done after a failure too, so the editor shows what the record really holds.
    if (m_editor) {
        loadEditor(true);
        m_editor->setFocus();
        m_editor->selectAll();
    }
}
