#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace db {

class Dataset;

enum class FieldType { AutoInc, Integer, Float, Text, DateTime, Boolean };
enum class FieldKind { Data, Lookup };

// Name of a field type as the data layer prints it in messages.
QString fieldTypeName(FieldType type);

// One column of a dataset (or a lookup column that holds no data).
class Field {
public:
    Field(Dataset *dataset, QString name, FieldType type, int size, FieldKind kind);

    Dataset *dataset() const { return m_dataset; }
    const QString &name() const { return m_name; }
    FieldType dataType() const { return m_type; }
    FieldKind kind() const { return m_kind; }
    bool isLookup() const { return m_kind == FieldKind::Lookup; }
    int index() const { return m_index; }

    // Most characters a text field holds (0: no limit of the program's own).
    int size() const { return m_size; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool v) { m_readOnly = v; }
    const QString &displayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void setDisplayLabel(const QString &label) { m_label = label; }
    // The label where one is set, the name otherwise: what messages name.
    const QString &displayName() const { return displayLabel(); }
    // Width in characters for grids: the size for text fields unless set.
    int displayWidth() const;
    void setDisplayWidth(int chars) { m_displayWidth = chars; }
    const QString &editMask() const { return m_editMask; }
    void setEditMask(const QString &mask) { m_editMask = mask; }
    bool isNumeric() const;

    // Lookup settings (kind Lookup only).
    const QString &keyFieldName() const { return m_keyField; }
    Dataset *lookupDataset() const { return m_lookupDataset; }
    const QString &lookupKeyFieldName() const { return m_lookupKey; }
    const QString &lookupResultFieldName() const { return m_lookupResult; }
    void setLookup(const QString &keyField, Dataset *lookupDataset, const QString &lookupKey,
                   const QString &lookupResult);

    // Value of the current record. Null QVariant for an empty field.
    QVariant value() const;
    bool isNull() const { return !value().isValid(); }
    // Writes the current record (the dataset must be in edit or insert).
    void setValue(const QVariant &value);
    void clear() { setValue(QVariant()); }

    // Value as text: numbers and dates in the user's locale, "True"/"False".
    QString asString() const;
    QString displayText() const { return asString(); }
    // Parses a text typed by the user; throws ConvertError when it does not fit.
    void setAsString(const QString &text);
    qint64 asInteger() const;
    double asFloat() const;

    // Converts a value to this field's value class (int, double, QString,
    // bool; for a date field a QDate, or a QDateTime when it has a time of
    // day: see dateValue()); text is cut to the field's size.
    QVariant normalize(const QVariant &value) const;
    QString format(const QVariant &value) const;

    // Filled in by the dataset.
    int column = -1;            // index in the dataset's row store; -1 for lookups
    QString originTable;        // table the column comes from
    QString originColumn;       // column name in that table

private:
    friend class Dataset;
    Dataset *m_dataset;
    QString m_name;
    FieldType m_type;
    int m_size;
    FieldKind m_kind;
    int m_index = -1;
    bool m_visible = true;
    bool m_readOnly = false;
    QString m_label;
    int m_displayWidth = 0;
    QString m_editMask;
    QString m_keyField;
    Dataset *m_lookupDataset = nullptr;
    QString m_lookupKey;
    QString m_lookupResult;
};

// The year that two typed digits stand for: the one between 50 years before
// and 49 years after currentYear that ends in them (in 2024: 7 → 2007,
// 73 → 2073, 74 → 1974).
int expandTwoDigitYear(int twoDigits, int currentYear);

// Date values. A date field holds a date alone or a date and a time of day;
// the program keeps the first as a QDate and the second as a QDateTime in
// local time, and never turns a date into a date-time: local midnight does
// not exist on the days a zone's clocks skip it (Moscow on 1 April 1981),
// so "the date at 00:00" would be an invalid value there. Every conversion
// below works on the date and the time of day as they stand, never through
// the local zone.

// The value of a date and a time of day: the date alone (a QDate) when the
// time is invalid or midnight, else a QDateTime; invalid without a date.
QVariant dateValue(const QDate &date, const QTime &time = QTime());
// The date of a date value (a QDate, or a QDateTime's date, also one that
// falls in a zone's skipped hour); invalid for anything else.
QDate dateOf(const QVariant &value);
// The time of day of a date value: midnight for a date alone.
QTime timeOf(const QVariant &value);
// Orders two date values by date and then time of day (a date alone at
// midnight): negative, zero or positive.
int compareDates(const QVariant &a, const QVariant &b);

// Dates are stored as ISO 8601 text: "yyyy-MM-dd" for a date alone,
// "yyyy-MM-dd HH:mm:ss" with a time of day. Read back ("T" or a blank
// between the parts, seconds optional) as dateValue() gives it; an invalid
// QVariant for any other text.
QVariant parseStoredDate(const QString &text);
// The stored text of a date value (QDate or QDateTime); empty without a date.
QString storedDateText(const QVariant &value);

} // namespace db
