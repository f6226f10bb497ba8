#include "kit/placement.h"

QLabel *placeLabel(QWidget *parent, const QString &name, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(x, y);
    label->adjustSize();
    return label;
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
