#pragma once

#include "db/dataset.h"

#include <QFrame>
#include <QVariant>

#include <memory>

class QListWidget;

// The drop-down list of a lookup: one line per record of the list dataset
// (its result field, in the dataset's order), at most seven lines high, as
// wide as the control it drops from or as its longest line needs when that
// is wider (within the screen), below the control or above it when the
// screen has no room below. A click on a line, Enter, Alt+Up or Alt+Down choose the
// highlighted line; Esc, a click outside or losing the focus close it
// without a choice. Used by the lookup combo box and the grid's lookup cells.
// While open it follows the list dataset: rows others changed, added or
// deleted show at once, the highlighted record staying highlighted.
class LookupPopup : public QFrame {
    Q_OBJECT
public:
    explicit LookupPopup(QWidget *parent = nullptr);
    ~LookupPopup() override;

    static constexpr int kMaxLines = 7;

    // Fills the list from the dataset and shows it under anchorGlobal (a
    // rectangle in global coordinates). The line whose key equals currentKey
    // is highlighted.
    void popup(db::Dataset *list, const QString &keyField, const QString &resultField,
               const QVariant &currentKey, const QRect &anchorGlobal);
    void closePopup();

    int lineCount() const;
    int highlightedLine() const;
    void setHighlightedLine(int line);
    QString lineText(int line) const;
    // Key of a line (the list dataset's key field of that record).
    QVariant lineKey(int line) const;

signals:
    // A line was chosen; recNo is the list dataset's record of that line.
    void chosen(const QVariant &key, int recNo);
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    class ListLink;
    // Fills the lines from the list dataset; the line of wanted (or, when
    // no line has that key, the line at fallback) is highlighted.
    void fill(const QVariant &wanted, int fallback);
    // Sizes and places the list under (or above) the anchor.
    void place();
    // The width that shows the longest line whole.
    int linesWidth() const;
    // A few pixels after the longest line's last letter.
    static constexpr int kLineRoom = 4;
    void choose(int line);

    QListWidget *m_list;
    QVariantList m_keys;
    QRect m_anchor;
    QString m_keyField;
    QString m_resultField;
    db::DataSource m_source;
    std::unique_ptr<ListLink> m_listLink;
};
