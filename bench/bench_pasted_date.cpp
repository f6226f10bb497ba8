// Reading a pasted text as a date: a long text with many blanks (64,000
// characters) against the least any reading of it does, simplifying its
// blanks once.
#include "bench.h"

#include "controls/masked_date.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The median of runs of f, in milliseconds.
template <typename F>
double medianMs(int runs, F f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(secondsSince(start) * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

void benchPastedDate()
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    QString text;
    while (text.size() < 64000)
        text += u"1 2 "_s;
    text += u"25.06.2007 14:35"_s;
    volatile bool taken = false;
    const double read = medianMs(11, [&] { taken = readPastedDate(text, ru, 2024).isValid(); });
    volatile qsizetype size = 0;
    const double simplified = medianMs(11, [&] { size = text.simplified().size(); });
    report("pasted_date_64k_ms", read);
    report("pasted_date_simplify_ms", simplified);
    report("pasted_date_ratio", simplified > 0 ? read / simplified : 0);
}
