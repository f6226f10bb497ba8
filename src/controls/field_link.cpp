/*
 * Turns a data source's notifications into the callbacks a control has set, and tells whether the
 * bound field can be written. The field is found by name at each call, so no pointer to it is kept
 * while the dataset closes and opens. Whatever may change the shown value ends in changed(), while
 * a mere state change calls onEditingChange alone.
 */
#include "controls/field_link.h"

#include "prompts/error_reporter.h"

#include <QFocusEvent>
#include <QLocale>

void FieldDataLink::setFieldName(const QString &name)
{
    m_fieldName = name;
    changed();
}

db::Field *FieldDataLink::field() const
{
    db::Dataset *ds = dataset();
    return ds && !m_fieldName.isEmpty() ? ds->findField(m_fieldName) : nullptr;
}

bool FieldDataLink::canModify() const
{
    db::Field *f = field();
    return active() && f && !f->isReadOnly() && !f->isLookup() && dataset()->canModify();
}

bool FieldDataLink::editing() const
{
    const db::DatasetState s = dataSource() ? dataSource()->state() : db::DatasetState::Inactive;
    return s == db::DatasetState::Edit || s == db::DatasetState::Insert;
}

bool FieldDataLink::edit()
{
    // Tested first, so that a lookup or read-only field does not put the dataset into edit.
    if (!canModify())
        return false;
    return dataSource()->edit();
}

void FieldDataLink::changed()
{
    if (onDataChange)
        onDataChange();
}

void FieldDataLink::activeChanged()
{
    changed();
    if (onEditingChange)
        onEditingChange();
}

void FieldDataLink::dataSetChanged()
{
    changed();
}

void FieldDataLink::dataSetScrolled()
{
    changed();
}

void FieldDataLink::recordChanged(db::Field *f)
{
    // A null field reloads the control whatever it is bound to; a change of another field leaves
    // it alone.
    if (!f || f == field())
        changed();
}

void FieldDataLink::stateChanged()
{
    if (onEditingChange)
        onEditingChange();
}

void FieldDataLink::rowsRefreshed(const db::RowChanges *)
{
    // The record in edit or insert is never read again (only the names of
    // its lookup fields may differ now): text typed but not yet written
    // into the field stays in the control, and so does its cursor.
    if (editing()) {
        if (const db::Field *f = field(); f && f->isLookup())
            changed();
        return;
    }
    if (onRowsRefreshed)
        onRowsRefreshed();
    else
        changed();
}

void FieldDataLink::updateData()
{
    if (onUpdateData)
        onUpdateData();
}

bool fieldAcceptsChar(const db::Field *field, QChar c)
{
    if (!field)
        return false;
    switch (field->dataType()) {
    case db::FieldType::AutoInc:
    case db::FieldType::Integer:
        return c.isDigit() || c == u'+' || c == u'-';
    // Characters are judged one by one, so "1+-2" passes here. The separator comes from the
    // default locale: where that is ",", a "." is refused.
    case db::FieldType::Float:
        return c.isDigit() || c == u'+' || c == u'-' || c == u'E' || c == u'e'
            || QString(c) == QLocale().decimalPoint();
    default:
        return c.isPrint();
    }
}

bool leavesControl(const QFocusEvent *event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}
