// The two report buttons of the program's windows: "Список выпускников" on
// the main window and "Сформировать" on the card window.
#include "app/main_window.h"
#include "app/startup.h"
#include "data/datamodule.h"
#include "recording_reporter.h"
#include "reports/graduate_card.h"
#include "reports/workbook_opener.h"
#include "store_fixture.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class TestReportWindows : public QObject {
    Q_OBJECT
private slots:
    void buttonsBuildAndOpenWorkbooks()
    {
        TempStore store;
        store.exec("INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\", \"Отчество\") VALUES "
                   "('Иванов', 'Иван', 'Иванович'), ('Петров', 'Пётр', NULL)");
        RecordingReporter reporter;
        ReporterScope scope(&reporter);
        QStringList opened;
        reports::setWorkbookOpener([&opened](const QString &path) {
            opened << path;
            return true;
        });
        createProgramObjects(store.path);

        QTest::mouseClick(Form1->findChild<QPushButton *>("Button16"), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QVERIFY2(QFileInfo(opened[0]).fileName().startsWith("Список выпускников "), qPrintable(opened[0]));

        // The card window: its list is the graduates; choosing one moves the
        // graduate dataset to it.
        QCOMPARE(Form17->DBLookupComboBox1->geometry(), QRect(8, 8, 145, 21));
        QCOMPARE(Form17->Button1->geometry(), QRect(160, 8, 89, 25));
        QCOMPARE(Form17->Button1->text(), u"Сформировать"_s);
        Form17->DBLookupComboBox1->setKeyValue(2);
        QCOMPARE(Form17->DBLookupComboBox1->currentText(), u"Петров Пётр"_s);
        QCOMPARE(DataModule1->ADOTablevbip.fieldByName("Фамилия")->asString(), u"Петров"_s);
        QTest::mouseClick(Form17->Button1, Qt::LeftButton);
        QCOMPARE(opened.size(), 2);
        QVERIFY2(QFileInfo(opened[1]).fileName().contains("Петров"), qPrintable(opened[1]));
        // The graduate dataset is unfiltered and on its first record again.
        QVERIFY(!DataModule1->ADOTablevbip.isFiltered());
        QCOMPARE(DataModule1->ADOTablevbip.recordCount(), 2);
        QCOMPARE(DataModule1->ADOTablevbip.recNo(), 0);
        QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));

        // No program to open it: the report names the saved file.
        reports::setWorkbookOpener([](const QString &) { return false; });
        QTest::mouseClick(Form1->findChild<QPushButton *>("Button16"), Qt::LeftButton);
        QCOMPARE(reporter.errors.size(), 1);
        QVERIFY2(reporter.errors[0].contains(".xlsx"), qPrintable(reporter.errors[0]));
        reports::setWorkbookOpener({});
        destroyProgramObjects();
        for (const QString &path : opened)
            QFile::remove(path);
    }
};

QTEST_MAIN(TestReportWindows)
#include "test_report_windows.moc"
