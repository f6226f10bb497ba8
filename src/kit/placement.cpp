/*
 * Creates labels, group boxes and data-bound controls at fixed pixel positions, and adjusts label
 * width and Tab order afterwards. Each new widget is a child of the given parent, which deletes
 * it, so callers must not delete the returned pointer while the parent still owns it. The object
 * name is set on every control, so it can be found by findChild() or a style sheet.
 */
#include "kit/placement.h"

#include <QFontMetrics>
#include <QGroupBox>

using namespace Qt::StringLiterals;

QGroupBox *placeGroupBox(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    // The frame's top line at half the caption's height; the caption is
    // drawn over it with a blank on each side.
    const int half = QFontMetrics(box->font()).height() / 2;
    // The margin pushes the frame down while the title stays at the top of the margin area: with a
    // caption 16 pixels high the line runs at 8, through its middle.
    box->setStyleSheet(u"QGroupBox { border: 1px solid palette(mid); border-radius: 0px; margin-top: %1px; }"
                       u"QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                       u" left: 6px; top: 0px; padding: 0px 2px; }"_s
                           .arg(half));
    return box;
}

QLabel *placeLabel(QWidget *parent, const QString &name, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(x, y);
    label->adjustSize();
    return label;
}

void fitLabelBefore(QLabel *label, int right)
{
    // Narrows by one percent a turn and measures again. With right at 100 the label must end by
    // 92; one that is still too wide at 85 % stays that way and overlaps the gap.
    for (int stretch = 99; label->x() + label->width() > right - kLabelGap && stretch >= 85; --stretch) {
        QFont narrower = label->font();
        narrower.setStretch(stretch);
        label->setFont(narrower);
        label->adjustSize();
    }
}

DBEdit *placeEdit(QWidget *parent, const QString &name, int x, int y, int width, db::DataSource *source,
                  const QString &field)
{
    auto *edit = new DBEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(x, y, width, 21);
    edit->setDataField(field);
    edit->setDataSource(source);
    return edit;
}

DBLookupComboBox *placeLookup(QWidget *parent, const QString &name, int x, int y, int width,
                              db::DataSource *source, const QString &field, db::DataSource *listSource,
                              const QString &keyField, const QString &listField)
{
    auto *box = new DBLookupComboBox(parent);
    box->setObjectName(name);
    box->setGeometry(x, y, width, 21);
    box->setKeyField(keyField);
    box->setListField(listField);
    box->setDataField(field);
    // Both sources are attached only after the key, list and data fields are named.
    box->setListSource(listSource);
    box->setDataSource(source);
    return box;
}

DBNavigator *placeNavigator(QWidget *parent, const QString &name, int x, int y, db::DataSource *source)
{
    auto *nav = new DBNavigator(parent);
    nav->setObjectName(name);
    nav->setGeometry(x, y, 240, 25);
    nav->setDataSource(source);
    return nav;
}

DBGrid *placeGrid(QWidget *parent, const QString &name, const QRect &geometry, db::DataSource *source)
{
    auto *grid = new DBGrid(parent);
    grid->setObjectName(name);
    grid->setGeometry(geometry);
    grid->setDataSource(source);
    return grid;
}

// Links neighbours pairwise: a, b, c become a to b, then b to c. An empty list does nothing; the
// first pointer is used unchecked and must not be null.
void chainTabOrder(std::initializer_list<QWidget *> widgets)
{
    // The first of the order is the window's focus when it first shows.
    if (widgets.size() > 0)
        (*widgets.begin())->setFocus();
    QWidget *previous = nullptr;
    for (QWidget *w : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}
