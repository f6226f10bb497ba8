/*
 * Checks a page setup's numbers and footer length, throwing at the first one out of range and
 * correcting nothing.
 */
#include "reports/page_setup.h"

#include "reports/cell_range.h"
#include "reports/workbook_error.h"

using namespace Qt::StringLiterals;

namespace reports {

namespace {

// The most pages a print is fitted to, across or down.
constexpr int kMaxFitPages = 32767;
// The longest footer a spreadsheet file holds.
constexpr qsizetype kMaxFooter = 255;

} // namespace

void checkPageSetup(const PageSetup &setup)
{
    for (const int pages : {setup.fitToPagesWide, setup.fitToPagesTall})
        if (pages < 0 || pages > kMaxFitPages)
            throw WorkbookError(
                u"Печать нельзя уместить на %1 страниц: число должно лежать между 0 и %2."_s.arg(pages).arg(kMaxFitPages));
    // Both rows 0 means no title rows. With only one set the checks still run: 0 and 2 fails
    // because the first is below 1, 2 and 0 because the last precedes the first.
    if (setup.titleFirstRow != 0 || setup.titleLastRow != 0) {
        if (setup.titleFirstRow < 1 || setup.titleLastRow < setup.titleFirstRow || setup.titleLastRow > kMaxRows)
            throw WorkbookError(u"Строки %1–%2 нельзя печатать на каждой странице: нужны строки от 1 до %3, первая "
                                u"не ниже последней."_s.arg(setup.titleFirstRow)
                                    .arg(setup.titleLastRow)
                                    .arg(kMaxRows));
    }
    // The codes count towards the length as well: &P takes two characters.
    if (setup.footer.size() > kMaxFooter)
        throw WorkbookError(u"Нижний колонтитул длиннее %1 символов."_s.arg(kMaxFooter));
}

} // namespace reports
