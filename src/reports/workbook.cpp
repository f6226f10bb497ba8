/*
 * Owns the sheets of a workbook and finds them by position, counted from 1, or by name with letter
 * case ignored. Each sheet is allocated on its own, so a reference handed out stays good when
 * addSheet() grows the list.
 */
#include "reports/workbook.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace reports {

Workbook::Workbook()
{
    m_sheets.push_back(std::make_unique<Sheet>(u"Лист1"_s));
}

Sheet &Workbook::sheet(int index)
{
    return const_cast<Sheet &>(std::as_const(*this).sheet(index));
}

const Sheet &Workbook::sheet(int index) const
{
    if (index < 1 || index > sheetCount())
        throw WorkbookError(u"В книге нет листа %1."_s.arg(index));
    return *m_sheets[size_t(index - 1)];
}

Sheet &Workbook::sheet(const QString &name)
{
    for (auto &s : m_sheets)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return *s;
    throw WorkbookError(u"В книге нет листа \"%1\"."_s.arg(name));
}

Sheet &Workbook::addSheet(const QString &name)
{
    for (auto &s : m_sheets)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            throw WorkbookError(u"В книге уже есть лист \"%1\"."_s.arg(name));
    // Built under a placeholder name because setName() holds the naming rules; a refused name
    // throws before the sheet joins the book.
    auto sheet = std::make_unique<Sheet>(u"Лист%1"_s.arg(sheetCount() + 1));
    sheet->setName(name);
    m_sheets.push_back(std::move(sheet));
    return *m_sheets.back();
}

} // namespace reports
