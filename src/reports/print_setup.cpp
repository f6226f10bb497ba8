#include "reports/print_setup.h"

#include "reports/workbook.h"

using namespace Qt::StringLiterals;

namespace reports {

void setUpPrinting(Sheet &sheet, int titleRows)
{
    PageSetup page;
    page.paper = PaperSize::A4;
    page.fitToPagesWide = 1;
    // Leaves the height open; a 1 here would shrink a long list onto a single page.
    page.fitToPagesTall = 0;
    page.titleFirstRow = 1;
    page.titleLastRow = titleRows;
    page.footer = u"&L&A&RСтраница &P из &N"_s;
    sheet.setPageSetup(page);
}

} // namespace reports
