#pragma once

#include <QDialog>
#include <QHash>
#include <QStringList>

class QLabel;
class QProgressBar;
class QPushButton;

namespace launcher {

// The window shown while an Access file is brought over: a bar for each
// table (its rows read of the rows it declares), the table being read, and
// "Прервать", which rejects the window (the import then stops and leaves
// nothing behind). It is accepted when the import has ended.
class ImportProgressWindow : public QDialog {
    Q_OBJECT
public:
    ImportProgressWindow(const QString &source, const QStringList &tables, QWidget *parent = nullptr);

    // A table's bar; nullptr for a table the window does not list.
    const QProgressBar *bar(const QString &table) const { return m_bars.value(table); }
    QPushButton *stopButton() const { return m_stop; }
    // How many times each table's progress was shown.
    int updates(const QString &table) const { return m_updates.value(table); }

public slots:
    // table has done of its total rows.
    void showProgress(const QString &table, qint64 done, qint64 total);

private:
    QHash<QString, QProgressBar *> m_bars;
    QHash<QString, int> m_updates;
    QLabel *m_current;
    QPushButton *m_stop;
};

} // namespace launcher
