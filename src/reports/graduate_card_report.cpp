/*
 * Builds a graduate's card as a one-sheet workbook, saves it and opens it. buildGraduateCard()
 * looks up the name for the file and calls makeGraduateCard(), which narrows the graduate dataset
 * to one key through FilterRestriction, writes the headings, the graduate's row and the detail
 * sections downwards with one running row counter, and lifts the filter. The datasets are the data
 * module's own, so their filter and current record change during the build.
 */
#include "reports/graduate_card_report.h"

#include "data/datamodule.h"
#include "reports/build_progress.h"
#include "reports/graduate_list.h"
#include "reports/graduate_name.h"
#include "reports/graduation_date.h"
#include "reports/print_setup.h"
#include "reports/workbook_opener.h"

using namespace Qt::StringLiterals;

namespace reports {

// The key goes into the expression as a parsed number, not as its text. A null key, or a text that
// is no number, leaves number false and gives the filter that matches nothing.
QString graduateFilter(const QVariant &key)
{
    bool number = false;
    const qlonglong value = key.isNull() ? 0 : key.toLongLong(&number);
    return number ? u"[Код] = %1"_s.arg(value) : u"[Код] = NULL"_s;
}

FilterRestriction::FilterRestriction(db::Dataset &dataset, const QString &expression) : m_dataset(dataset)
{
    try {
        m_dataset.setFiltered(false);
        m_dataset.setFilter(expression);
        m_dataset.setFiltered(true);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the filter has to come off here.
        liftQuietly();
        throw;
    }
}

FilterRestriction::~FilterRestriction()
{
    if (!m_lifted)
        liftQuietly();
}

void FilterRestriction::lift()
{
    m_dataset.setFiltered(false);
    m_dataset.setFilter(QString());
    // Set last: if a step above throws, it stays false and the destructor tries again.
    m_lifted = true;
}

// Runs in the destructor and while another exception is handled; one escaping from here would end
// the program, so each step swallows its own.
void FilterRestriction::liftQuietly() noexcept
{
    // Another failure is already on its way to the user; this one only
    // must not keep the filter on.
    try {
        m_dataset.setFiltered(false);
    } catch (...) {
        try {
            // The second and last try, after the pending edit has been dropped.
            m_dataset.cancel();
            m_dataset.setFiltered(false);
        } catch (...) {
        }
    }
    // A separate try, so the expression is cleared even if the filter could not be switched off.
    try {
        m_dataset.setFilter(QString());
    } catch (...) {
    }
    m_lifted = true;
}

namespace {

// One block of the card: a heading and the dataset whose records are listed under it.
struct Section {
    QString heading;
    db::Dataset *details;
    // The field shown in column C, if any; the name then spans A:B only.
    QString resultField;
};

} // namespace

Workbook makeGraduateCard(TDataModule1 &dm, const QVariant &key, ProgressSink *progress)
{
    db::Dataset &graduates = dm.ADOTablevbip;
    FilterRestriction restriction(graduates, graduateFilter(key));
    // The card reads the graduates and their details record by record: what
    // others change meanwhile waits until it is built.
    const db::Dataset::RowsHold hold(graduates);
    // The number of steps is not known beforehand, so the total is 0.
    if (progress)
        progress->beginStage(u"Чтение карточки выпускника…"_s, 0);

    Workbook book;
    book.sheet(1).setName(kGraduateCardSheet);
    Sheet &sheet = book.sheet(kGraduateCardSheet);

    // The head of the sheet.
    sheet.range(u"A1:C1"_s).merge();
    sheet.column(1).setColumnWidth(20);
    sheet.column(2).setColumnWidth(20);
    sheet.column(3).setColumnWidth(40);
    sheet.range(u"A1:C1"_s).setHorizontalAlignment(HAlign::Center).setVerticalAlignment(VAlign::Center);
    sheet.range(u"A2:C2"_s).setHorizontalAlignment(HAlign::Center).setVerticalAlignment(VAlign::Center);
    sheet.column(2).setWrapText(true);
    sheet.column(2).row(2).setBorders(LineStyle::Continuous);
    sheet.row(2).setRowHeight(50);
    sheet.row(2).setBold(true).setFontColor(kHeadingFontColor);
    sheet.row(1).setBold(true).setFontColor(kHeadingFontColor);
    sheet.row(2).setWrapText(true);
    sheet.row(3).setWrapText(true);

    sheet.setCell(1, 1, kGraduateCardSheet);
    sheet.setCell(2, 1, u"ФИО"_s);
    sheet.setCell(2, 2, u"Дата выпуска"_s);
    sheet.setCell(2, 3, u"Специальность"_s);

    // The graduate's row.
    db::Field *surnameField = graduates.fieldByName(u"Фамилия"_s);
    // The fields are looked up once; in the loop each one gives the value of the current record.
    db::Field *firstName = graduates.fieldByName(u"Имя"_s);
    db::Field *patronymic = graduates.fieldByName(u"Отчество"_s);
    db::Field *graduated = graduates.fieldByName(u"Годвыпуска"_s);
    db::Field *specialty = graduates.fieldByName(u"TO"_s);
    // The next free row, kept through the whole card. Rows 1 and 2 hold the headings; with no
    // graduate the first section starts at row 3.
    qint32 counter = 3;
    graduates.first();
    while (!graduates.eof()) {
        sheet.setCell(counter, 2, graduationDateText(graduated->value()));
        sheet.setCell(counter, 3, specialty->asString());
        sheet.setCell(counter, 1,
                      graduateShortName(surnameField->asString(), firstName->asString(), patronymic->asString()));
        ++counter;
        graduates.next();
    }
    // The sections show the graduate's details.
    graduates.first();

    const Section sections[] = {
        {u"Знание языков"_s, &dm.ADOTablevlad, {}},
        {u"Наличие сертификата"_s, &dm.ADOTablenalsert, {}},
        {u"Владение офисными технлогиями"_s, &dm.ADOTableofistex, {}},
        {u"Прохождение практики"_s, &dm.ADOTablerezpr, u"Прошел"_s},
        {u"Участие в олимпиаде"_s, &dm.ADOTableycholimp, u"Результат"_s},
    };
    for (const Section &section : sections) {
        const int heading = counter;
        const Range headingRange = sheet.range(heading, 1, heading, 3);
        headingRange.merge();
        headingRange.setHorizontalAlignment(HAlign::Center);
        sheet.row(heading).setBold(true).setFontColor(kHeadingFontColor);
        headingRange.setVerticalAlignment(VAlign::Center);
        sheet.setCell(heading, 1, section.heading);
        ++counter;

        db::Dataset &details = *section.details;
        db::Field *name = details.fieldByName(u"TOWN"_s);
        // A null result also picks the row's layout below.
        db::Field *result = section.resultField.isEmpty() ? nullptr : details.fieldByName(section.resultField);
        details.first();
        while (!details.eof()) {
            const int row = counter;
            // With a result the name takes A:B and leaves C for it; otherwise the name spans A:C.
            sheet.range(row, 1, row, result ? 2 : 3).merge();
            sheet.setCell(row, 1, name->asString());
            if (result)
                sheet.setCell(row, 3, result->asString());
            ++counter;
            details.next();
        }
        // Leaves the details on their first record, not past the end.
        details.first();
    }

    // The counter is one past the last row written. With no records at all the five section
    // headings fill rows 3 to 7, so it is 8 and last is 7.
    const int last = counter - 1;
    sheet.range(u"A1:C%1"_s.arg(last)).setBorders(LineStyle::Continuous);
    sheet.range(u"A2:C%1"_s.arg(last))
        .setHorizontalAlignment(HAlign::Center)
        .setVerticalAlignment(VAlign::Center);

    setUpPrinting(sheet, 2);
    // Called here and not left to the destructor, so that a failure to lift the filter reaches the
    // caller instead of being swallowed.
    restriction.lift();
    return book;
}

void buildGraduateCard(TDataModule1 &dm, const QVariant &key)
{
    // Declared outside the block: the progress dialog and the busy cursor are gone before the
    // workbook is opened.
    QString path;
    {
        BusyProgress progress(kGraduateCardSheet);
        // The file is named after the graduate: the surname and initials.
        db::Dataset &graduates = dm.ADOTablevbip;
        // Without a key no lookup is made and each part of the name is empty.
        const auto part = [&](const QString &field) {
            return key.isValid() && !key.isNull() ? graduates.lookup(u"Код"_s, key, field).toString() : QString();
        };
        const QString name = graduateShortName(part(u"Фамилия"_s), part(u"Имя"_s), part(u"Отчество"_s)).trimmed();
        const Workbook book = makeGraduateCard(dm, key, &progress);
        path = saveWorkbook(book, kGraduateCardSheet + u' ' + name, &progress);
    }
    openWorkbook(path);
}

} // namespace reports
