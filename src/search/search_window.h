#pragma once

#include "controls/db_grid.h"
#include "controls/db_lookup_combo.h"
#include "kit/window_base.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace db {
class Query;
}

// What the search windows have in common: a label at (8, 16), a "Поиск"
// button and a result grid of 497 × 120 at (8, 48), and either an edit or
// an unbound lookup combo box for the value; a window that wants it hears of
// its activation.
class SearchWindow : public VypWindow {
    Q_OBJECT
protected:
    SearchWindow(const QString &caption, const QSize &outerSize, QWidget *parent);

    QLabel *placeLabel(const QString &text);
    QLineEdit *placeEdit(int left);
    QPushButton *placeButton(int left);
    DBGrid *placeGrid(db::DataSource *source);
    DBLookupComboBox *placeLookup(db::DataSource *listSource, const QString &listField);

    // The search: closes the query, clears its text (and parameters), takes
    // the value, gives the query its text and the value as its parameter,
    // opens it. A failure is reported and leaves the query closed.
    static void runSearch(db::Query &query, const QString &sql, const std::function<QVariant()> &value);

    // Called each time the window becomes the active one.
    virtual void activated() {}
    void changeEvent(QEvent *event) override;
};
