#pragma once

#include "db/connection.h"
#include "db/dataset.h"

#include <QObject>
#include <QString>

#include <functional>

using namespace Qt::StringLiterals;

// The shared data of the program: the connection to BD.sqlite, nineteen
// datasets and a data source for each. Every window binds to these; none
// owns data of its own.
class TDataModule1 : public QObject {
    Q_OBJECT
public:
    // Receives the text of each step that fails while the module loads.
    using ErrorSink = std::function<void(const QString &message)>;

    // Loads the module: applies every setting, then opens the datasets in
    // the order below. A failing step is handed to report and loading goes on.
    explicit TDataModule1(ErrorSink report, const QString &storePath = u"BD.sqlite"_s,
                          QObject *parent = nullptr);
    // The same over a store as the program's choice found it. A server that
    // cannot be reached is reported once and the datasets stay closed; the
    // next action that opens one tries the server again and, when it
    // answers, opens every dataset that is closed.
    TDataModule1(ErrorSink report, const db::StoreTarget &store, QObject *parent = nullptr);
    // Closes every dataset without posting, then the connection.
    ~TDataModule1() override;

    db::Connection ADOConnection1;

    db::Table ADOTablevlad;
    db::Table ADOTablevbip;
    db::Table ADOTablegor;
    db::Table ADOTablemespr;
    db::Table ADOTablenalsert;
    db::Table ADOTableolimp;
    db::Table ADOTableofistex;
    db::Table ADOTablerezpr;
    db::Table ADOTablesertf;
    db::Table ADOTablespec;
    db::Table ADOTabletex;
    db::Table ADOTableycholimp;
    db::Table ADOTableychzav;
    db::Table ADOTableezbik;
    db::Table ADOTablepr;
    db::Table ADOTable1;
    db::Query ADOQuery1;
    db::Query ADOQuery2;
    db::Query ADOQuery3;

    db::DataSource DataSourcevlad;
    db::DataSource DataSourcevbip;
    db::DataSource DataSourcegor;
    db::DataSource DataSourcemespr;
    db::DataSource DataSourcenalsert;
    db::DataSource DataSourceolimp;
    db::DataSource DataSourceofistex;
    db::DataSource DataSourcerezpr;
    db::DataSource DataSourcesertf;
    db::DataSource DataSourcespec;
    db::DataSource DataSourcetex;
    db::DataSource DataSourceycholimp;
    db::DataSource DataSourceychzav;
    db::DataSource DataSourceezbik;
    db::DataSource DataSourcepr;
    db::DataSource DataSource1;
    db::DataSource DataSource2;
    db::DataSource DataSource3;
    db::DataSource DataSource4;

    // The texts the three queries open with, until a search replaces them.
    static const QString Query1Text;
    static const QString Query1Param;
    static const QString Query2Text;
    static const QString Query3Text;

    // The datasets in load order (the connection stands between the first
    // and the second).
    std::vector<db::Dataset *> datasetsInLoadOrder();

    // Opens every dataset that is closed, in load order, reporting each
    // failure (after the server came back).
    void openClosed();
    // When the server could not be reached: tries it once more (reporting a
    // failure once) and, when it answers, opens what is closed.
    void retryServer();

private:
    void declareFields();
    void load();
    // A server's database without the program's tables: reported once.
    bool reportMissingTables();

    ErrorSink m_report;
};

// The one instance, set while it exists (as the windows reach it).
extern TDataModule1 *DataModule1;
