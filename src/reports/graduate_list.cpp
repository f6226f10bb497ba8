#include "reports/graduate_list.h"

#include "data/datamodule.h"
#include "reports/build_progress.h"
#include "reports/graduate_name.h"
#include "reports/print_setup.h"
#include "reports/workbook_opener.h"

#include <QHash>

#include <vector>

using namespace Qt::StringLiterals;

namespace reports {

void mergeEqualRuns(Sheet &sheet, int column, int firstRow, int lastRow)
{
    if (lastRow <= firstRow)
        return;
    int runStart = firstRow;
    QString runText = sheet.cell(firstRow, column);
    for (int row = firstRow + 1; row <= lastRow + 1; ++row) {
        const bool end = row > lastRow;
        const QString text = end ? QString() : sheet.cell(row, column);
        if (!end && text == runText)
            continue;
        if (row - 1 > runStart) {
            for (int r = runStart + 1; r < row; ++r)
                sheet.setCell(r, column, QString());
            sheet.range(runStart, column, row - 1, column).merge();
        }
        runStart = row;
        runText = text;
    }
}

Workbook makeGraduateList(TDataModule1 &dm, ProgressSink *progress)
{
    Workbook book;
    book.sheet(1).setName(kGraduateListSheet);
    Sheet &sheet = book.sheet(kGraduateListSheet);

    // The head of the sheet.
    sheet.range(u"A1:B1"_s).merge();
    sheet.column(1).setColumnWidth(50);
    sheet.column(2).setColumnWidth(50);
    sheet.range(u"A1:B1"_s).setHorizontalAlignment(HAlign::Center).setVerticalAlignment(VAlign::Center);
    sheet.range(u"A2:B2"_s).setHorizontalAlignment(HAlign::Center).setVerticalAlignment(VAlign::Center);
    sheet.column(2).setWrapText(true);
    sheet.column(2).row(2).setBorders(LineStyle::Continuous);
    sheet.row(2).setRowHeight(50);
    sheet.row(2).setBold(true).setFontColor(kHeadingFontColor);
    sheet.row(1).setBold(true).setFontColor(kHeadingFontColor);
    sheet.row(2).setWrapText(true);

    sheet.setCell(1, 1, kGraduateListSheet);
    sheet.setCell(2, 1, u"Специальность"_s);
    sheet.setCell(2, 2, u"Выпускник"_s);
    sheet.setCell(2, 3, u"вывывы"_s);

    // One row per graduate, in the dataset's order. The records are read by
    // their place in the dataset rather than by moving the current record
    // through all of them: moving would make the five detail datasets and
    // every bound control follow each graduate. Going to the first record
    // first settles a pending edit, as a move would.
    db::Dataset &graduates = dm.ADOTablevbip;
    const db::Field *specialty = graduates.fieldByName(u"TO"_s);
    const db::Field *surname = graduates.fieldByName(u"Фамилия"_s);
    const db::Field *firstName = graduates.fieldByName(u"Имя"_s);
    const db::Field *patronymic = graduates.fieldByName(u"Отчество"_s);
    const db::Field *specialtyKey = graduates.fieldByName(specialty->keyFieldName());
    // A text field's text is its value.
    const auto text = [&graduates](int record, const db::Field *field) {
        const QVariant value = graduates.valueAt(record, field);
        return field->dataType() == db::FieldType::Text ? value.toString() : field->format(value);
    };
    // The specialty's name depends on its key alone: it is looked up once per
    // specialty, and the rows of one specialty share the text.
    QHash<qint64, QString> specialtyNames;
    QString noSpecialtyName;
    bool noSpecialtyRead = false;
    const auto specialtyName = [&](int record) -> QString {
        const QVariant key = graduates.valueAt(record, specialtyKey);
        bool isNumber = false;
        const qint64 code = key.isNull() ? 0 : key.toLongLong(&isNumber);
        if (!isNumber) {
            if (!noSpecialtyRead) {
                noSpecialtyName = text(record, specialty);
                noSpecialtyRead = true;
            }
            return noSpecialtyName;
        }
        auto it = specialtyNames.constFind(code);
        if (it == specialtyNames.constEnd())
            it = specialtyNames.insert(code, text(record, specialty));
        return it.value();
    };
    graduates.first();
    // The graduates are read at once, in one go that lets no event run, into
    // lines of the list's own: the progress dialog lets the event loop run
    // while the sheet is filled, and rows others changed meanwhile must not
    // show a graduate twice, skip one or leave a line blank. The dataset
    // takes what others changed once the list is built.
    const db::Dataset::RowsHold hold(graduates);
    const int records = graduates.recordCount();
    if (records > kMaxRows - 2)
        throw WorkbookError(u"Список из %1 выпускников не помещается на лист: на нём %2 строк."_s
                                .arg(records)
                                .arg(kMaxRows));
    struct Line {
        QString specialty;
        QString graduate;
    };
    std::vector<Line> lines;
    lines.reserve(size_t(records));
    for (int record = 0; record < records; ++record)
        lines.push_back({specialtyName(record), graduateShortName(text(record, surname), text(record, firstName),
                                                                  text(record, patronymic))});
    if (progress)
        progress->beginStage(u"Чтение списка выпускников…"_s, records);
    sheet.reserve(records + 2, 2);
    qint32 counter = 3;
    for (const Line &line : lines) {
        sheet.setCell(counter, 1, line.specialty);
        sheet.setCell(counter, 2, line.graduate);
        ++counter;
        if (progress)
            progress->advance(counter - 3);
    }
    graduates.first();
    const int last = counter - 1;

    sheet.range(u"A1:B%1"_s.arg(last)).setBorders(LineStyle::Continuous);
    sheet.range(u"A2:B%1"_s.arg(last))
        .setHorizontalAlignment(HAlign::Center)
        .setVerticalAlignment(VAlign::Center);

    // Every data row, sorted by specialty; then one merged cell per run.
    if (progress)
        progress->beginStage(u"Сортировка по специальностям…"_s, 0);
    sheet.sortRows(3, last, 1);
    mergeEqualRuns(sheet, 1, 3, last);

    // A specialty's name longer than column A wraps within the column's width
    // (on paper it would otherwise be cut on both sides of the centred text).
    if (last >= 3)
        sheet.range(u"A3:A%1"_s.arg(last)).setWrapText(true);

    sheet.column(3).setColumnWidth(0);
    setUpPrinting(sheet, 2);
    return book;
}

void buildGraduateList(TDataModule1 &dm)
{
    QString path;
    {
        BusyProgress progress(kGraduateListSheet);
        const Workbook book = makeGraduateList(dm, &progress);
        path = saveWorkbook(book, kGraduateListSheet, &progress);
    }
    openWorkbook(path);
}

} // namespace reports
