#pragma once

#include <QString>
#include <QtGlobal>

namespace reports {

enum class PaperSize : quint8 { Default, A4 };

// How a sheet is printed. It changes nothing of what the sheet shows on
// screen. The default is the spreadsheet program's own: its paper, actual
// size, no rows repeated, no footer.
struct PageSetup {
    PaperSize paper = PaperSize::Default;
    // Scales the print to this many pages across and down; 0 for one of them
    // means as many as needed. Both 0: printed at actual size.
    int fitToPagesWide = 0;
    int fitToPagesTall = 0;
    // Rows printed at the top of every page (from 1); 0: none.
    int titleFirstRow = 0;
    int titleLastRow = 0;
    // The footer in the spreadsheet's codes: &L, &C and &R begin its left,
    // centre and right parts, &A is the sheet's name, &P the page number and
    // &N the number of pages, && an ampersand. Empty: no footer.
    QString footer;

    bool isFitted() const { return fitToPagesWide > 0 || fitToPagesTall > 0; }
    bool hasTitleRows() const { return titleFirstRow > 0; }
    bool operator==(const PageSetup &) const = default;
};

// Throws WorkbookError for a page setup that cannot be printed: a negative
// or huge page count, title rows off the sheet or in the wrong order, a
// footer longer than 255 characters.
void checkPageSetup(const PageSetup &setup);

} // namespace reports
