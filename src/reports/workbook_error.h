#pragma once

#include <QString>

#include <stdexcept>

namespace reports {

// A workbook operation that cannot be carried out (a bad address, a merge
// that would overlap another one, a file that cannot be written, ...). The
// message is meant for the user.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString &message);
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace reports
