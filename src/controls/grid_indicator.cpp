/*
 * Draws the grid's vertical header as a narrow strip with a mark for the current record.
 * paintSection lets QHeaderView draw the section, then asks the model for the row's mark under
 * IndicatorRole and draws it on top. The shape follows the dataset's state as the model reports
 * it: browse, edit or insert.
 */
#include "controls/grid_indicator.h"

#include "controls/dataset_table_model.h"

#include <QPainter>

DBGridIndicator::DBGridIndicator(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize DBGridIndicator::sizeHint() const
{
    // A vertical header takes its width from this hint, here 12 pixels.
    return QSize(kWidth, defaultSectionSize());
}

void DBGridIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The header's own painting leaves an empty clip region behind when
    // the painter had none; keep the painter's state around it.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (!model())
        return;
    const auto mark = DatasetTableModel::Indicator(
        model()->headerData(logicalIndex, Qt::Vertical, DatasetTableModel::IndicatorRole).toInt());
    if (mark == DatasetTableModel::Indicator::None)
        return;
    painter->save();
    // Keeps the one-pixel lines of these small shapes sharp.
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QColor ink = palette().color(QPalette::ButtonText);
    painter->setPen(QPen(ink, 1));
    painter->setBrush(ink);
    // The shapes are laid out around the centre. A section 12 wide and 20 high at (0, 0) has its
    // centre at (5, 9), so the triangle's corners are (3, 5), (7, 9) and (3, 13).
    const int x = rect.center().x();
    const int y = rect.center().y();
    switch (mark) {
    case DatasetTableModel::Indicator::Browse: {
        // A right-pointing triangle.
        const QPoint tri[3] = {QPoint(x - 2, y - 4), QPoint(x + 2, y), QPoint(x - 2, y + 4)};
        painter->drawPolygon(tri, 3);
        break;
    }
    case DatasetTableModel::Indicator::Edit:
        // An I-beam.
        painter->drawLine(x, y - 4, x, y + 4);
        painter->drawLine(x - 2, y - 5, x + 2, y - 5);
        painter->drawLine(x - 2, y + 5, x + 2, y + 5);
        break;
    case DatasetTableModel::Indicator::Insert:
        // An asterisk.
        painter->drawLine(x, y - 4, x, y + 4);
        painter->drawLine(x - 3, y - 2, x + 3, y + 2);
        painter->drawLine(x - 3, y + 2, x + 3, y - 2);
        break;
    case DatasetTableModel::Indicator::None:
        break;
    }
    painter->restore();
}
