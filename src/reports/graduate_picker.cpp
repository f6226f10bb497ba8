/*
 * Keeps a combo box of records in step with a dataset, and the dataset's current record in step
 * with the choice. Notifications arrive through a data link and mark the lines stale; a visible
 * box then refills at once, a hidden one when it is next shown or asked for its lines. Each item
 * carries its record's key as data, so a choice is found again after a refill even when its line
 * has moved. A choice by the user and one by setKeyValue both end in moveToChosen, which locates
 * the record.
 */
#include "reports/graduate_picker.h"

#include "db/dataset.h"
#include "db/field.h"
#include "prompts/user_action.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QLocale>
#include <QScrollBar>
#include <QTimeZone>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

// Turns the dataset's notifications into listChanged. The field passed to recordChanged is
// ignored, so an edit of a field that no line shows makes the lines stale too.
class GraduatePicker::ListLink : public db::DataLink {
public:
    explicit ListLink(GraduatePicker *picker) : m_picker(picker) {}
    void activeChanged() override { m_picker->listChanged(); }
    void dataSetChanged() override { m_picker->listChanged(); }
    void recordChanged(db::Field *) override { m_picker->listChanged(); }

private:
    GraduatePicker *m_picker;
};

namespace {

// One record as read for the list: text is what the box shows, the other members are what the
// lines are sorted by.
struct PickerLine {
    QVariant key;
    QString surname, name, patronymic;
    QVariant graduated;
    QString text;
};

// A date and time orders after a date alone on the same day; no date first.
QDateTime sortableDate(const QVariant &value)
{
    // A date alone counts as midnight, so 30.06.2009 comes before 30.06.2009 14:35.
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0), QTimeZone::utc());
    QDateTime when = value.toDateTime();
    when.setTimeZone(QTimeZone::utc()); // wall clock only: no zone may skip it
    return when;
}

} // namespace

GraduatePicker::GraduatePicker(QWidget *parent) : QComboBox(parent), m_link(std::make_unique<ListLink>(this))
{
    setEditable(false);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so a refill
    // that restores the choice does not move the dataset.
    connect(this, &QComboBox::activated, this, [this] { moveToChosen(); });
}

// Defined here because unique_ptr needs the complete ListLink to delete it.
GraduatePicker::~GraduatePicker() = default;

void GraduatePicker::setListSource(db::DataSource *source)
{
    m_link->setDataSource(source);
    listChanged();
}

void GraduatePicker::listChanged()
{
    m_stale = true;
    if (isVisible())
        refill();
}

void GraduatePicker::refillIfStale()
{
    if (m_stale)
        refill();
}

void GraduatePicker::showEvent(QShowEvent *event)
{
    refillIfStale();
    QComboBox::showEvent(event);
}

void GraduatePicker::showPopup()
{
    refillIfStale();
    QComboBox::showPopup();
}

QVariant GraduatePicker::keyValue() const
{
    return currentIndex() < 0 ? QVariant() : currentData();
}

// Refills first, so that a record added while the box was hidden can be found. When no line has
// the key, the choice becomes empty and the dataset stays on its current record.
void GraduatePicker::setKeyValue(const QVariant &key)
{
    refillIfStale();
    showKey(key);
    moveToChosen();
}

void GraduatePicker::moveToChosen()
{
    db::Dataset *graduates = m_link->dataset();
    const QVariant key = keyValue();
    if (graduates && graduates->isActive() && key.isValid())
        runReporting([&] { graduates->locate(u"Код"_s, key); });
}

void GraduatePicker::showKey(const QVariant &key)
{
    int found = -1;
    // Keys are compared as whole numbers, so an int and a qint64 of equal value match. An invalid
    // key skips the loop and leaves nothing chosen.
    for (int i = 0; i < count() && found < 0 && key.isValid(); ++i) {
        if (itemData(i).toLongLong() == key.toLongLong())
            found = i;
    }
    setCurrentIndex(found);
}

QStringList GraduatePicker::lines()
{
    refillIfStale();
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        texts << itemText(i);
    return texts;
}

void GraduatePicker::refill()
{
    db::Dataset *graduates = m_link->dataset();
    // A card being built restricts the dataset to its graduate for a moment:
    // the lines stay as they are until it presents every graduate again.
    if (graduates && graduates->isActive() && graduates->isFiltered())
        return;
    // Cleared only after the filter check: a refill put off by a filter leaves the lines stale, so
    // the next notification or showing tries again.
    m_stale = false;
    // Read before clear(), which would lose it.
    const QVariant chosen = keyValue();
    std::vector<PickerLine> found;
    db::Field *key = graduates ? graduates->findField(u"Код"_s) : nullptr;
    db::Field *surname = graduates ? graduates->findField(u"Фамилия"_s) : nullptr;
    db::Field *name = graduates ? graduates->findField(u"Имя"_s) : nullptr;
    db::Field *patronymic = graduates ? graduates->findField(u"Отчество"_s) : nullptr;
    db::Field *graduated = graduates ? graduates->findField(u"Годвыпуска"_s) : nullptr;
    // A closed dataset or a missing field gives an empty list, not an error.
    if (graduates && graduates->isActive() && key && surname && name && patronymic && graduated) {
        for (int i = 0; i < graduates->recordCount(); ++i) {
            // A graduate being added has no key yet: nothing to build by.
            const QVariant k = graduates->valueAt(i, key);
            if (graduates->isNewRecordAt(i) || !k.isValid() || k.isNull())
                continue;
            PickerLine line;
            line.key = k;
            line.surname = surname->format(graduates->valueAt(i, surname));
            line.name = name->format(graduates->valueAt(i, name));
            line.patronymic = patronymic->format(graduates->valueAt(i, patronymic));
            line.graduated = graduates->valueAt(i, graduated);
            QStringList parts{line.surname, line.name, line.patronymic};
            // Empty parts go before joining, so a missing first name leaves no double blank.
            parts.removeAll(QString());
            line.text = parts.join(u' ');
            const QString date = graduated->format(line.graduated);
            if (!date.isEmpty())
                line.text += (line.text.isEmpty() ? QString() : u", "_s) + date;
            found.push_back(std::move(line));
        }
    }
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(found.begin(), found.end(), [&collator](const PickerLine &a, const PickerLine &b) {
        for (const auto &[x, y] : {std::pair{&a.surname, &b.surname}, std::pair{&a.name, &b.name},
                                   std::pair{&a.patronymic, &b.patronymic}}) {
            if (const int order = collator.compare(*x, *y); order != 0)
                return order < 0;
        }
        const QDateTime first = sortableDate(a.graduated), second = sortableDate(b.graduated);
        // A missing date comes before a present one; two missing dates are equal and leave the
        // order to the key.
        if (first != second)
            return !first.isValid() || (second.isValid() && first < second);
        return a.key.toLongLong() < b.key.toLongLong();
    });

    const QSignalBlocker quiet(this);
    clear();
    for (const PickerLine &line : found)
        addItem(line.text, line.key);
    // Adding to an empty box can make its first line current, so this runs even when nothing was
    // chosen: an invalid key sets the index back to -1.
    showKey(chosen);
    // The list is as wide as its longest line, whatever the box's width.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + view()->verticalScrollBar()->sizeHint().width() + 8);
}
