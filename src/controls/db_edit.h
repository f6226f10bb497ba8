#pragma once

#include "controls/field_link.h"

#include "controls/edit_mask.h"

#include <QVariant>
#include <QLineEdit>
#include <QTime>

#include <optional>

// A single-line edit bound to one field of a data source. It shows the
// field's display text, and while it has the focus and the record can be
// written, the field's edit text. Typing puts the dataset into edit (insert
// when it is empty); leaving writes the text into the field.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);

    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const { return m_link.dataSource(); }
    void setDataField(const QString &name);
    const QString &dataField() const { return m_link.fieldName(); }
    db::Field *field() const { return m_link.field(); }

    // Writes the typed text into the field; throws the field's conversion
    // error (the record stays in edit and the text stays for correction).
    void updateField();
    bool isTextModified() const { return m_modified; }
    // Qt's standard edit menu, whose undo, cut, paste and delete act as
    // their keys do (automatic edit, the mask, the size, the paste rules).
    QMenu *createEditMenu();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void loadFromField();
    // The text the edit shows for the field: the edit text while it has
    // the focus and the field can be written, else the display text.
    QString shownText() const;
    void updateReadOnly();
    bool startEdit();
    bool acceptsChar(QChar c) const;
    QString editText() const;
    int storedYear() const;
    bool hasMask() const;
    // Typing under the field's edit mask (the graduation date).
    bool maskedKey(QKeyEvent *event);
    void maskedType(const QString &chars);
    // The clipboard's text as a whole date and time; invalid when it is none.
    QVariant pastedDate() const;
    void maskedPasteDate(const QVariant &pasted);
    // Empties the places in [from, to) and drops year digits typed past them.
    void clearMasked(QString &text, int from, int to) const;
    bool typeYearDigit(QString &text, int &cursor, QChar c) const;
    void maskedErase(bool backwards);
    // Checks the masked text on leaving; false after reporting what is wrong.
    bool checkMaskedText();
    bool isMaskEmpty(const QString &typed) const;

    FieldDataLink m_link;
    bool m_modified = false;
    bool m_writing = false;
    std::optional<EditMask> m_mask;
    // The full year that the year digits of a masked date stand for while
    // they show it: the stored date's, or a pasted date's (0: none).
    int m_shownYear = 0;
    // The time of day of a pasted date and time, until the text is changed.
    QTime m_pastedTime;
};
