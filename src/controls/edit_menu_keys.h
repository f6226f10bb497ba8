#pragma once

#include <QKeyCombination>

class QAction;

// The entries of a line edit's standard context menu that change the text.
// The data-aware edits let none of them change the text directly: each goes
// through their key rules (the record goes into edit first, or nothing
// changes).
enum class EditMenuEntry { Other, Undo, Redo, Cut, Paste, Delete };

// Which entry an action of QLineEdit::createStandardContextMenu() is.
EditMenuEntry editMenuEntry(const QAction *action);

// The key that does what the entry does (empty for Other).
QKeyCombination editMenuKey(EditMenuEntry entry);
