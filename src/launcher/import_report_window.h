#pragma once

#include "import/import_report.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace launcher {

// What an import from Access did, shown before the program starts: a line
// per table (rows read, stored, skipped, or why it was left out), then each
// skipped row with its reason and each warning, then the file's tables the
// program does not use. "Сохранить отчёт…" writes it all as CSV (the same
// file as "vypusknik-store import --report"); "Запустить программу" accepts
// it, closing it by its frame rejects it (going back). Names from the file
// show as plain text, never as markup.
class ImportReportWindow : public QDialog {
    Q_OBJECT
public:
    // folder is where "Сохранить отчёт…" proposes to save.
    ImportReportWindow(const accessdb::ImportReport &report, const QString &folder, QWidget *parent = nullptr);

    const QLabel *summaryLabel() const { return m_summary; }
    const QTableWidget *tablesView() const { return m_tables; }
    const QTableWidget *rowsView() const { return m_rows; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *startButton() const { return m_start; }

    // Asks for a file through the error reporter and writes the report
    // there as CSV; a failure is reported. Returns the file written, or an
    // empty text.
    QString saveReport();

private:
    accessdb::ImportReport m_report;
    QString m_folder;
    QLabel *m_summary;
    QTableWidget *m_tables;
    QTableWidget *m_rows;
    QPushButton *m_save;
    QPushButton *m_start;
};

} // namespace launcher
