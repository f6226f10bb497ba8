// A second program for test_store_restored: works on a store as the program
// does, through the data module, and stays running until it is killed.
//   store_poster post STORE   posts an edit of the first graduate's surname,
//                             prints "posted" and waits (event loop running)
//   store_poster read STORE   loads the data module, prints the number of
//                             graduates and ends normally
#include "data/datamodule.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    QStringList reports;
    auto dm = std::make_unique<TDataModule1>([&](const QString &m) { reports << m; }, args[2]);
    if (!reports.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(reports.join(u'\n')));
        return 1;
    }
    db::Dataset &graduates = dm->ADOTablevbip;
    if (args[1] == u"read") {
        std::printf("%d\n", graduates.recordCount());
        return 0;
    }
    try {
        graduates.first();
        graduates.edit();
        graduates.fieldByName(u"Фамилия"_s)->setValue(u"Записанная"_s);
        graduates.post();
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("posted\n");
    std::fflush(stdout);
    return app.exec();
}
