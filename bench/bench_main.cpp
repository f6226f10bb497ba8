// vypusknik-bench: makes a generated store in a temporary folder and prints
// the program's figures next to the raw baselines they are compared with.
#include "bench.h"

#include "store_making/store_maker.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <exception>

using namespace Qt::StringLiterals;

// An office's store: the graduates of some twenty years.
constexpr int kOfficeGraduates = 5000;

double peakMemoryMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--live-writer")
        return runLiveWriter(QString::fromLocal8Bit(argv[2]));
    benchPastedDate();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(u"BD.sqlite"_s);
    // Optional: the number of graduates (and of rows in each detail table).
    const int graduates = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    auto start = std::chrono::steady_clock::now();
    store::createGenerated(path, graduates, graduates);
    report("graduates", graduates);
    report("store_create_s", secondsSince(start));
    QDir::setCurrent(dir.path());

    benchDataModule(path);
    // The data module's own figure; later parts build windows and workbooks.
    report("peak_mb", peakMemoryMb());
    benchSearches(path);
    benchGrid(path);
    benchGraduateList(path);
    // Desks following each other, on the generated store and on one of an
    // office's size.
    const QString office = dir.filePath(u"office.sqlite"_s);
    store::createGenerated(office, kOfficeGraduates, kOfficeGraduates);
    try {
        benchLive(office, "");
        benchLive(path, "big_");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "live figures: %s\n", e.what());
        return 1;
    }
    report("peak_total_mb", peakMemoryMb());
    benchLauncherImport(QString::fromUtf8(VYP_MDB_FIXTURES "/nwind.mdb"));
    try {
        benchServer(path);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "server figures: %s\n", e.what());
        return 1;
    }
    return 0;
}
