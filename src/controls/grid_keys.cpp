/*
 * Decides what keys, mouse presses, drops and input-method text do in the grid. handleKey serves
 * both the grid (from keyPressEvent) and the open editor (from editorEvent), told apart by
 * inEditor. A key it leaves goes to typeIntoCell in the grid, which opens an editor and sends the
 * key on, or to allowEditorChange in the editor, which puts the record into edit before the text
 * may change. Both paths run under runReporting, so a failure is reported and does not escape into
 * Qt's event loop.
 */
#include "controls/db_grid.h"

#include "controls/grid_editor.h"
#include "prompts/user_action.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

// The grid's key table and mouse rules.

bool DBGrid::handleKey(QKeyEvent *event, bool inEditor)
{
    // Other flags are masked out, the keypad's among them, so Insert on the numeric pad also
    // passes the test for no modifier.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool shift = mods & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        if (alt)
            dropDown();
        else
            priorRow();
        return true;
    case Qt::Key_Down:
        if (alt)
            dropDown();
        else
            nextRow();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // Whole rows that fit make a page: a viewport 205 high with rows of 20 moves by 10. The
        // lower bounds prevent a division by zero and a step of zero.
        const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
        const int page = std::max(1, viewport()->height() / rowHeight);
        moveBy(event->key() == Qt::Key_PageUp ? -page : page);
        return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (alt)
            return false;
        if (ctrl) {
            // Tab belongs to the cells; Ctrl+Tab leaves the grid.
            if (leaveCell())
                QWidget::focusNextPrevChild(!shift && event->key() == Qt::Key_Tab);
            return true;
        }
        tab(!shift && event->key() == Qt::Key_Tab);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (ctrl) {
            if (event->key() == Qt::Key_Home)
                firstRecord();
            else
                lastRecord();
            return true;
        }
        // Inside the editor Home and End move the text cursor.
        if (inEditor)
            return false;
        setCurrentColumn(event->key() == Qt::Key_Home ? firstVisualColumn() : lastVisualColumn());
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (inEditor || m_column < 0)
            return false;
        // Columns may stand in another order than the model's, so the step is made in visual
        // positions and turned back into a logical column. At either end the key is used up
        // without a move.
        const int visual = horizontalHeader()->visualIndex(m_column) + (event->key() == Qt::Key_Left ? -1 : 1);
        if (visual >= 0 && visual < m_model->columnCount())
            setCurrentColumn(horizontalHeader()->logicalIndex(visual));
        return true;
    }
    case Qt::Key_Insert:
        if (mods != Qt::NoModifier)
            return false;
        insertRecord();
        return true;
    case Qt::Key_Delete:
        // Plain Delete is left for the editor's text; with Ctrl it deletes the record.
        if (!ctrl)
            return false;
        deleteRecord();
        return true;
    case Qt::Key_F2:
        if (!inEditor)
            openEditor();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (inEditor)
            leaveCell();
        else
            openEditor();
        return true;
    case Qt::Key_Escape:
        escape();
        return true;
    default:
        return false;
    }
}

bool DBGrid::allowEditorChange(QKeyEvent *event)
{
    const bool ctrlOrAlt = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const QString text = event->text();
    const bool typed = !ctrlOrAlt && !text.isEmpty() && text.at(0).isPrint();
    // Keys that change nothing, such as cursor moves and copying, pass without putting the record
    // into edit.
    const bool changes = typed || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
        || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
        || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)
        || event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteStartOfWord)
        || event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine);
    if (!changes)
        return true;
    // A lookup cell's text follows from its key, so typing is refused with a beep and other
    // changing keys are dropped silently.
    if (!m_editor || m_editor->lookup) {
        if (typed)
            refuse(text.at(0));
        return false;
    }
    if (!m_model->canModifyColumn(m_editor->index.column()))
        return false;
    if (typed) {
        const db::Field *field = m_model->fieldAt(m_editor->index.column());
        // One key event may carry several characters; a single unfit one refuses them all.
        for (const QChar c : text) {
            if (!fieldAcceptsChar(field, c)) {
                refuse(c);
                return false;
            }
        }
    }
    // Comes last, so a refused key leaves the dataset's state as it was.
    return autoEdit();
}

// True means the key is used up, also when it was refused; false lets keyPressEvent ignore it.
bool DBGrid::typeIntoCell(QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const bool backspace = event->key() == Qt::Key_Backspace;
    const QString text = event->text();
    if (!backspace && (text.isEmpty() || !text.at(0).isPrint()))
        return false;
    db::Dataset *ds = m_model->dataset();
    const db::Field *field = currentField();
    if (!ds || !field)
        return false;
    if (field->isLookup()) {
        openEditor();
        if (!backspace)
            refuse(text.at(0));
        return true;
    }
    if (!m_model->canModifyColumn(m_column))
        return true;
    if (!backspace && !fieldAcceptsChar(field, text.at(0))) {
        refuse(text.at(0));
        return true;
    }
    // Typing into an empty grid starts its first record.
    if (ds->isEmpty() && !autoEdit())
        return true;
    if (!openEditor())
        return true;
    // The copy reaches editorEvent through the delegate's filter, so allowEditorChange checks it
    // again and puts the record into edit there.
    QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers(), text, event->isAutoRepeat(), ushort(event->count()));
    QCoreApplication::sendEvent(m_editor, &copy);
    return true;
}

bool DBGrid::editorEvent(Editor *editor, QEvent *event)
{
    Q_UNUSED(editor);
    if (event->type() == QEvent::ShortcutOverride) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver the key as a normal press instead of firing a
        // window shortcut on it.
        if (ke->key() == Qt::Key_Escape || ke->key() == Qt::Key_Insert
            || (ke->key() == Qt::Key_Delete && (ke->modifiers() & Qt::ControlModifier))) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::ContextMenu) {
        editorMenu(static_cast<QContextMenuEvent *>(event));
        return true;
    }
    // A read-only editor takes no text, so its event goes on without an attempt to edit the
    // record.
    if (event->type() == QEvent::Drop) {
        // Text dropped into the editor changes the record as typing does.
        if ((m_editor && m_editor->isReadOnly()) || autoEdit())
            return false;
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        // Text an input method commits changes the record as typing does.
        auto *im = static_cast<QInputMethodEvent *>(event);
        // An empty commit string means text still being composed, which is not yet part of the
        // editor's text and needs no edit.
        if (im->commitString().isEmpty() || (m_editor && m_editor->isReadOnly()) || autoEdit())
            return false;
        im->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    if (handleKey(ke, true)) {
        // Accepted as well as filtered, so that the key does not travel on to the editor's parent
        // widgets.
        ke->accept();
        return true;
    }
    if (!allowEditorChange(ke)) {
        ke->accept();
        return true;
    }
    return false;
}

bool DBGrid::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Escape || ke->key() == Qt::Key_Insert || ke->key() == Qt::Key_F2
            || (ke->key() == Qt::Key_Delete && (ke->modifiers() & Qt::ControlModifier))) {
            event->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    runReporting([&] {
        // The key table comes first, so that its keys are not taken for text. A key neither method
        // wants is ignored and goes to the parent.
        if (handleKey(event, false) || typeIntoCell(event)) {
            event->accept();
            return;
        }
        event->ignore();
    });
}

// ------------------------------------------------------------------ mouse

void DBGrid::mousePressEvent(QMouseEvent *event)
{
    runReporting([&] {
        event->accept();
        // An open editor keeps the focus during a click; otherwise the grid takes it.
        if (!isOwnWidget(QApplication::focusWidget()))
            setFocus(Qt::MouseFocusReason);
        if (event->button() != Qt::LeftButton)
            return;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid())
            return;
        // A press on the current cell opens its editor, one on another cell moves there.
        if (index.row() == m_model->currentRow() && index.column() == m_column)
            openEditor();
        else
            moveToCell(index.row(), index.column());
    });
}

void DBGrid::mouseMoveEvent(QMouseEvent *event)
{
    // The base class is not called, so dragging selects no cells.
    event->accept();
}

void DBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first press of a double click has already moved to the cell, so this second one finds it
    // current and opens the editor.
    mousePressEvent(event);
}

