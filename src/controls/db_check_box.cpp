/*
 * Keeps a tri-state box and one database field in step. Notices from the link load the field into
 * the box. A click goes through nextCheckState, which starts an edit and only marks the new state
 * as modified; updateField carries it to the field on focus loss or when the link asks for data.
 * m_modified guards that write, and m_writing holds back reloads the control causes itself.
 */
#include "controls/db_check_box.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

DBCheckBox::DBCheckBox(QWidget *parent) : QCheckBox(parent)
{
    setTristate(true);
    m_link.onDataChange = [this] {
        if (!m_writing)
            loadFromField();
    };
    m_link.onEditingChange = [this] {
        if (!m_writing && !m_link.editing())
            loadFromField();
    };
    m_link.onUpdateData = [this] { updateField(); };
    setCheckState(Qt::PartiallyChecked);
}

void DBCheckBox::setDataSource(db::DataSource *source)
{
    m_link.setDataSource(source);
    loadFromField();
}

void DBCheckBox::setDataField(const QString &name)
{
    m_link.setFieldName(name);
    loadFromField();
}

Qt::CheckState DBCheckBox::stateOf(db::Field *f) const
{
    if (!f || f->isNull())
        return Qt::PartiallyChecked;
    if (f->dataType() == db::FieldType::Boolean)
        return f->value().toBool() ? Qt::Checked : Qt::Unchecked;
    const QString text = f->asString();
    // With a list of "Yes;Y", a field text of "y" ticks the box. This list is searched first, so a
    // value in both lists counts as ticked.
    for (const QString &v : m_checked.split(u';'))
        if (text.compare(v, Qt::CaseInsensitive) == 0)
            return Qt::Checked;
    for (const QString &v : m_unchecked.split(u';'))
        if (text.compare(v, Qt::CaseInsensitive) == 0)
            return Qt::Unchecked;
    return Qt::PartiallyChecked;
}

void DBCheckBox::loadFromField()
{
    setCheckState(stateOf(m_link.field()));
    m_modified = false;
}

void DBCheckBox::nextCheckState()
{
    // Cleared becomes ticked, ticked cleared, greyed ticked; after automatic edit.
    bool ok = false;
    {
        const QScopedValueRollback<bool> writing(m_writing, true);
        runReporting([&] { ok = m_link.edit(); });
    }
    // A refused or failed edit leaves ok false, and the box keeps its old state.
    if (!ok || !m_link.editing())
        return;
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    m_modified = true;
}

bool DBCheckBox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void DBCheckBox::keyPressEvent(QKeyEvent *event)
{
    runReporting([&] {
        if (event->key() == Qt::Key_Escape) {
            loadFromField();
            event->accept();
            return;
        }
        QCheckBox::keyPressEvent(event);
    });
}

void DBCheckBox::focusOutEvent(QFocusEvent *event)
{
    runReporting([&] {
        // The inner runReporting deals with a failed write, so the base handler below still gets
        // the event.
        if (m_modified && leavesControl(event))
            runReporting([this] { updateField(); });
        QCheckBox::focusOutEvent(event);
    });
}

void DBCheckBox::updateField()
{
    db::Field *f = m_link.field();
    // Without the m_modified test, a post would write the cleared value over an empty field whose
    // box is greyed.
    if (!m_modified || !f || !m_link.editing())
        return;
    const bool on = checkState() == Qt::Checked;
    // While the control writes, its own change notices are not reloaded.
    const QScopedValueRollback<bool> writing(m_writing, true);
    if (f->dataType() == db::FieldType::Boolean)
        f->setValue(on);
    else
        f->setAsString((on ? m_checked : m_unchecked).section(u';', 0, 0));
    m_modified = false;
}
