#pragma once

#include "db/dataset.h"

#include <QWidget>

#include <array>
#include <memory>

class QAbstractButton;

// The record bar: ten buttons (first, prior, next, last, insert, delete,
// edit, post, cancel, refresh) acting on the dataset of one data source.
// It never takes the focus; prior and next repeat while held down; delete
// asks "Delete record?" first.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    explicit DBNavigator(QWidget *parent = nullptr);
    ~DBNavigator() override;

    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const;

    QAbstractButton *button(Button which) const { return m_buttons[size_t(which)]; }
    // Performs a button's action as a click does (when it is enabled).
    void click(Button which);

    static const std::array<QString, ButtonCount> &hints();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Link;
    void updateButtons();
    void act(Button which);
    void layoutButtons();

    std::array<QAbstractButton *, ButtonCount> m_buttons{};
    std::unique_ptr<Link> m_link;
};
