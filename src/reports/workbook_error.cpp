/*
 * Keeps the message twice: as UTF-8 for what() and unchanged for message().
 */
#include "reports/workbook_error.h"

namespace reports {

WorkbookError::WorkbookError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

} // namespace reports
