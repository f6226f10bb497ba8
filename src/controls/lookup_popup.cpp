/*
 * Shows the records of a list dataset as lines in a pop-up window and reports the key of the line
 * chosen. popup() attaches the dataset to m_source, and fill() then builds the lines and m_keys
 * side by side, so that one index serves both, before place() works out the geometry. While the
 * dataset is attached, ListLink repeats the filling and placing when its rows are refreshed. Keys
 * and clicks arrive through eventFilter() and end in choose() or a plain hide(), and hideEvent()
 * detaches the dataset again.
 */
#include "controls/lookup_popup.h"

#include "db/dataset.h"
#include "prompts/user_action.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

// Keeps the open list in step with its dataset: a refresh rebuilds all lines, whatever the row
// changes say, and restores the highlight by key or else by position.
class LookupPopup::ListLink : public db::DataLink {
public:
    explicit ListLink(LookupPopup *popup) : m_popup(popup) {}
    void rowsRefreshed(const db::RowChanges *) override
    {
        const int line = m_popup->highlightedLine();
        m_popup->fill(m_popup->lineKey(line), line);
        m_popup->place();
        if (QListWidgetItem *item = m_popup->m_list->currentItem())
            m_popup->m_list->scrollToItem(item);
    }

private:
    LookupPopup *m_popup;
};

LookupPopup::LookupPopup(QWidget *parent)
    : QFrame(parent, Qt::Popup),
      m_list(new QListWidget(this)),
      m_source(u"LookupPopup"_s),
      m_listLink(std::make_unique<ListLink>(this))
{
    m_listLink->setDataSource(&m_source);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);
    m_list->setFrameStyle(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformItemSizes(true);
    // The list is as high as its lines make it, however few (none included).
    m_list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_list->setMouseTracking(true);
    // Key presses go to the list itself but mouse releases to its viewport, so both need the
    // filter.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    // The highlight follows the mouse, which needs the mouse tracking set above to work without a
    // pressed button.
    connect(m_list, &QListWidget::itemEntered, this, [this](QListWidgetItem *item) { m_list->setCurrentItem(item); });
}

void LookupPopup::popup(db::Dataset *list, const QString &keyField, const QString &resultField,
                        const QVariant &currentKey, const QRect &anchorGlobal)
{
    // A pop-up window takes the application's font unless told: it takes
    // the font of the control it drops from, that is of its window.
    if (parentWidget())
        setFont(parentWidget()->font());
    m_anchor = anchorGlobal;
    m_keyField = keyField;
    m_resultField = resultField;
    m_source.setDataset(list);
    // An earlier click on the control may have left this attribute set, so each opening starts
    // with it cleared.
    setAttribute(Qt::WA_NoMouseReplay, false);
    // fill() reads the dataset and both field names from the members, which must therefore be set
    // by now. Without a fallback, an unknown key leaves no line highlighted.
    fill(currentKey, -1);
    place();
    show();
    m_list->setFocus();
    if (m_list->currentRow() >= 0)
        m_list->scrollToItem(m_list->currentItem());
}

// Defined here because ListLink is complete only in this source file, and the unique_ptr needs the
// complete type to delete it.
LookupPopup::~LookupPopup() = default;

void LookupPopup::fill(const QVariant &wanted, int fallback)
{
    m_list->clear();
    m_keys.clear();
    int current = -1;
    db::Dataset *list = m_source.dataset();
    if (list && list->isActive()) {
        db::Field *kf = list->findField(m_keyField);
        db::Field *rf = list->findField(m_resultField);
        if (kf && rf) {
            // The wanted key is normalized by the key field before it is compared with the
            // records' values. If the result is invalid, it matches no line.
            const QVariant key0 = kf->normalize(wanted);
            const int n = list->recordCount();
            for (int i = 0; i < n; ++i) {
                // A new record gets neither a line nor a key, so line numbers may differ from
                // record numbers after it.
                if (list->isNewRecordAt(i))
                    continue;
                const QVariant key = list->valueAt(i, kf);
                m_keys << key;
                m_list->addItem(rf->format(list->valueAt(i, rf)));
                // With duplicate keys the first matching line wins.
                if (current < 0 && key0.isValid() && key == key0)
                    current = m_list->count() - 1;
            }
        }
    }
    if (current < 0 && fallback >= 0 && m_list->count() > 0)
        current = std::min(fallback, m_list->count() - 1);
    if (current >= 0)
        m_list->setCurrentRow(current);
}

void LookupPopup::place()
{
    const QRect anchorGlobal = m_anchor;
    // An empty list has no row to measure, so the height then comes from the font.
    const int rowHeight = m_list->sizeHintForRow(0) > 0 ? m_list->sizeHintForRow(0) : fontMetrics().height() + 2;
    const int lines = std::min(kMaxLines, m_list->count());
    // Ten lines of 18 pixels with a frame width of 1 give 7 * 18 + 2 + 2 = 130 pixels; the rest is
    // reached by scrolling.
    const int height = lines * rowHeight + 2 * frameWidth() + 2;
    int width = std::max(anchorGlobal.width(), linesWidth());
    QPoint pos = anchorGlobal.bottomLeft() + QPoint(0, 1);
    if (const QScreen *screen = QGuiApplication::screenAt(anchorGlobal.center())) {
        const QRect avail = screen->availableGeometry();
        // The list goes above only when it does not fit below and does fit above; if neither side
        // has room, it stays below.
        if (pos.y() + height > avail.bottom() && anchorGlobal.top() - height >= avail.top())
            pos.setY(anchorGlobal.top() - height);
        // Wider than the control: within the screen, moved left if need be.
        width = std::min(width, avail.width());
        // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919, a
        // list 300 wide at 1700 would end at 2000, so it moves to 1620.
        if (pos.x() + width > avail.right() + 1)
            pos.setX(std::max(avail.left(), avail.right() + 1 - width));
    }
    setGeometry(QRect(pos, QSize(width, height)));
}

int LookupPopup::linesWidth() const
{
    int longest = 0;
    const QFontMetrics metrics = m_list->fontMetrics();
    for (int i = 0; i < m_list->count(); ++i)
        longest = std::max(longest, metrics.horizontalAdvance(m_list->item(i)->text()));
    // No lines, or only empty ones, ask for no width, and place() then uses the anchor's.
    if (longest == 0)
        return 0;
    // A line's own margins as the list's style draws them (the text's on
    // either side), the frames, and the scroll bar when there are more lines
    // than show.
    const int textMargin = m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
    const int scrollBar = m_list->count() > kMaxLines ? m_list->verticalScrollBar()->sizeHint().width() : 0;
    return longest + 2 * textMargin + 2 * frameWidth() + 2 + scrollBar + kLineRoom;
}

void LookupPopup::closePopup()
{
    hide();
}

int LookupPopup::lineCount() const
{
    return m_list->count();
}

int LookupPopup::highlightedLine() const
{
    return m_list->currentRow();
}

void LookupPopup::setHighlightedLine(int line)
{
    m_list->setCurrentRow(line);
}

QString LookupPopup::lineText(int line) const
{
    const QListWidgetItem *item = m_list->item(line);
    return item ? item->text() : QString();
}

QVariant LookupPopup::lineKey(int line) const
{
    // A line out of range, such as the -1 of an empty highlight, gives an invalid QVariant, which
    // fill() matches to nothing.
    return line >= 0 && line < m_keys.size() ? m_keys[line] : QVariant();
}

void LookupPopup::choose(int line)
{
    if (line < 0 || line >= m_keys.size()) {
        hide();
        return;
    }
    // The key is copied before hide(), because hideEvent() detaches the dataset and emits
    // closed(), and m_keys may not outlast that. Receivers thus get closed() before chosen().
    const QVariant key = m_keys[line];
    hide();
    emit chosen(key, line);
}

bool LookupPopup::eventFilter(QObject *watched, QEvent *event)
{
    return runReporting(false, [&]() -> bool {
        if (event->type() == QEvent::KeyPress) {
            auto *ke = static_cast<QKeyEvent *>(event);
            const bool alt = ke->modifiers() & Qt::AltModifier;
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter
                || (alt && (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down))) {
                choose(m_list->currentRow());
                return true;
            }
            if (ke->key() == Qt::Key_Escape) {
                hide();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && watched == m_list->viewport()) {
            auto *me = static_cast<QMouseEvent *>(event);
            // A release below the last line hits no item and leaves the list open.
            if (QListWidgetItem *item = m_list->itemAt(me->position().toPoint())) {
                choose(m_list->row(item));
                return true;
            }
        }
        return QFrame::eventFilter(watched, event);
    });
}

void LookupPopup::mousePressEvent(QMouseEvent *event)
{
    runReporting([&] {
        // A click outside closes the list; on the control it dropped from, it
        // only closes it (the click is not handed on to open it again).
        if (!rect().contains(event->position().toPoint())) {
            setAttribute(Qt::WA_NoMouseReplay, m_anchor.contains(event->globalPosition().toPoint()));
            hide();
            return;
        }
        QFrame::mousePressEvent(event);
    });
}

void LookupPopup::hideEvent(QHideEvent *event)
{
    runReporting([&] {
        QFrame::hideEvent(event);
        // Detaching here covers every way of closing, so a hidden list no longer follows the
        // dataset.
        m_source.setDataset(nullptr);
        emit closed();
    });
}
