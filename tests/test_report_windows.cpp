// The two report buttons of the program's windows: "Список выпускников" on
// the main window and "Сформировать" on the card window.
#include "app/main_window.h"
#include "app/startup.h"
#include "data/datamodule.h"
#include "recording_reporter.h"
#include "reports/graduate_card.h"
#include "reports/workbook_opener.h"
#include "store_fixture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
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

    // Without an installed opener the workbook goes to the desktop's opener,
    // xdg-open, whose verdict is watched: when the workbook is not opened,
    // one box says where it was saved and why.
    void workbookNotOpenedSaysWhereItIs_data()
    {
        QTest::addColumn<QByteArray>("opener"); // the stand-in xdg-open's script; empty: none on PATH
        QTest::addColumn<QString>("why");       // what the one box says besides the path; empty: no box
        QTest::newRow("no opener on PATH") << QByteArray() << u"нет программы xdg-open (пакет xdg-utils)"_s;
        QTest::newRow("no program for .xlsx") << QByteArray("exit 3\n")
                                              << u"нет программы, которая открывает файлы .xlsx"_s;
        QTest::newRow("the program failed") << QByteArray("exit 4\n")
                                            << u"программа для файлов .xlsx не смогла его открыть (xdg-open: код 4)"_s;
        QTest::newRow("opener crashed") << QByteArray("kill -KILL $$\n")
                                        << u"программа xdg-open завершилась аварийно"_s;
        QTest::newRow("opened") << QByteArray("exit 0\n") << QString();
    }

    void workbookNotOpenedSaysWhereItIs()
    {
        QFETCH(QByteArray, opener);
        QFETCH(QString, why);
        TempStore store;
        store.exec("INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\", \"Отчество\") VALUES "
                   "('Иванов', 'Иван', 'Иванович')");
        QTemporaryDir bin;
        QTemporaryDir books; // where this test's workbooks are saved
        QVERIFY(bin.isValid() && books.isValid());
        const QByteArray tmpdir = qgetenv("TMPDIR");
        const QByteArray path = qgetenv("PATH");
        const auto restore = qScopeGuard([&] {
            reports::setWorkbookOpener({});
            destroyProgramObjects();
            qputenv("PATH", path);
            if (tmpdir.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", tmpdir);
        });
        qputenv("TMPDIR", books.path().toLocal8Bit());
        const QString mark = bin.filePath(u"opened"_s);
        if (!opener.isEmpty()) {
            // The stand-in notes the path it was given before it ends.
            QFile script(bin.filePath(u"xdg-open"_s));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + mark.toLocal8Bit() + ".part\"\n/bin/mv \""
                         + mark.toLocal8Bit() + ".part\" \"" + mark.toLocal8Bit() + "\"\n" + opener);
            script.close();
            QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        }
        // Nothing else on PATH: a real xdg-open of this machine stays out.
        qputenv("PATH", bin.path().toLocal8Bit());
        RecordingReporter reporter;
        ReporterScope scope(&reporter);
        reports::setWorkbookOpener({});
        createProgramObjects(store.path);
        QTest::mouseClick(Form1->findChild<QPushButton *>("Button16"), Qt::LeftButton);

        const QStringList saved = QDir(books.path()).entryList({u"Список выпускников *.xlsx"_s}, QDir::Files);
        QCOMPARE(saved.size(), 1);
        const QString workbook = QDir(books.path()).filePath(saved.first());
        if (!opener.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mark), 30000);
            QFile given(mark);
            QVERIFY(given.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromLocal8Bit(given.readAll()), workbook);
        }
        if (why.isEmpty()) {
            QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join(u'\n')));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(reporter.errors.size(), 1, 30000);
            QVERIFY2(reporter.errors[0].startsWith(u"Книга сохранена в файле \"%1\", но открыть её не удалось: "_s
                                                       .arg(workbook)),
                     qPrintable(reporter.errors[0]));
            QVERIFY2(reporter.errors[0].contains(why), qPrintable(reporter.errors[0]));
        }
    }
};

QTEST_MAIN(TestReportWindows)
#include "test_report_windows.moc"
