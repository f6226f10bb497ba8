#pragma once

#include <QHeaderView>

// The indicator column: marks the current record's row.
class DBGridIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit DBGridIndicator(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    static constexpr int kWidth = 12;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};
