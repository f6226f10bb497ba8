#include "app/application.h"

#include "db/errors.h"
#include "prompts/error_reporter.h"

#include <exception>

VypusknikApplication::VypusknikApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool VypusknikApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::DbError &error) {
        errorReporter().reportError(error.message());
    } catch (const std::exception &error) {
        errorReporter().reportError(QString::fromUtf8(error.what()));
    }
    return false;
}
