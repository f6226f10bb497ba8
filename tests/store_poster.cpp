// A second program for test_store_restored: works on a store as the program
// does, through the data module, and stays running until it is killed.
//   store_poster post STORE   posts an edit of the first graduate's surname,
//                             prints "posted" and waits (event loop running)
//   store_poster read STORE   loads the data module, prints the number of
//                             graduates and ends normally
//   store_poster posts STORE N
//                             for each line read, posts it as the surname of
//                             the N-th graduate and prints "posted" or
//                             "refused: " and the message; ends normally
//                             (closing the store) at the end of its input
#include "data/datamodule.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && !(args.size() == 4 && args[1] == u"posts"))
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
    if (args[1] == u"posts") {
        const int record = args[3].toInt();
        for (std::string line; std::getline(std::cin, line);) {
            try {
                if (graduates.state() != db::DatasetState::Browse)
                    graduates.cancel();
                graduates.setRecNo(record - 1);
                graduates.edit();
                graduates.fieldByName(u"Фамилия"_s)->setValue(QString::fromStdString(line));
                graduates.post();
                std::printf("posted\n");
            } catch (const db::DbError &e) {
                std::printf("refused: %s\n", qPrintable(e.message()));
            }
            std::fflush(stdout);
        }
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
