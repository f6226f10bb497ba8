#include "controls/db_edit.h"

#include "controls/edit_menu_keys.h"
#include "prompts/error_reporter.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QLocale>
#include <QMenu>
#include <QTimer>

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent)
{
    m_link.onDataChange = [this] {
        if (!m_writing)
            loadFromField();
    };
    m_link.onEditingChange = [this] {
        updateReadOnly();
        if (!m_writing && !m_link.editing())
            loadFromField();
    };
    m_link.onUpdateData = [this] { updateField(); };
    m_link.onRowsRefreshed = [this] {
        // Rows read again after others changed the store: a text that stays
        // the same keeps the cursor and the selection.
        if (m_writing)
            return;
        if (shownText() == text())
            updateReadOnly();
        else
            loadFromField();
    };
    connect(this, &QLineEdit::textEdited, this, [this] { m_modified = true; });
    setReadOnly(true);
}

void DBEdit::setDataSource(db::DataSource *source)
{
    m_link.setDataSource(source);
    loadFromField();
}

void DBEdit::setDataField(const QString &name)
{
    m_link.setFieldName(name);
    loadFromField();
}

bool DBEdit::hasMask() const
{
    return m_mask.has_value();
}

QString DBEdit::editText() const
{
    const db::Field *f = field();
    if (!f)
        return {};
    if (m_mask) {
        if (f->isNull())
            return m_mask->emptyText();
        if (f->dataType() == db::FieldType::DateTime)
            return maskedDateText(*m_mask, db::dateOf(f->value()));
        return m_mask->editTextFor(f->asString());
    }
    return f->asString();
}

int DBEdit::storedYear() const
{
    const db::Field *f = field();
    return f && f->dataType() == db::FieldType::DateTime && !f->isNull() ? db::dateOf(f->value()).year() : 0;
}

void DBEdit::loadFromField()
{
    db::Field *f = field();
    if (f && !f->editMask().isEmpty()) {
        if (!m_mask || m_mask->source() != f->editMask())
            m_mask.emplace(f->editMask());
    } else {
        m_mask.reset();
    }
    if (f && f->dataType() == db::FieldType::Text && f->size() > 0)
        setMaxLength(f->size());
    else
        setMaxLength(32767);
    m_shownYear = storedYear();
    m_pastedTime = QTime();
    setText(shownText());
    if (!hasFocus())
        setCursorPosition(0); // show a long text from its beginning
    m_modified = false;
    updateReadOnly();
}

QString DBEdit::shownText() const
{
    const db::Field *f = field();
    if (!f)
        return {};
    return hasFocus() && m_link.canModify() ? editText() : f->displayText();
}

void DBEdit::updateReadOnly()
{
    // Browse mode lets nothing be typed but keys that start an edit.
    setReadOnly(!(m_link.canModify() && m_link.editing()));
}

bool DBEdit::startEdit()
{
    if (!m_link.canModify()) {
        // A record that cannot be written (a table the user may only read,
        // a field that cannot be written) refuses every change.
        if (m_link.active())
            QApplication::beep();
        return false;
    }
    if (m_link.editing())
        return true;
    bool ok = false;
    {
        const QScopedValueRollback<bool> writing(m_writing, true);
        runReporting([&] { ok = m_link.edit(); });
    }
    updateReadOnly();
    return ok && m_link.editing();
}

bool DBEdit::acceptsChar(QChar c) const
{
    return fieldAcceptsChar(field(), c);
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    runReporting([&] {
        if (m_mask && hasFocus() && maskedKey(event))
            return;
        const int key = event->key();
        if (key == Qt::Key_Escape) {
            // Put the field's value back and select it.
            db::Field *f = field();
            if (f) {
                setText(hasFocus() && m_link.canModify() ? editText() : f->displayText());
                m_shownYear = storedYear();
                m_pastedTime = QTime();
                m_modified = false;
                selectAll();
            }
            event->accept();
            return;
        }
        const bool cut = event->matches(QKeySequence::Cut) || (key == Qt::Key_Delete && (event->modifiers() & Qt::ShiftModifier));
        const bool paste = event->matches(QKeySequence::Paste);
        QString text = event->text();
        const bool typing = !text.isEmpty() && text[0].isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        const bool erasing = key == Qt::Key_Backspace || key == Qt::Key_Delete;
        const db::Field *f = field();
        if (typing && f && f->dataType() == db::FieldType::Float && text == u".") {
            // The point serves as the decimal separator too, shown as the
            // user's own.
            text = QLocale().decimalPoint();
        }
        if (typing) {
            for (QChar c : text)
                if (!acceptsChar(c)) {
                    QApplication::beep();
                    event->accept();
                    return;
                }
        }
        if (typing || erasing || cut || paste) {
            if (!startEdit()) {
                event->accept();
                return;
            }
        }
        if (typing && text != event->text()) {
            QKeyEvent separator(event->type(), key, event->modifiers(), text, event->isAutoRepeat(), ushort(event->count()));
            QLineEdit::keyPressEvent(&separator);
            event->setAccepted(separator.isAccepted());
            return;
        }
        QLineEdit::keyPressEvent(event);
    });
}

void DBEdit::inputMethodEvent(QInputMethodEvent *event)
{
    runReporting([&] {
        if (!event->commitString().isEmpty() && !startEdit()) {
            event->accept();
            return;
        }
        QLineEdit::inputMethodEvent(event);
    });
}

QMenu *DBEdit::createEditMenu()
{
    // Qt's own edit menu, built as for a writable edit whenever the record
    // can be written (in browse mode the edit is read-only only until a key
    // starts the edit).
    const bool readOnly = isReadOnly();
    if (m_link.canModify())
        setReadOnly(false);
    QMenu *menu = createStandardContextMenu();
    setReadOnly(readOnly);
    for (QAction *action : menu->actions()) {
        const EditMenuEntry entry = editMenuEntry(action);
        if (entry == EditMenuEntry::Other)
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        if (entry == EditMenuEntry::Undo || entry == EditMenuEntry::Redo) {
            const bool undo = entry == EditMenuEntry::Undo;
            connect(action, &QAction::triggered, this, [this, undo] {
                runReporting([&] {
                    if (!startEdit())
                        return;
                    undo ? QLineEdit::undo() : QLineEdit::redo();
                });
            });
            continue;
        }
        // Through the same path as the keys: automatic edit, the mask, the
        // size, the paste rules.
        const QKeyCombination key = editMenuKey(entry);
        connect(action, &QAction::triggered, this, [this, key] {
            if (!hasFocus()) {
                // The selection the menu was opened on is what it acts on.
                const int start = selectionStart();
                const int length = int(selectedText().size());
                const int cursor = cursorPosition();
                setFocus(Qt::OtherFocusReason);
                if (start >= 0)
                    setSelection(start, length);
                else
                    setCursorPosition(cursor);
            }
            QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
            keyPressEvent(&press);
        });
    }
    return menu;
}

void DBEdit::contextMenuEvent(QContextMenuEvent *event)
{
    runReporting([&] {
        QMenu *menu = createEditMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        event->accept();
    });
}

void DBEdit::focusInEvent(QFocusEvent *event)
{
    runReporting([&] {
        QLineEdit::focusInEvent(event);
        if (!m_modified && field() && m_link.canModify()) {
            // (The same text again would lose the selection, as when the
            // focus comes back from the edit menu.)
            if (text() != editText())
                setText(editText());
            if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
                selectAll();
        }
    });
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    runReporting([&] {
        // Only leaving for another control writes the text: when a box or
        // another window takes the activation, it stays as typed until the user
        // leaves the edit or the record is posted.
        if (leavesControl(event) && m_modified && m_link.editing()) {
            if (m_mask && !checkMaskedText()) {
                QLineEdit::focusOutEvent(event);
                return;
            }
            const bool ok = runReporting([this] { updateField(); });
            if (!ok) {
                // The text stays for correction: back into the edit, selected.
                QTimer::singleShot(0, this, [this] {
                    setFocus();
                    selectAll();
                });
                QLineEdit::focusOutEvent(event);
                return;
            }
        }
        QLineEdit::focusOutEvent(event);
        // A pop-up (the edit menu among them) leaves the edit as it is.
        if (!m_modified && event->reason() != Qt::PopupFocusReason) {
            db::Field *f = field();
            setText(f ? f->displayText() : QString());
            setCursorPosition(0);
        }
    });
}

void DBEdit::updateField()
{
    if (!m_modified)
        return;
    db::Field *f = field();
    if (!f || !m_link.editing())
        return;
    // While the control writes, its own change notices are not reloaded.
    const QScopedValueRollback<bool> writing(m_writing, true);
    if (m_mask) {
        const QString typed = text();
        if (isMaskEmpty(typed)) {
            f->clear();
        } else if (!m_mask->isComplete(typed)) {
            throw db::DbError(EditMask::kInvalidInputText);
        } else if (f->dataType() == db::FieldType::DateTime) {
            // Year digits the user left as they were keep their century; a
            // year typed with four digits is that year.
            const QDate date = readMaskedDate(m_mask->fieldText(typed.left(m_mask->length())) + typed.mid(m_mask->length()),
                                              QLocale(), QDate::currentDate().year(), m_shownYear);
            f->setValue(db::dateValue(date, m_pastedTime));
            m_modified = false;
            // From now on the edit shows the date as the mask does.
            if (hasFocus())
                setText(editText());
            m_shownYear = date.year();
            m_pastedTime = QTime();
            return;
        } else {
            f->setAsString(m_mask->fieldText(typed));
        }
    } else {
        f->setAsString(text());
    }
    m_modified = false;
}

bool DBEdit::isMaskEmpty(const QString &typed) const
{
    // No place filled: the field is emptied rather than refused.
    return typed == m_mask->emptyText() || m_mask->fieldText(typed).trimmed().isEmpty();
}

bool DBEdit::checkMaskedText()
{
    const QString typed = text();
    const int wrong = m_mask->firstInvalidPlace(typed);
    if (wrong < 0 || isMaskEmpty(typed))
        return true;
    // A required place is empty: the focus stays, at the first wrong place.
    QApplication::beep();
    errorReporter().reportError(EditMask::kInvalidInputText);
    QTimer::singleShot(0, this, [this, wrong] {
        setFocus();
        setCursorPosition(wrong);
    });
    return false;
}

void DBEdit::clearMasked(QString &text, int from, int to) const
{
    m_mask->clearPlaces(text, from, std::min(to, m_mask->length()));
    const int extraFrom = std::max(from, m_mask->length());
    if (to > extraFrom)
        text.remove(extraFrom, to - extraFrom);
}

bool DBEdit::typeYearDigit(QString &text, int &cursor, QChar c) const
{
    // The year group, when it ends the mask, takes up to four digits: the
    // digits typed past its two places follow them.
    const db::Field *f = field();
    const int length = m_mask->length();
    if (!f || f->dataType() != db::FieldType::DateTime || !c.isDigit() || cursor != text.size()
        || text.size() < length || text.size() >= length + 2 || !m_mask->isPlace(length - 1)
        || DateFormat::of(QLocale()).order[2] != DateFormat::Year)
        return false;
    int start = length;
    while (start > 0 && m_mask->isPlace(start - 1))
        --start;
    for (int i = start; i < text.size(); ++i)
        if (!text.at(i).isDigit())
            return false;
    text += c;
    ++cursor;
    return true;
}

void DBEdit::maskedType(const QString &chars)
{
    QString t = text();
    int cursor = cursorPosition();
    if (hasSelectedText()) {
        cursor = selectionStart();
        clearMasked(t, selectionStart(), selectionStart() + int(selectedText().size()));
    }
    bool typed = false;
    for (const QChar c : chars) {
        // A separator typed goes past its literal; a character no place
        // can take is refused, never carried into a later place.
        if (m_mask->typeChar(t, cursor, c) || m_mask->typeLiteral(t, cursor, c) || typeYearDigit(t, cursor, c))
            typed = true;
        else
            QApplication::beep();
    }
    if (typed || t != text()) {
        setText(t);
        m_modified = true;
        m_pastedTime = QTime();
    }
    setCursorPosition(cursor);
}

void DBEdit::maskedErase(bool backwards)
{
    QString t = text();
    int cursor = cursorPosition();
    const int length = m_mask->length();
    if (hasSelectedText()) {
        cursor = selectionStart();
        clearMasked(t, selectionStart(), selectionStart() + int(selectedText().size()));
    } else if (backwards && cursor > length) {
        t.remove(cursor - 1, 1); // a year digit past the mask's places
        --cursor;
    } else if (backwards) {
        const int place = m_mask->priorPlace(cursor - 1);
        if (place < 0)
            return;
        m_mask->clearPlaces(t, place, place + 1);
        cursor = place;
    } else if (cursor >= length) {
        if (cursor >= t.size())
            return;
        t.remove(cursor, 1);
    } else {
        const int place = m_mask->nextPlace(cursor);
        if (place < 0)
            return;
        m_mask->clearPlaces(t, place, place + 1);
    }
    setText(t);
    setCursorPosition(cursor);
    m_modified = true;
    m_pastedTime = QTime();
}

QVariant DBEdit::pastedDate() const
{
    const db::Field *f = field();
    if (!f || f->dataType() != db::FieldType::DateTime)
        return {};
    return readPastedDate(QApplication::clipboard()->text(), QLocale(), QDate::currentDate().year());
}

void DBEdit::maskedPasteDate(const QVariant &pasted)
{
    // A whole date replaces the whole text, its time of day kept for the field.
    const QDate date = db::dateOf(pasted);
    setText(maskedDateText(*m_mask, date));
    m_shownYear = date.year();
    m_pastedTime = db::timeOf(pasted);
    m_modified = true;
    setCursorPosition(m_mask->length());
}

bool DBEdit::maskedKey(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape)
        return false;
    const bool cut = event->matches(QKeySequence::Cut);
    const bool paste = event->matches(QKeySequence::Paste);
    const QString chars = event->text();
    const bool typing = !chars.isEmpty() && chars[0].isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool erasing = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    if (!(typing || erasing || cut || paste))
        return false; // moving the cursor, selecting, copying
    event->accept();
    QVariant pasted;
    if (paste) {
        // Only a whole date (and time) is taken; any other text is refused
        // and changes nothing, not even the record's mode.
        pasted = pastedDate();
        if (!pasted.isValid()) {
            QApplication::beep();
            return true;
        }
    }
    if (!startEdit())
        return true;
    if (text().size() < m_mask->length() || text().size() > m_mask->length() + 2)
        setText(editText());
    if (typing) {
        maskedType(chars);
    } else if (paste) {
        maskedPasteDate(pasted);
    } else if (cut) {
        copy();
        maskedErase(false);
    } else {
        maskedErase(key == Qt::Key_Backspace);
    }
    return true;
}
