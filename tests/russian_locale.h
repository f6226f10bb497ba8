#pragma once

// For a test that claims Russian regional settings: the whole process runs
// under the real ru_RU.UTF-8 locale (the C library's numbers with a decimal
// comma, QLocale::system() Russian, child processes the same). Call it from
// the test class's static initMain(), which QTEST_MAIN runs before it makes
// the application object (QApplication takes the locale from the
// environment), or first in a main() of the test's own. A machine that lacks the locale fails the
// test at once instead of running it in C without a word:
// scripts/install-deps.sh generates it.

#include <QByteArray>
#include <QtGlobal>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

inline void claimRussianLocale()
{
    constexpr const char *kName = "ru_RU.UTF-8";
    qputenv("LC_ALL", kName);
    qputenv("LANG", kName);
    qunsetenv("LANGUAGE");
    const char *set = std::setlocale(LC_ALL, kName);
    const lconv *conv = set ? std::localeconv() : nullptr;
    if (!set || !conv || std::strcmp(conv->decimal_point, ",") != 0) {
        std::fprintf(stderr,
                     "FAIL: this test needs the locale %s, which this machine lacks "
                     "(see `locale -a`; scripts/install-deps.sh generates it).\n",
                     kName);
        std::exit(1);
    }
}
