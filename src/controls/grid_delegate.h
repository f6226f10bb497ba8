/*
 * Declares the delegate through which the grid's view makes, fills and places its cell editors and
 * the grid sees their events.
 */
#pragma once

#include <QStyledItemDelegate>

class DBGrid;

// Creates the grid's cell editors; keys and focus are the grid's business.
class DBGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DBGridDelegate(DBGrid *grid);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // Writes nothing: typed text reaches the field through the grid.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Also the QObject parent, which deletes the delegate.
    DBGrid *m_grid;
};
