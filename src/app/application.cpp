#include "app/application.h"

#include "db/errors.h"
#include "prompts/desk_look.h"
#include "prompts/error_reporter.h"

#include <clocale>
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

VypusknikApplication::VypusknikApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // QApplication has taken the user's locale for the C library. Numbers the
    // program shows or reads go through QLocale; what the C library formats
    // (the workbook writer's widths, heights, margins and number cells, the
    // client libraries) must keep the point whatever the user's settings.
    std::setlocale(LC_NUMERIC, "C");

    // Qt's own texts in the user's language, a proportional font with
    // Cyrillic whatever fonts the desk has, and the program's icon: as in
    // the launcher.
    useDeskLook();
}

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
