/*
 * Recognises the text-changing entries of a line edit's context menu by their captions and gives
 * the key that does the same, so that a caller can send the edit a key press in place of the
 * action.
 */
#include "controls/edit_menu_keys.h"

#include <QAction>
#include <QKeySequence>
#include <QLineEdit>

namespace {

// Qt names the entries with QLineEdit's own (translated) texts; a shortcut
// may follow after a tab.
bool isEntry(const QAction *action, const char *text)
{
    const QString caption = QLineEdit::tr(text);
    // The tab is part of the prefix, so a longer caption that begins with the same words does not
    // match.
    return action->text() == caption || action->text().startsWith(caption + u'\t');
}

QKeyCombination keyOf(QKeySequence::StandardKey standard)
{
    // The first binding of several is taken, and of that its first key; a platform with no binding
    // gives an empty combination.
    const QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    return keys.isEmpty() ? QKeyCombination() : keys.first()[0];
}

} // namespace

EditMenuEntry editMenuEntry(const QAction *action)
{
    if (isEntry(action, "&Undo"))
        return EditMenuEntry::Undo;
    if (isEntry(action, "&Redo"))
        return EditMenuEntry::Redo;
    if (isEntry(action, "Cu&t"))
        return EditMenuEntry::Cut;
    if (isEntry(action, "&Paste"))
        return EditMenuEntry::Paste;
    if (isEntry(action, "Delete"))
        return EditMenuEntry::Delete;
    return EditMenuEntry::Other;
}

QKeyCombination editMenuKey(EditMenuEntry entry)
{
    switch (entry) {
    case EditMenuEntry::Undo:
        return keyOf(QKeySequence::Undo);
    case EditMenuEntry::Redo:
        return keyOf(QKeySequence::Redo);
    case EditMenuEntry::Cut:
        return keyOf(QKeySequence::Cut);
    case EditMenuEntry::Paste:
        return keyOf(QKeySequence::Paste);
    case EditMenuEntry::Delete:
        return QKeyCombination(Qt::Key_Delete);
    case EditMenuEntry::Other:
        break;
    }
    return QKeyCombination();
}
