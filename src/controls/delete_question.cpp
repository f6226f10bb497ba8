/*
 * Takes the record's key before asking and compares it again once the user has agreed.
 */
#include "controls/delete_question.h"

#include "db/dataset.h"
#include "prompts/error_reporter.h"

using namespace Qt::StringLiterals;

bool askToDeleteCurrent(const db::Dataset &dataset)
{
    const QVariant asked = dataset.currentRecordKey();
    return errorReporter().confirm(u"Confirm"_s, u"Delete record?"_s) && dataset.currentRecordKey() == asked;
}
