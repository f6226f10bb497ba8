/*
 * Builds a dialog with one progress bar per table and moves those bars as counts of rows come in.
 * The constructor creates the bars up front, in the order of the table list, and files them in a
 * hash by table name; showProgress finds a bar by that name and rescales it, leaving the others
 * alone. The stop button ends in QDialog::reject, and no code here halts an import itself.
 */
#include "launcher/import_progress_window.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace launcher {

namespace {

// A bar counts in int; a table's rows may not fit, so large counts are
// shown scaled.
int barValue(qint64 rows, qint64 total)
{
    constexpr qint64 kMax = 1'000'000'000;
    // Scaling rounds down: with 4'000'000'000 rows in total, 1'000'000'000 of them become
    // 250'000'000.
    if (total <= kMax)
        return int(rows);
    return int(rows * kMax / total);
}

} // namespace

ImportProgressWindow::ImportProgressWindow(const QString &source, const QStringList &tables, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"ImportProgressWindow"_s);
    setWindowTitle(u"Перенос данных из Access"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *intro = new QLabel(u"Данные переносятся из файла «%1» в новую базу."_s.arg(QDir::toNativeSeparators(source)),
                             this);
    intro->setTextFormat(Qt::PlainText); // a file's name, whatever it holds
    intro->setWordWrap(true);
    m_current = new QLabel(this);
    m_current->setObjectName(u"CurrentTableLabel"_s);
    m_current->setTextFormat(Qt::PlainText);

    auto *grid = new QGridLayout;
    int row = 0;
    for (const QString &table : tables) {
        auto *bar = new QProgressBar(this);
        bar->setObjectName(table);
        // A range of 0 to 0 would turn the bar into a busy indicator, so a waiting table gets 0 to
        // 1.
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setFormat(u"ждёт"_s);
        bar->setMinimumWidth(260);
        auto *name = new QLabel(table, this);
        name->setTextFormat(Qt::PlainText);
        grid->addWidget(name, row, 0);
        grid->addWidget(bar, row, 1);
        m_bars.insert(table, bar);
        ++row;
    }

    auto *buttons = new QDialogButtonBox(this);
    m_stop = buttons->addButton(u"Прервать"_s, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(grid);
    layout->addWidget(m_current);
    layout->addWidget(buttons);
}

void ImportProgressWindow::showProgress(const QString &table, qint64 done, qint64 total)
{
    // Counted before the bar is looked up, so a table without a bar is counted too.
    ++m_updates[table];
    m_current->setText(u"Таблица «%1»: %2 из %3 строк"_s.arg(table).arg(done).arg(total));
    QProgressBar *bar = m_bars.value(table);
    if (!bar)
        return;
    // More rows may be read than were declared: with done 12 and total 10 the bar runs to 12 and
    // stands full, while its text says 12 of 10.
    const qint64 shownTotal = std::max<qint64>(total, done);
    bar->setRange(0, std::max(1, barValue(shownTotal, shownTotal)));
    // An empty table, 0 of 0, has the range 0 to 1 and takes the value 1, so it shows as full.
    bar->setValue(shownTotal == 0 ? 1 : barValue(done, shownTotal));
    bar->setFormat(u"%1 из %2"_s.arg(done).arg(total));
}

} // namespace launcher
