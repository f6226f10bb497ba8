/*
 * Gives the search windows their common layout and their one way of running a query. Derived
 * constructors call the place functions, their buttons call runSearch(), and changeEvent() calls
 * activated() when the window gains activation.
 */
#include "search/search_window.h"

#include "controls/field_link.h"
#include "db/dataset.h"
#include "kit/placement.h"
#include "prompts/user_action.h"

#include <QEvent>

using namespace Qt::StringLiterals;

SearchWindow::SearchWindow(const QString &caption, const QSize &outerSize, QWidget *parent)
    : VypWindow(caption, outerSize, parent)
{
}

QLabel *SearchWindow::placeLabel(const QString &text)
{
    // The leading :: selects the free function; without it the name would resolve to this member.
    return ::placeLabel(this, u"Label1"_s, text, 8, 16);
}

QLineEdit *SearchWindow::placeEdit(int left)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(u"Edit1"_s);
    edit->setGeometry(left, 16, 121, 21);
    // The label is found by object name, so it has to be placed before the edit.
    if (auto *label = findChild<QLabel *>(u"Label1"_s, Qt::FindDirectChildrenOnly))
        fitLabelBefore(label, left);
    return edit;
}

QPushButton *SearchWindow::placeButton(int left)
{
    auto *button = new QPushButton(u"Поиск"_s, this);
    button->setObjectName(u"Button1"_s);
    button->setGeometry(left, 16, 75, 25);
    return button;
}

DBGrid *SearchWindow::placeGrid(db::DataSource *source)
{
    return ::placeGrid(this, u"DBGrid1"_s, QRect(8, 48, 497, 120), source);
}

DBLookupComboBox *SearchWindow::placeLookup(db::DataSource *listSource, const QString &listField)
{
    // Bound to no field: the box holds the key itself.
    if (auto *label = findChild<QLabel *>(u"Label1"_s, Qt::FindDirectChildrenOnly))
        fitLabelBefore(label, 144);
    return ::placeLookup(this, u"DBLookupComboBox1"_s, 144, 16, 145, nullptr, QString(), listSource,
                         u"Код"_s, listField);
}

void SearchWindow::runSearch(db::Query &query, const QString &sql, const std::function<QVariant()> &value)
{
    runReporting([&] {
        // A row of the result being edited in the grid is stored first (or
        // the user is told why not, and it stays as typed).
        query.checkBrowseMode();
        query.close();
        // If value() throws, the query stays closed with an empty text instead of keeping the
        // former search.
        query.setSql(QString());
        const QVariant v = value();
        query.setSql(sql);
        // Index 0 is the single "?" in the text, so the text has to be set first.
        query.setParam(0, v);
        query.open();
    });
}

void SearchWindow::changeEvent(QEvent *event)
{
    runReporting([&] {
        VypWindow::changeEvent(event);
        // Qt sends ActivationChange on losing activation too; isActiveWindow() lets only the gain
        // through.
        if (event->type() == QEvent::ActivationChange && isActiveWindow())
            activated();
    });
}
