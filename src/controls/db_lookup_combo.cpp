/*
 * Shows the list text that belongs to a key and passes on the key of another record the user
 * picks. Data notifications end in refreshFromValue or updateText: the first also moves the list
 * dataset to the key, the second only looks the text up again. Arrow keys, typed text and the
 * popup all lead to choose, which writes the bound field or stores the unbound key. The event
 * handlers that touch data run inside runReporting, since an exception must not leave a Qt event
 * handler.
 */
#include "controls/db_lookup_combo.h"

#include "controls/lookup_popup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

// A list that opens must first be moved to the shown key. Later changes to its records only need
// the text looked up again, so they do not pull the list back to that key.
class DBLookupComboBox::ListLink : public db::DataLink {
public:
    explicit ListLink(DBLookupComboBox *box) : m_box(box) {}
    void activeChanged() override { m_box->refreshFromValue(); }
    void dataSetChanged() override { m_box->updateText(); }
    void recordChanged(db::Field *) override { m_box->updateText(); }

private:
    DBLookupComboBox *m_box;
};

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QFrame(parent), m_listLink(std::make_unique<ListLink>(this)), m_popup(new LookupPopup(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    m_link.onDataChange = [this] { refreshFromValue(); };
    m_link.onRowsRefreshed = [this] {
        // Rows read again after others changed the store move the list
        // dataset only when the record shown now has another key, and never
        // settle a record being edited there.
        db::Dataset *list = listDataset();
        // No list dataset counts as browsing: refreshFromValue then skips the move and just
        // updates the text.
        const bool listBrowses = !list || list->state() == db::DatasetState::Browse
            || list->state() == db::DatasetState::Inactive;
        // m_shownKey still holds the key of the last updateText, so it has to be compared before
        // either call, as both of them overwrite it.
        if (keyValue() != m_shownKey && listBrowses)
            refreshFromValue();
        else
            updateText();
    };
    connect(m_popup, &LookupPopup::chosen, this, [this](const QVariant &key, int) {
        // A record others deleted while the list was open took the current
        // record with it: the choice was not meant for the one now current.
        db::Dataset *ds = m_link.dataset();
        // Without a bound dataset there is no record to compare, so the choice goes straight to
        // choose.
        if (!ds || ds->currentRecordKey() == m_droppedFor)
            choose(key);
        setFocus();
    });
    connect(m_popup, &LookupPopup::closed, this, [this] { update(); });
}

// Defined here, where ListLink is a complete type, because unique_ptr needs that to delete it.
DBLookupComboBox::~DBLookupComboBox() = default;

void DBLookupComboBox::setDataSource(db::DataSource *source)
{
    m_link.setDataSource(source);
    refreshFromValue();
}

void DBLookupComboBox::setDataField(const QString &name)
{
    m_link.setFieldName(name);
}

void DBLookupComboBox::setListSource(db::DataSource *source)
{
    m_listLink->setDataSource(source);
    refreshFromValue();
}

db::DataSource *DBLookupComboBox::listSource() const
{
    return m_listLink->dataSource();
}

void DBLookupComboBox::setKeyField(const QString &name)
{
    m_keyField = name;
    refreshFromValue();
}

void DBLookupComboBox::setListField(const QString &name)
{
    m_listField = name;
    refreshFromValue();
}

db::Dataset *DBLookupComboBox::listDataset() const
{
    return m_listLink->dataset();
}

QVariant DBLookupComboBox::keyValue() const
{
    // With a data source set, m_unboundKey is never a fallback: if the field is not found, the key
    // is invalid and the text becomes empty.
    if (m_link.dataSource()) {
        db::Field *f = m_link.field();
        return f ? f->value() : QVariant();
    }
    return m_unboundKey;
}

// While a data source is set, the stored key has no effect on the display, since keyValue reads
// the field. The signal is sent even when the key is the same as before.
void DBLookupComboBox::setKeyValue(const QVariant &key)
{
    m_unboundKey = key;
    refreshFromValue();
    emit keyValueChanged();
}

void DBLookupComboBox::refreshFromValue()
{
    // Set while locate runs below. A notification that leads back here in that time would
    // otherwise start a second move inside the first.
    if (m_moving)
        return;
    // The list dataset follows the value shown: its record with that key
    // becomes current (which settles a pending edit of the list dataset).
    db::Dataset *list = listDataset();
    const QVariant key = keyValue();
    // A null key, or no key field, leaves the list dataset on the record it had.
    if (list && list->isActive() && !m_keyField.isEmpty() && key.isValid() && !key.isNull()) {
        m_moving = true;
        runReporting([&] { list->locate(m_keyField, key); });
        m_moving = false;
    }
    updateText();
}

void DBLookupComboBox::updateText()
{
    db::Dataset *list = listDataset();
    const QVariant key = keyValue();
    QString text;
    // Recorded even when no text can be found, so the rows-refreshed handler compares with the key
    // last tried, not the last one matched.
    m_shownKey = key;
    if (list && list->isActive() && key.isValid() && !key.isNull()) {
        const QVariant v = list->lookup(m_keyField, key, m_listField);
        if (db::Field *lf = list->findField(m_listField))
            text = lf->format(v);
    }
    if (text != m_text) {
        m_text = text;
        setAccessibleName(text);
    }
    update();
}

bool DBLookupComboBox::choose(const QVariant &key)
{
    bool ok = true;
    if (m_link.dataSource()) {
        db::Field *f = m_link.field();
        if (!f)
            return false;
        ok = runReporting([&] {
            // The dataset has to be editable before the field is set; when the edit is refused,
            // the field stays untouched.
            if (!m_link.edit())
                return;
            f->setValue(key);
        });
    } else {
        m_unboundKey = key;
        refreshFromValue();
        emit keyValueChanged();
    }
    return ok;
}

// Finds the shown key among the selectable records and moves by delta, clamped at both ends. With
// five records, position 4 and delta 1, the target is 4 again. A key that is not in the list leads
// to the first record in either direction.
void DBLookupComboBox::stepBy(int delta)
{
    db::Dataset *list = listDataset();
    if (!list || !list->isActive() || list->isEmpty())
        return;
    db::Field *kf = list->findField(m_keyField);
    if (!kf)
        return;
    // The list's stored records only: a record being added there is no choice.
    std::vector<int> records;
    for (int i = 0; i < list->recordCount(); ++i)
        if (!list->isNewRecordAt(i) && list->valueAt(i, kf).isValid())
            records.push_back(i);
    if (records.empty())
        return;
    // The key comes from another field or from code, so it is passed through the key field before
    // being compared with that field's values.
    const QVariant key = kf->normalize(keyValue());
    int pos = -1;
    for (int i = 0; i < int(records.size()) && pos < 0 && key.isValid(); ++i)
        if (list->valueAt(records[size_t(i)], kf) == key)
            pos = i;
    const int target = pos < 0 ? 0 : std::clamp(pos + delta, 0, int(records.size()) - 1);
    // Stopping at an end writes nothing, so the bound dataset is not put into edit for an
    // unchanged key.
    if (target == pos)
        return;
    choose(list->valueAt(records[size_t(target)], kf));
}

void DBLookupComboBox::search(const QString &typed)
{
    db::Dataset *list = listDataset();
    if (!list || !list->isActive())
        return;
    if (!m_lastKey.isValid() || m_lastKey.elapsed() > kSearchPauseMs)
        m_search.clear();
    m_lastKey.restart();
    const QString wanted = m_search + typed;
    db::Field *kf = list->findField(m_keyField);
    db::Field *lf = list->findField(m_listField);
    if (!kf || !lf)
        return;
    for (int i = 0; i < list->recordCount(); ++i) {
        if (list->isNewRecordAt(i) || !list->valueAt(i, kf).isValid())
            continue;
        if (lf->format(list->valueAt(i, lf)).startsWith(wanted, Qt::CaseInsensitive)) {
            // Only a match extends the stored text. After "a" matched, a "b" within the pause
            // looks for "ab"; if nothing starts with that, the stored text stays "a" and the next
            // character is tried after it.
            m_search = wanted;
            choose(list->valueAt(i, kf));
            return;
        }
    }
}

bool DBLookupComboBox::isDroppedDown() const
{
    return m_popup->isVisible();
}

void DBLookupComboBox::dropDown()
{
    db::Dataset *list = listDataset();
    if (!list || !list->isActive())
        return;
    const QRect global(mapToGlobal(QPoint(0, 0)), size());
    db::Dataset *ds = m_link.dataset();
    // Taken before the list opens, for the chosen handler to compare with the record that is
    // current then.
    m_droppedFor = ds ? ds->currentRecordKey() : QVariant();
    m_popup->popup(list, m_keyField, m_listField, keyValue(), global);
}

void DBLookupComboBox::closeUp()
{
    m_popup->closePopup();
}

QRect DBLookupComboBox::buttonRect() const
{
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    opt.editable = false;
    return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
}

void DBLookupComboBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    opt.editable = false;
    opt.currentText = m_text;
    opt.frame = true;
    if (hasFocus())
        opt.state |= QStyle::State_HasFocus | QStyle::State_Selected;
    style()->drawComplexControl(QStyle::CC_ComboBox, &opt, &p, this);
    style()->drawControl(QStyle::CE_ComboBoxLabel, &opt, &p, this);
}

QSize DBLookupComboBox::sizeHint() const
{
    return QSize(145, 21);
}

void DBLookupComboBox::mousePressEvent(QMouseEvent *event)
{
    runReporting([&] {
        if (event->button() != Qt::LeftButton) {
            QFrame::mousePressEvent(event);
            return;
        }
        setFocus(Qt::MouseFocusReason);
        if (isDroppedDown())
            closeUp();
        else
            dropDown();
    });
}

void DBLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    runReporting([&] {
        const int key = event->key();
        const bool alt = event->modifiers() & Qt::AltModifier;
        // Tested before the plain arrows, which would step through the records instead.
        if (alt && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            dropDown();
            return;
        }
        if (key == Qt::Key_F4) {
            dropDown();
            return;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            m_search.clear();
            stepBy(key == Qt::Key_Up ? -1 : 1);
            return;
        }
        // Both keys drop the whole search text. Escape is also ignored, so that it goes on to the
        // parent widget, while Backspace ends here.
        if (key == Qt::Key_Backspace || key == Qt::Key_Escape) {
            m_search.clear();
            if (key == Qt::Key_Escape)
                event->ignore();
            return;
        }
        const QString text = event->text();
        if (!text.isEmpty() && text[0].isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            search(text);
            return;
        }
        QFrame::keyPressEvent(event);
    });
}

void DBLookupComboBox::focusInEvent(QFocusEvent *event)
{
    runReporting([&] {
        QFrame::focusInEvent(event);
        update();
    });
}

void DBLookupComboBox::focusOutEvent(QFocusEvent *event)
{
    runReporting([&] {
        // The new focus widget is looked up on the next turn of the event loop, after the focus
        // change has finished. Passing this as the context drops the call if the box is destroyed
        // first.
        QFrame::focusOutEvent(event);
        // The list itself takes the focus while it is open; anything else closes it.
        QTimer::singleShot(0, this, [this] {
            QWidget *focus = QApplication::focusWidget();
            if (isDroppedDown() && focus != this && !(focus && m_popup->isAncestorOf(focus)))
                closeUp();
        });
        update();
    });
}
