#pragma once

#include "app/application.h"

#include <QTest>

#include <cstdio>

// Runs a test under the program's application object and fails it when an
// exception escaped a handler into Qt's event dispatch: the program's
// handlers report their own errors, and what still reaches the
// application's last guard is counted there.
template <typename Test>
int runGuardedTest(int argc, char **argv)
{
    VypusknikApplication app(argc, argv);
    Test test;
    const int failed = QTest::qExec(&test, argc, argv);
    if (const int escaped = VypusknikApplication::takeEscapedExceptions()) {
        std::fprintf(stderr, "FAIL: %d exception(s) escaped an event handler into Qt's event dispatch\n", escaped);
        return failed ? failed : 1;
    }
    return failed;
}
