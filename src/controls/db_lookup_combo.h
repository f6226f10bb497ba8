#pragma once

#include "controls/field_link.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QVariant>

#include <memory>

class LookupPopup;

// A lookup combo box: shows the list-field text of the list record whose
// key equals the value, and lets the user choose another record (drop-down
// list, Up/Down, incremental search). Bound to a field of a data source, it
// writes the chosen key into that field; unbound (no data source) it holds
// the key value itself for code to read and set. Either way it makes the
// record it shows current in the list dataset, even while hidden.
class DBLookupComboBox : public QFrame {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    ~DBLookupComboBox() override;

    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const { return m_link.dataSource(); }
    void setDataField(const QString &name);
    void setListSource(db::DataSource *source);
    db::DataSource *listSource() const;
    void setKeyField(const QString &name);
    void setListField(const QString &name);

    // The key shown: the bound field's value, or the unbound control's own.
    QVariant keyValue() const;
    // Unbound form: sets the key (and moves the list dataset to it).
    void setKeyValue(const QVariant &key);
    // The list-field text shown (empty when the key matches no list record).
    QString text() const { return m_text; }

    bool isDroppedDown() const;
    void dropDown();
    void closeUp();
    LookupPopup *popup() const { return m_popup; }

    // A pause longer than this starts a new incremental search.
    static constexpr int kSearchPauseMs = 1000;

signals:
    void keyValueChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    QSize sizeHint() const override;

private:
    class ListLink;
    db::Dataset *listDataset() const;
    void refreshFromValue();
    void updateText();
    // Writes a chosen key (automatic edit first when bound).
    bool choose(const QVariant &key);
    void stepBy(int delta);
    void search(const QString &typed);
    QRect buttonRect() const;

    FieldDataLink m_link;
    std::unique_ptr<ListLink> m_listLink;
    QString m_keyField;
    QString m_listField;
    QVariant m_unboundKey;
    QString m_text;
    // The key m_text was found for.
    QVariant m_shownKey;
    // The key of the bound record the list was dropped down for.
    QVariant m_droppedFor;
    QString m_search;
    QElapsedTimer m_lastKey;
    LookupPopup *m_popup;
    bool m_moving = false;
};
