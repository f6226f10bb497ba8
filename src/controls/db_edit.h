#pragma once

#include "controls/field_link.h"

#include "controls/edit_mask.h"

#include <QLineEdit>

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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void loadFromField();
    void updateReadOnly();
    bool startEdit();
    bool acceptsChar(QChar c) const;
    QString editText() const;
    int storedYear() const;
    bool hasMask() const;
    // Typing under the field's edit mask (the graduation date).
    bool maskedKey(QKeyEvent *event);
    void maskedType(const QString &chars);
    // A pasted whole date goes in as that date; false when the text is none.
    bool maskedPasteDate(const QString &pasted);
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
};
