#include "controls/db_edit.h"

#include "prompts/error_reporter.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QLocale>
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
            return maskedDateText(*m_mask, f->value().toDateTime().date());
        return m_mask->editTextFor(f->asString());
    }
    return f->asString();
}

int DBEdit::storedYear() const
{
    const db::Field *f = field();
    return f && f->dataType() == db::FieldType::DateTime && !f->isNull() ? f->value().toDateTime().date().year() : 0;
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
    const bool focused = hasFocus() && m_link.canModify();
    setText(f ? (focused ? editText() : f->displayText()) : QString());
    if (!hasFocus())
        setCursorPosition(0); // show a long text from its beginning
    m_modified = false;
    updateReadOnly();
}

void DBEdit::updateReadOnly()
{
    // Browse mode lets nothing be typed but keys that start an edit.
    setReadOnly(!(m_link.canModify() && m_link.editing()));
}

bool DBEdit::startEdit()
{
    if (!m_link.canModify())
        return false;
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
    if (m_mask && hasFocus() && maskedKey(event))
        return;
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        // Put the field's value back and select it.
        db::Field *f = field();
        if (f) {
            setText(hasFocus() && m_link.canModify() ? editText() : f->displayText());
            m_shownYear = storedYear();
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
}

void DBEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && !startEdit()) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void DBEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu's cut and paste would bypass automatic edit.
    event->accept();
}

void DBEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (!m_modified && field() && m_link.canModify()) {
        setText(editText());
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            selectAll();
    }
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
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
    if (!m_modified) {
        db::Field *f = field();
        setText(f ? f->displayText() : QString());
        setCursorPosition(0);
    }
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
            // Year digits the user left as they were keep their century.
            const QDate date =
                readMaskedDate(m_mask->fieldText(typed), QLocale(), QDate::currentDate().year(), m_shownYear);
            f->setValue(QDateTime(date, QTime(0, 0)));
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

void DBEdit::maskedType(const QString &chars)
{
    QString t = text();
    int cursor = cursorPosition();
    if (hasSelectedText()) {
        cursor = selectionStart();
        m_mask->clearPlaces(t, selectionStart(), selectionStart() + int(selectedText().size()));
    }
    bool typed = false;
    for (const QChar c : chars) {
        // A separator typed goes past its literal; a character no place
        // can take is refused, never carried into a later place.
        if (m_mask->typeChar(t, cursor, c) || m_mask->typeLiteral(t, cursor, c))
            typed = true;
        else
            QApplication::beep();
    }
    if (typed || t != text()) {
        setText(t);
        m_modified = true;
    }
    setCursorPosition(cursor);
}

void DBEdit::maskedErase(bool backwards)
{
    QString t = text();
    int cursor = cursorPosition();
    if (hasSelectedText()) {
        cursor = selectionStart();
        m_mask->clearPlaces(t, selectionStart(), selectionStart() + int(selectedText().size()));
    } else if (backwards) {
        const int place = m_mask->priorPlace(cursor - 1);
        if (place < 0)
            return;
        m_mask->clearPlaces(t, place, place + 1);
        cursor = place;
    } else {
        const int place = m_mask->nextPlace(cursor);
        if (place < 0)
            return;
        m_mask->clearPlaces(t, place, place + 1);
    }
    setText(t);
    setCursorPosition(cursor);
    m_modified = true;
}

bool DBEdit::maskedPasteDate(const QString &pasted)
{
    const db::Field *f = field();
    if (!f || f->dataType() != db::FieldType::DateTime)
        return false;
    const QDate date = readPastedDate(pasted, QLocale(), QDate::currentDate().year(), m_shownYear);
    if (!date.isValid())
        return false;
    setText(maskedDateText(*m_mask, date));
    m_shownYear = date.year();
    m_modified = true;
    setCursorPosition(m_mask->length());
    return true;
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
    if (!startEdit())
        return true;
    if (m_mask->length() != text().size())
        setText(editText());
    if (typing) {
        maskedType(chars);
    } else if (paste) {
        const QString pasted = QApplication::clipboard()->text();
        if (!maskedPasteDate(pasted))
            maskedType(pasted);
    } else if (cut) {
        copy();
        maskedErase(false);
    } else {
        maskedErase(key == Qt::Key_Backspace);
    }
    return true;
}
