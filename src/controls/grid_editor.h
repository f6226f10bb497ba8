#pragma once

// The grid's cell editor and what its files share; for the grid's own
// source files only.

#include "controls/db_grid.h"

#include <QToolButton>

#include <algorithm>

namespace gridrules {

inline bool isEditing(const db::Dataset *ds)
{
    return ds && (ds->state() == db::DatasetState::Edit || ds->state() == db::DatasetState::Insert);
}

} // namespace gridrules

// A cell editor: a frameless line edit over the cell; for a lookup cell it
// is read only and carries the drop-down button at its right end.
class DBGrid::Editor : public QLineEdit {
public:
    explicit Editor(QWidget *parent) : QLineEdit(parent) { setFrame(false); }

    QPersistentModelIndex index;
    bool userModified = false;
    bool lookup = false;
    QToolButton *button = nullptr;

    void addDropDownButton()
    {
        button = new QToolButton(this);
        button->setArrowType(Qt::DownArrow);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::ArrowCursor);
        placeButton();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLineEdit::resizeEvent(event);
        placeButton();
    }

private:
    void placeButton()
    {
        if (!button)
            return;
        const int w = std::min(height(), 16);
        button->setGeometry(width() - w, 0, w, height());
        setTextMargins(0, 0, w, 0);
    }
};
