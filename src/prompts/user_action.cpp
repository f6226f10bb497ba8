/*
 * Runs an action and turns what it throws into a message for the error reporter and a false
 * result.
 */
#include "prompts/user_action.h"

#include "db/errors.h"
#include "prompts/error_reporter.h"

#include <exception>

using namespace Qt::StringLiterals;

bool runReporting(const std::function<void()> &action)
{
    // The first matching handler wins, so the catch-all stands last.
    try {
        action();
        return true;
    } catch (const db::DbError &e) {
        errorReporter().reportError(e.message());
    } catch (const std::exception &e) {
        errorReporter().reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        errorReporter().reportError(u"Непредвиденная ошибка"_s);
    }
    return false;
}
