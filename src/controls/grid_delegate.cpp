/*
 * Makes the line edit for a grid cell and keeps the grid's m_editor in step: createEditor sets it,
 * destroyEditor clears it. Text flows one way here, from the model into the editor, and stops once
 * the user has typed. The editor's events go to the grid's editorEvent, which decides what keys
 * and drops may do.
 */
#include "controls/grid_delegate.h"

#include "controls/grid_editor.h"
#include "prompts/user_action.h"

DBGridDelegate::DBGridDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid)
{
}

QWidget *DBGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    DatasetTableModel *model = m_grid->m_model;
    const db::Field *field = model->fieldAt(index.column());
    if (!field)
        return nullptr;
    auto *editor = new DBGrid::Editor(parent);
    editor->index = index;
    const bool writable = model->canModifyColumn(index.column());
    editor->setReadOnly(!writable);
    if (field->isLookup()) {
        editor->lookup = true;
        editor->setReadOnly(true);
        if (writable) {
            editor->addDropDownButton();
            QObject::connect(editor->button, &QToolButton::clicked, m_grid, reporting([grid = m_grid] { grid->dropDown(); }));
        }
    } else {
        if (field->dataType() == db::FieldType::Text && field->size() > 0)
            editor->setMaxLength(field->size());
        if (field->isNumeric())
            editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // textEdited comes from the user's input and not from setText, so loading the editor leaves
    // userModified as it was.
    QObject::connect(editor, &QLineEdit::textEdited, editor, [editor] { editor->userModified = true; });
    m_grid->m_editor = editor;
    return editor;
}

void DBGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *ed = static_cast<DBGrid::Editor *>(editor);
    if (ed->userModified)
        return;
    const QString text = index.data(Qt::EditRole).toString();
    // setText puts the cursor at the end and drops the undo history, so an equal text is not set
    // again.
    if (ed->text() != text)
        ed->setText(text);
}

void DBGridDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // The grid writes the field itself (Enter, a move, leaving the grid).
}

void DBGridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                          const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

void DBGridDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    // By now m_editor may be null or point to a newer editor, which must not be lost.
    if (m_grid->m_editor == editor)
        m_grid->m_editor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool DBGridDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The base class's filter is not called, so its commit and close on Tab, Enter or a loss of
    // focus does not happen.
    return runReporting(false, [&]() -> bool {
        if (m_grid->m_editor && watched == m_grid->m_editor)
            return m_grid->editorEvent(m_grid->m_editor, event);
        return false;
    });
}
