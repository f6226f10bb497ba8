/*
 * Keeps a row of buttons in step with a dataset and turns clicks into dataset calls. The link's
 * notifications all lead to updateButtons, which works out every enabled flag afresh from the
 * dataset, so no copy of its state is kept here. Clicks go to act, which runs the call with error
 * reporting and then updates the buttons once more. Button values index the buttons, the hints and
 * the enabled flags, so these must all keep the order of the enum.
 */
#include "controls/db_navigator.h"

#include "controls/delete_question.h"
#include "controls/field_link.h"
#include "prompts/user_action.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The pictures of the ten buttons, drawn in the button's text colour (greyed
// by the style when the button is disabled).
QIcon picture(DBNavigator::Button which)
{
    const int s = 16;
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    auto triangle = [&](QPointF a, QPointF b, QPointF c) { p.drawPolygon(QPolygonF{a, b, c}); };
    switch (which) {
    case DBNavigator::First:
        p.drawRect(QRectF(3, 3, 2, 10));
        triangle({12, 3}, {12, 13}, {6, 8});
        break;
    case DBNavigator::Prior:
        triangle({11, 3}, {11, 13}, {5, 8});
        break;
    case DBNavigator::Next:
        triangle({5, 3}, {5, 13}, {11, 8});
        break;
    case DBNavigator::Last:
        triangle({4, 3}, {4, 13}, {10, 8});
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case DBNavigator::Insert:
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case DBNavigator::Delete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case DBNavigator::Edit:
        triangle({3, 11}, {13, 11}, {8, 5});
        break;
    case DBNavigator::Post: {
        QPen pen(Qt::black, 2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{{3, 8}, {6.5, 11.5}, {13, 4}});
        break;
    }
    case DBNavigator::Cancel: {
        QPen pen(Qt::black, 2);
        p.setPen(pen);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    case DBNavigator::Refresh: {
        QPen pen(Qt::black, 1.8);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, and a negative span runs clockwise: the arc starts
        // at the top (90) and ends at the left (90 - 270 = -180). The arrow head drawn next sits
        // at its start.
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, -270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        triangle({8, 1}, {8, 6}, {11.5, 3.5});
        break;
    }
    case DBNavigator::ButtonCount:
        break;
    }
    // Painting has to end before the pixmap is handed over, so that the icon gets the finished
    // picture.
    p.end();
    return QIcon(pm);
}

} // namespace

// Position, emptiness, state and rights all feed the enabled flags, so each notification runs the
// same full update rather than a partial one.
class DBNavigator::Link : public db::DataLink {
public:
    explicit Link(DBNavigator *nav) : m_nav(nav) {}
    void activeChanged() override { m_nav->updateButtons(); }
    void dataSetChanged() override { m_nav->updateButtons(); }
    void dataSetScrolled() override { m_nav->updateButtons(); }
    void recordChanged(db::Field *) override { m_nav->updateButtons(); }
    void stateChanged() override { m_nav->updateButtons(); }

private:
    DBNavigator *m_nav;
};

const std::array<QString, DBNavigator::ButtonCount> &DBNavigator::hints()
{
    static const std::array<QString, ButtonCount> texts = {
        u"Первая запись"_s,  u"Предыдущая запись"_s, u"Следующая запись"_s,
        u"Последняя запись"_s, u"Новая запись"_s,    u"Удалить запись"_s,
        u"Редактировать"_s,  u"Сохранить"_s,        u"Отмена"_s,
        u"Обновить"_s,
    };
    return texts;
}

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent), m_link(std::make_unique<Link>(this))
{
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new QPushButton(this);
        b->setFocusPolicy(Qt::NoFocus);
        // In a dialog, an auto-default push button could be triggered by Enter; this keeps the key
        // from reaching a record action.
        b->setAutoDefault(false);
        b->setIcon(picture(Button(i)));
        b->setToolTip(hints()[size_t(i)]);
        b->setAccessibleName(hints()[size_t(i)]);
        // A held button repeats after 400 ms and then every 100 ms. Each repeat sends clicked
        // again and so runs act once more.
        if (i == Prior || i == Next) {
            b->setAutoRepeat(true);
            b->setAutoRepeatDelay(400);
            b->setAutoRepeatInterval(100);
        }
        connect(b, &QAbstractButton::clicked, this, [this, i] { act(Button(i)); });
        m_buttons[size_t(i)] = b;
    }
    resize(240, 25);
    // A hidden widget gets its resize event only when it is shown, so the first layout is done
    // directly.
    layoutButtons();
    updateButtons();
}

// Link is complete only in this file, and unique_ptr needs the full type to delete it.
DBNavigator::~DBNavigator() = default;

void DBNavigator::setDataSource(db::DataSource *source)
{
    m_link->setDataSource(source);
    updateButtons();
}

db::DataSource *DBNavigator::dataSource() const
{
    return m_link->dataSource();
}

void DBNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void DBNavigator::layoutButtons()
{
    // The bar's width is shared equally: 24 pixels each in a 240-pixel bar.
    const int w = width() / ButtonCount;
    // Pixels left over by the division are split between the two ends: a width of 247 gives 24 per
    // button and 7 over, so the row starts at 3 and leaves 4 on the right.
    const int extra = width() - w * ButtonCount;
    int x = extra / 2;
    for (QAbstractButton *b : m_buttons) {
        b->setGeometry(x, 0, w, height());
        x += w;
    }
}

void DBNavigator::updateButtons()
{
    db::Dataset *ds = m_link->dataset();
    const bool open = ds && ds->isActive();
    const bool canModify = open && ds->canModify();
    const bool editing = open && (ds->state() == db::DatasetState::Edit || ds->state() == db::DatasetState::Insert);
    // Listed in Button order. The tests of open and canModify come first because ds may be null,
    // and the short circuit then keeps it from being used. Insert stays enabled during an edit,
    // while Edit needs the browse state.
    const bool enabled[ButtonCount] = {
        open && !ds->bof(),
        open && !ds->bof(),
        open && !ds->eof(),
        open && !ds->eof(),
        canModify,
        canModify && !ds->isEmpty(),
        canModify && ds->state() == db::DatasetState::Browse,
        canModify && editing,
        canModify && editing,
        open, // a dataset the user may only read can still be read again
    };
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[size_t(i)]->setEnabled(enabled[i]);
}

void DBNavigator::click(Button which)
{
    // A disabled button sends no clicked signal, so act does not test the flag; calls from code
    // are tested here instead.
    if (m_buttons[size_t(which)]->isEnabled())
        act(which);
}

void DBNavigator::act(Button which)
{
    db::Dataset *ds = m_link->dataset();
    if (!ds || !ds->isActive())
        return;
    const bool ok = runReporting([&] {
        switch (which) {
        case First: ds->first(); break;
        case Prior: ds->prior(); break;
        case Next: ds->next(); break;
        case Last: ds->last(); break;
        case Insert: ds->insert(); break;
        case Delete:
            if (askToDeleteCurrent(*ds))
                ds->remove();
            break;
        case Edit: ds->edit(); break;
        case Post: ds->post(); break;
        case Cancel: ds->cancel(); break;
        case Refresh: ds->refresh(); break;
        case ButtonCount: break;
        }
    });
    // A failed move stops a held button from repeating it.
    if (!ok)
        m_buttons[size_t(which)]->setDown(false);
    // Done after a failure too, and whether or not the call notified the link.
    updateButtons();
}
