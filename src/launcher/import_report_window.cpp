/*
 * Turns an import report into a dialog: a summary line, a grid with the outcome for each table,
 * and a second grid with the rows that were skipped or changed. The constructor fills everything
 * once, and neither grid can be edited. The window keeps its own copy of the report, from which
 * saveReport writes the CSV, so the caller's report need not outlive the constructor. Saving
 * leaves the dialog open; the start button accepts it.
 */
#include "launcher/import_report_window.h"

#include "prompts/error_reporter.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace launcher {

namespace {

// Makes an empty grid with as many columns as there are headers. The object name does more than
// label the widget: addRow compares it to choose the alignment, so it has to be set before rows
// are added.
QTableWidget *newTable(QWidget *parent, const QString &name, const QStringList &headers)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    // Row height follows the font: a font 15 pixels high gives rows of 21.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setWordWrap(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void addRow(QTableWidget *table, const QStringList &cells)
{
    // The count before the insertion is the index of the new last row.
    const int row = table->rowCount();
    table->insertRow(row);
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        // Names come from the Access file: a tip shows them as they are,
        // never as markup ("<b>…" included).
        item->setToolTip(cells[c].isEmpty() ? QString() : Qt::convertFromPlainText(cells[c], Qt::WhiteSpaceNoWrap));
        // Columns 1 to 3 of TablesView hold the counts, which line up on the right. RowsView has
        // text in those columns and keeps the default alignment.
        if (c > 0 && table->objectName() == u"TablesView"_s && c < 4)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table widget owns the item from here on.
        table->setItem(row, c, item);
    }
}

} // namespace

ImportReportWindow::ImportReportWindow(const accessdb::ImportReport &report, const QString &folder, QWidget *parent)
    : QDialog(parent), m_report(report), m_folder(folder)
{
    setObjectName(u"ImportReportWindow"_s);
    setWindowTitle(u"Отчёт о переносе данных"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_summary = new QLabel(u"Из файла «%1» перенесено строк: %2 из %3, пропущено: %4."_s
                               .arg(QDir::toNativeSeparators(report.source))
                               .arg(report.rowsStored())
                               .arg(report.rowsRead())
                               .arg(report.rowsSkipped()),
                           this);
    m_summary->setObjectName(u"SummaryLabel"_s);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);

    m_tables = newTable(this, u"TablesView"_s,
                        {u"Таблица"_s, u"Прочитано"_s, u"Перенесено"_s, u"Пропущено"_s, u"Примечание"_s});
    // An imported table shows its three counts and, if it had any, the columns that were not
    // needed. For a table left out the counts stay blank, which keeps it apart from a table that
    // was read and had 0 rows, and the note gives the problem.
    for (const accessdb::TableReport &table : report.tables) {
        if (table.imported)
            addRow(m_tables, {table.table, QString::number(table.read), QString::number(table.stored),
                              QString::number(table.skipped),
                              table.extraColumns.isEmpty()
                                  ? QString()
                                  : u"не нужные программе столбцы: %1"_s.arg(table.extraColumns.join(u", "_s))});
        else
            addRow(m_tables, {table.table, QString(), QString(), QString(), u"не перенесена: %1"_s.arg(table.problem)});
    }
    for (const QString &extra : report.extraTables)
        addRow(m_tables, {extra, QString(), QString(), QString(), u"не нужна программе"_s});
    // Widths are measured from the cells present now, so this comes after the last row is added.
    m_tables->resizeColumnsToContents();

    m_rows = newTable(this, u"RowsView"_s, {u"Таблица"_s, u"Строка"_s, u"Что с ней"_s, u"Причина"_s});
    for (const accessdb::TableReport &table : report.tables) {
        // Within each table the skipped rows come first, then the changed ones; the third column
        // tells them apart.
        for (const accessdb::RowNote &note : table.skippedRows)
            addRow(m_rows, {table.table, note.key, u"пропущена"_s, note.text});
        for (const accessdb::RowNote &note : table.warnings)
            addRow(m_rows, {table.table, note.key, u"перенесена с изменением"_s, note.text});
    }
    m_rows->resizeColumnsToContents();

    // The title and the visibility of the grid both depend on its row count, so they are settled
    // only once it is filled. With no notes at all, the title says so and the grid is hidden.
    auto *rowsTitle = new QLabel(m_rows->rowCount() == 0 ? u"Все прочитанные строки перенесены без изменений."_s
                                                         : u"Пропущенные и изменённые строки:"_s,
                                 this);
    rowsTitle->setTextFormat(Qt::PlainText);
    m_rows->setVisible(m_rows->rowCount() > 0);

    auto *buttons = new QDialogButtonBox(this);
    // A button with ActionRole makes the box emit neither accepted nor rejected, so it needs a
    // connection of its own and does not close the window.
    m_save = buttons->addButton(u"Сохранить отчёт…"_s, QDialogButtonBox::ActionRole);
    m_start = buttons->addButton(u"Запустить программу"_s, QDialogButtonBox::AcceptRole);
    m_start->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] { saveReport(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    // Spare height is shared 2 to 1 between the two grids while both are visible.
    layout->addWidget(m_tables, 2);
    layout->addWidget(rowsTitle);
    layout->addWidget(m_rows, 1);
    layout->addWidget(buttons);
    resize(760, 560);
}

QString ImportReportWindow::saveReport()
{
    const QString path = errorReporter().chooseFileToSave(u"Сохранить отчёт"_s,
                                                          QDir(m_folder).filePath(u"Отчёт о переносе.csv"_s),
                                                          u"Таблица CSV (*.csv);;Все файлы (*)"_s);
    // An empty path ends the save quietly, with no file and no error message.
    if (path.isEmpty())
        return QString();
    try {
        accessdb::writeReportCsv(m_report, path);
    } catch (const std::exception &e) {
        // The exception stops here, so after a failed save the window is still open and saving can
        // be tried again.
        errorReporter().reportError(u"Не удалось сохранить отчёт: %1"_s.arg(QString::fromUtf8(e.what())));
        return QString();
    }
    return path;
}

} // namespace launcher
