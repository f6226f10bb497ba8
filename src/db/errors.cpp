#include "db/errors.h"

namespace db {

// Out of line on purpose: the return address is the code that raised it.
__attribute__((noinline)) DbError::DbError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message),
      m_address(__builtin_return_address(0))
{
}

} // namespace db
