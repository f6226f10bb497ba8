#include "search/search_window.h"

#include "controls/field_link.h"
#include "db/dataset.h"

#include <QEvent>

SearchWindow::SearchWindow(const QString &caption, const QSize &outerSize, QWidget *parent)
    : VypWindow(caption, outerSize, parent)
{
}

QLabel *SearchWindow::placeLabel(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("Label1"));
    label->move(8, 16);
    label->adjustSize();
    return label;
}

QLineEdit *SearchWindow::placeEdit(int left)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("Edit1"));
    edit->setGeometry(left, 16, 121, 21);
    return edit;
}

QPushButton *SearchWindow::placeButton(int left)
{
    auto *button = new QPushButton(QStringLiteral("Поиск"), this);
    button->setObjectName(QStringLiteral("Button1"));
    button->setGeometry(left, 16, 75, 25);
    return button;
}

DBGrid *SearchWindow::placeGrid(db::DataSource *source)
{
    auto *grid = new DBGrid(this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setGeometry(8, 48, 497, 120);
    grid->setDataSource(source);
    return grid;
}

DBLookupComboBox *SearchWindow::placeLookup(db::DataSource *listSource, const QString &listField)
{
    auto *box = new DBLookupComboBox(this);
    box->setObjectName(QStringLiteral("DBLookupComboBox1"));
    box->setGeometry(144, 16, 145, 21);
    box->setKeyField(QStringLiteral("Код"));
    box->setListField(listField);
    box->setListSource(listSource);
    return box;
}

void SearchWindow::runSearch(db::Query &query, const QString &sql, const std::function<QVariant()> &value)
{
    runReporting([&] {
        query.close();
        query.setSql(QString());
        const QVariant v = value();
        query.setSql(sql);
        query.setParam(0, v);
        query.open();
    });
}

void SearchWindow::changeEvent(QEvent *event)
{
    VypWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        activated();
}
