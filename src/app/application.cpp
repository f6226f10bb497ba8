#include "app/application.h"

#include "db/errors.h"
#include "prompts/error_reporter.h"

#include <QtGlobal>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

int g_escaped = 0;

void escaped(const QString &message)
{
    ++g_escaped;
    qCritical("An exception escaped an event handler: %s", qUtf8Printable(message));
    errorReporter().reportError(message);
}

} // namespace

VypusknikApplication::VypusknikApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool VypusknikApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::DbError &error) {
        escaped(error.message());
    } catch (const std::exception &error) {
        escaped(QString::fromUtf8(error.what()));
    } catch (...) {
        escaped(u"Непредвиденная ошибка"_s);
    }
    return false;
}

int VypusknikApplication::takeEscapedExceptions()
{
    return std::exchange(g_escaped, 0);
}
