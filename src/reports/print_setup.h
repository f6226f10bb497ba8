#pragma once

namespace reports {

class Sheet;

// Makes a report sheet ready to print, changing nothing on screen: A4, one
// page wide and as many pages tall as it needs, rows 1 to titleRows (the
// title and the column headings) repeated at the top of every page, and the
// sheet's name and the page number in the footer.
void setUpPrinting(Sheet &sheet, int titleRows);

} // namespace reports
