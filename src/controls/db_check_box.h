#pragma once

#include "controls/field_link.h"

#include <QCheckBox>

using namespace Qt::StringLiterals;

// A check box bound to one field: greyed for an empty field; for a yes/no
// field ticked or cleared by its value, for another field by comparing its
// text with the ticked and cleared values (lists separated by ";", case
// ignored). A click or Space toggles it after automatic edit; its state is
// written into the field when it loses the focus or the record is posted.
class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget *parent = nullptr);

    void setDataSource(db::DataSource *source);
    void setDataField(const QString &name);
    void setValueChecked(const QString &values) { m_checked = values; loadFromField(); }
    void setValueUnchecked(const QString &values) { m_unchecked = values; loadFromField(); }

    void updateField();

protected:
    void nextCheckState() override;
    // The whole control takes the click, caption area included.
    bool hitButton(const QPoint &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void loadFromField();
    Qt::CheckState stateOf(db::Field *field) const;

    FieldDataLink m_link;
    QString m_checked = u"True"_s;
    QString m_unchecked = u"False"_s;
    bool m_modified = false;
    bool m_writing = false;
};
