#include "reports/xlsx_writer.h"

#include "reports/build_progress.h"
#include "reports/workbook.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringEncoder>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <locale.h>
#include <map>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

// A plain whole number as a spreadsheet would take it: no sign but "-", no
// leading zeros, at most 15 digits (exact in a double).
bool plainInteger(const QString &text, double &value)
{
    const qsizetype size = text.size();
    if (size == 0 || size > 16)
        return false;
    const QChar *c = text.constData();
    const qsizetype first = c[0] == u'-' ? 1 : 0;
    const qsizetype digits = size - first;
    if (digits < 1 || digits > 15 || (c[first] == u'0' && (digits > 1 || first == 1)))
        return false;
    qint64 n = 0;
    for (qsizetype i = first; i < size; ++i) {
        if (c[i] < u'0' || c[i] > u'9')
            return false;
        n = n * 10 + (c[i].unicode() - u'0');
    }
    value = double(first ? -n : n);
    return true;
}

// Whether a UTF-16 unit can stand in an XML 1.0 document by itself: TAB,
// LF, CR, U+0020–U+D7FF and U+E000–U+FFFD. Surrogates are checked in pairs.
bool xmlUnit(char16_t c)
{
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    return c < 0xD800 || (c >= 0xE000 && c <= 0xFFFD);
}

// The text with every character XML 1.0 does not allow (U+FFFE, U+FFFF, a
// surrogate without its partner, a control character other than TAB, LF
// and CR) replaced by U+FFFD: no spreadsheet program opens a file that holds
// one, and the writing library passes them on as they are (it escapes
// control characters in cells, but not in footers or sheet names).
QString xmlText(const QString &text)
{
    const auto bad = [&text](qsizetype i) {
        const char16_t c = text[i].unicode();
        if (xmlUnit(c))
            return false;
        if (QChar::isHighSurrogate(c))
            return i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode());
        if (QChar::isLowSurrogate(c))
            return i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode());
        return true;
    };
    qsizetype i = 0;
    while (i < text.size() && !bad(i))
        ++i;
    if (i == text.size())
        return text;
    QString out = text;
    for (; i < text.size(); ++i)
        if (bad(i))
            out[i] = QChar::ReplacementCharacter;
    return out;
}

// Excel fits a row without a height of its own to the wrapped text in it
// when it shows the sheet; other spreadsheet programs keep such rows one line
// high. The file therefore gets the height those rows need, estimated from
// the text and the column widths: with the default font a character is about
// one unit of column width wide, a line 15 points high.
constexpr double kLineHeight = 15;

int wrappedLines(const QString &text, double width)
{
    constexpr double kLetter = 1.1, kBlank = 0.55;
    const double room = width - 0.7; // the cell's own margins
    if (room < 1 || text.size() * kLetter <= room)
        return 1;
    int lines = 1;
    double used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u' ') {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end] != u' ')
            ++end;
        const double word = double(end - i) * kLetter;
        i = end;
        const double needed = used > 0 ? used + kBlank + word : word;
        if (needed <= room) {
            used = needed;
            continue;
        }
        if (used > 0)
            ++lines;
        // A word longer than the line is broken over as many as it needs.
        const int more = int(word / room);
        lines += more;
        used = word - more * room;
    }
    return lines;
}

class XlsxFile {
public:
    XlsxFile(const QString &path) : m_path(path)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_FALSE; // merged rows lose values in constant memory mode
        options.use_zip64 = LXW_FALSE;
        m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_book)
            fail(u"не удалось начать книгу"_s, LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    ~XlsxFile()
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    XlsxFile(const XlsxFile &) = delete;
    XlsxFile &operator=(const XlsxFile &) = delete;

    lxw_workbook *book() const { return m_book; }

    [[noreturn]] void fail(const QString &what, lxw_error error) const
    {
        throw WorkbookError(u"Книгу не удалось записать в файл \"%1\": %2 (%3)."_s
                                .arg(QDir::toNativeSeparators(m_path), what, QString::fromUtf8(lxw_strerror(error))));
    }

    void check(lxw_error error, const QString &what) const
    {
        if (error != LXW_NO_ERROR)
            fail(what, error);
    }

    // The format for a style; null for the empty style.
    lxw_format *format(Style style)
    {
        if (style.isEmpty())
            return nullptr;
        if (m_lastFormat && style.key() == m_lastKey)
            return m_lastFormat;
        lxw_format *&f = m_formats[style.key()];
        if (!f) {
            f = workbook_add_format(m_book);
            if (!f)
                fail(u"не удалось создать формат ячеек"_s, LXW_ERROR_MEMORY_MALLOC_FAILED);
            if (style.bold().value_or(false))
                format_set_bold(f);
            if (const auto color = style.fontColor())
                format_set_font_color(f, *color);
            if (style.wrapText().value_or(false))
                format_set_text_wrap(f);
            switch (style.horizontalAlignment().value_or(HAlign::General)) {
            case HAlign::General: break;
            case HAlign::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
            case HAlign::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
            case HAlign::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
            }
            if (const auto v = style.verticalAlignment()) {
                switch (*v) {
                case VAlign::Bottom: format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM); break;
                case VAlign::Center: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
                case VAlign::Top: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
                }
            }
            if (style.borders().value_or(LineStyle::None) == LineStyle::Continuous)
                format_set_border(f, LXW_BORDER_THIN);
        }
        m_lastKey = style.key();
        m_lastFormat = f;
        return f;
    }

    // The text as UTF-8 with only the characters XML allows (see
    // xmlText()), valid until the next call. Every text of the file is
    // written through it.
    const char *utf8(const QString &text)
    {
        const QString allowed = xmlText(text);
        const qsizetype needed = m_encoder.requiredSpace(allowed.size()) + 1;
        if (m_buffer.size() < needed)
            m_buffer.resize(needed);
        char *end = m_encoder.appendToBuffer(m_buffer.data(), allowed);
        *end = '\0';
        return m_buffer.constData();
    }

    // Writes the file; the workbook is gone afterwards, whatever happened.
    void close()
    {
        lxw_workbook *book = m_book;
        m_book = nullptr;
        errno = 0;
        const lxw_error error = workbook_close(book);
        if (error == LXW_NO_ERROR)
            return;
        // The library names only its own step ("Zip generic error…"); the
        // system's cause is what the user can act on.
        const int cause = errno;
        if (cause == ENOSPC || cause == EDQUOT)
            throw WorkbookError(u"Книгу не удалось записать в файл \"%1\": на диске нет места."_s
                                    .arg(QDir::toNativeSeparators(m_path)));
        if (cause == EFBIG)
            throw WorkbookError(u"Книгу не удалось записать в файл \"%1\": файл больше, чем позволяет система."_s
                                    .arg(QDir::toNativeSeparators(m_path)));
        fail(u"не удалось сохранить файл"_s, error);
    }

private:
    QString m_path;
    lxw_workbook *m_book = nullptr;
    QHash<quint64, lxw_format *> m_formats;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QByteArray m_buffer;
    quint64 m_lastKey = 0;
    lxw_format *m_lastFormat = nullptr;
};

// Printing only: nothing of it shows on screen.
void writePageSetup(XlsxFile &file, lxw_worksheet *ws, const PageSetup &page)
{
    constexpr uint8_t kPaperA4 = 9;
    if (page.paper == PaperSize::A4)
        worksheet_set_paper(ws, kPaperA4);
    if (page.isFitted())
        worksheet_fit_to_pages(ws, uint16_t(page.fitToPagesWide), uint16_t(page.fitToPagesTall));
    if (page.hasTitleRows())
        file.check(worksheet_repeat_rows(ws, lxw_row_t(page.titleFirstRow - 1), lxw_row_t(page.titleLastRow - 1)),
                   u"не удалось задать строки, печатаемые на каждой странице"_s);
    if (!page.footer.isEmpty())
        file.check(worksheet_set_footer(ws, file.utf8(page.footer)), u"не удалось задать нижний колонтитул"_s);
}

void writeSheet(XlsxFile &file, const Sheet &sheet, ProgressSink *progress)
{
    const QByteArray name(file.utf8(sheet.name()));
    lxw_worksheet *ws = workbook_add_worksheet(file.book(), name.constData());
    if (!ws)
        file.fail(u"лист \"%1\" не удалось добавить"_s.arg(sheet.name()), LXW_ERROR_PARAMETER_VALIDATION);

    lxw_row_col_options hidden{};
    hidden.hidden = LXW_TRUE;

    std::vector<Style> columnStyles;
    for (int c : sheet.formattedColumns()) {
        const Style style = sheet.columnStyle(c);
        if (columnStyles.size() < size_t(c))
            columnStyles.resize(size_t(c));
        columnStyles[size_t(c - 1)] = style;
        const double width = sheet.columnWidth(c).value_or(LXW_DEF_COL_WIDTH);
        file.check(worksheet_set_column_opt(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), width, file.format(style),
                                            width == 0 ? &hidden : nullptr),
                   u"не удалось задать столбец %1"_s.arg(columnName(c)));
    }
    const auto columnStyle = [&columnStyles](int c) {
        return size_t(c) <= columnStyles.size() ? columnStyles[size_t(c - 1)] : Style();
    };
    const auto widthOf = [&sheet](int firstColumn, int lastColumn) {
        double width = 0;
        for (int c = firstColumn; c <= lastColumn; ++c)
            width += sheet.columnWidth(c).value_or(LXW_DEF_COL_WIDTH);
        return width;
    };
    // Lines that rows without a height of their own need for wrapped text.
    std::map<int, int> fittedLines;
    const auto fit = [&](int row, const QString &text, Style shown, double width) {
        if (text.isEmpty() || !shown.wrapText().value_or(false) || width <= 0 || sheet.rowHeight(row))
            return;
        const int lines = wrappedLines(text, width);
        if (lines > 1) {
            int &most = fittedLines[row];
            most = std::max(most, lines);
        }
    };

    // Merged ranges: the text of the top-left cell, as text; the other cells
    // keep their own format where it differs.
    for (const CellRange &m : sheet.merges()) {
        const Style first = sheet.effectiveStyle(m.firstRow, m.firstColumn);
        const QString firstText = sheet.cell(m.firstRow, m.firstColumn);
        if (m.firstRow == m.lastRow) {
            fit(m.firstRow, firstText, first, widthOf(m.firstColumn, m.lastColumn));
        } else if (!firstText.isEmpty() && first.wrapText().value_or(false)) {
            // A cell merged over several rows of one line each: its last row
            // takes the lines the text needs beyond them.
            bool ownHeights = false;
            for (int r = m.firstRow; r <= m.lastRow; ++r)
                ownHeights = ownHeights || sheet.rowHeight(r).has_value();
            const int rows = m.lastRow - m.firstRow + 1;
            const int lines = wrappedLines(firstText, widthOf(m.firstColumn, m.lastColumn));
            if (!ownHeights && lines > rows) {
                int &most = fittedLines[m.lastRow];
                most = std::max(most, lines - rows + 1);
            }
        }
        file.check(worksheet_merge_range(ws, lxw_row_t(m.firstRow - 1), lxw_col_t(m.firstColumn - 1),
                                         lxw_row_t(m.lastRow - 1), lxw_col_t(m.lastColumn - 1), file.utf8(firstText),
                                         file.format(first)),
                   u"не удалось объединить ячейки %1"_s.arg(m.address()));
        for (int r = m.firstRow; r <= m.lastRow; ++r) {
            for (int c = m.firstColumn; c <= m.lastColumn; ++c) {
                if (r == m.firstRow && c == m.firstColumn)
                    continue;
                const Style own = sheet.effectiveStyle(r, c);
                if (own != first && !own.isEmpty())
                    file.check(worksheet_write_blank(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), file.format(own)),
                               u"не удалось записать ячейку %1"_s.arg(cellAddress(r, c)));
            }
        }
    }

    const qint64 rows = sheet.rowCount();
    if (progress)
        progress->beginStage(u"Запись листа \"%1\"…"_s.arg(sheet.name()), rows);
    int currentRow = 0;
    Style rowStyle;
    sheet.forEachCell([&](int r, int c, const QString &text, Style own, int merge) {
        if (r != currentRow) {
            currentRow = r;
            rowStyle = sheet.rowStyle(r);
            if (progress)
                progress->advance(r);
        }
        if (merge >= 0)
            return;
        const Style shown = columnStyle(c).overlaidWith(rowStyle).overlaidWith(own);
        fit(r, text, shown, widthOf(c, c));
        lxw_format *format = file.format(shown);
        lxw_error error = LXW_NO_ERROR;
        double number = 0;
        if (!text.isEmpty() && plainInteger(text, number)) {
            error = worksheet_write_number(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), number, format);
        } else if (!text.isEmpty()) {
            error = worksheet_write_string(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), file.utf8(text), format);
        } else if (format && (!own.isEmpty() || (!rowStyle.isEmpty() && !columnStyle(c).isEmpty()))) {
            // An empty cell shows its row's format, or its column's; it is
            // written only when that would not be what it has.
            error = worksheet_write_blank(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), format);
        }
        if (error != LXW_NO_ERROR)
            file.fail(u"не удалось записать ячейку %1"_s.arg(cellAddress(r, c)), error);
    });
    if (progress)
        progress->advance(rows);

    writePageSetup(file, ws, sheet.pageSetup());

    std::vector<int> rowsToSet = sheet.formattedRows();
    for (const auto &[row, lines] : fittedLines)
        rowsToSet.push_back(row);
    std::sort(rowsToSet.begin(), rowsToSet.end());
    rowsToSet.erase(std::unique(rowsToSet.begin(), rowsToSet.end()), rowsToSet.end());
    for (int r : rowsToSet) {
        const auto fitted = fittedLines.find(r);
        const double height = sheet.rowHeight(r).value_or(
            fitted != fittedLines.end() ? fitted->second * kLineHeight : LXW_DEF_ROW_HEIGHT);
        file.check(worksheet_set_row_opt(ws, lxw_row_t(r - 1), height, file.format(sheet.rowStyle(r)),
                                         height == 0 ? &hidden : nullptr),
                   u"не удалось задать строку %1"_s.arg(r));
    }
}

// The C library's numbers with a point for the current thread while the file
// is written: the writing library formats widths, heights, margins and
// number cells with printf, which follows LC_NUMERIC (a decimal comma under
// Russian settings would make the file unreadable). The thread's own locale
// leaves the rest of the program alone.
class PointForNumbers {
public:
    PointForNumbers()
    {
        if (locale_t base = duplocale(LC_GLOBAL_LOCALE)) {
            m_locale = newlocale(LC_NUMERIC_MASK, "C", base);
            if (!m_locale)
                freelocale(base);
        }
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~PointForNumbers()
    {
        if (m_locale) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    PointForNumbers(const PointForNumbers &) = delete;
    PointForNumbers &operator=(const PointForNumbers &) = delete;

private:
    locale_t m_locale = locale_t(nullptr);
    locale_t m_previous = locale_t(nullptr);
};

} // namespace

void writeXlsx(const Workbook &book, const QString &path, ProgressSink *progress)
{
    const PointForNumbers points;
    try {
        XlsxFile file(path);
        for (int i = 1; i <= book.sheetCount(); ++i)
            writeSheet(file, book.sheet(i), progress);
        if (progress)
            progress->beginStage(u"Сохранение файла…"_s, 0);
        file.close();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

} // namespace reports
