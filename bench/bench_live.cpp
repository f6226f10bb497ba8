// Desks that follow each other: a second process (this program started as
// "--live-writer STORE") commits changes, and the data module of this one,
// following the store, shows them. Figures: the time from a commit there to
// the dataset holding the value here, the CPU a watching desk uses while
// nothing changes, a burst of 1,000 single-row commits with the longest
// stall of this process's event loop meanwhile, and on the server the
// letters typed while another desk's change meets a server whose answers a
// relay holds.
#include "bench.h"

#include "app/startup.h"
#include "controls/db_edit.h"
#include "data/datamodule.h"
#include "db/postgres/pg_store.h"
#include "db/store.h"
#include "db/store_follower.h"
#include "graduates/graduate_window.h"
#include "tcp_relay.h"

#include <libpq-fe.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The longest time the event loop did not come round, measured by a timer
// that should fire every 5 ms.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 gap = m_clock.restart();
            m_longest = std::max(m_longest, gap - kTickMs);
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start(kTickMs);
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max<qint64>(m_longest, m_clock.elapsed() - kTickMs);
    }

private:
    static constexpr qint64 kTickMs = 5;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// The other desk: a process of its own that commits what it is told on its
// standard input and answers with the monotonic time after the commit.
class Writer {
public:
    explicit Writer(const QString &locator)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {u"--live-writer"_s, locator});
        if (!m_process.waitForStarted(10000) || readLine(60000) != "ready")
            throw std::runtime_error("the writing process did not start");
    }
    ~Writer()
    {
        m_process.write("q\n");
        m_process.waitForFinished(10000);
    }
    // Sends a command; the answer is read with answer().
    void send(const QByteArray &command)
    {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(1000);
    }
    // The monotonic time a command's commit ended (its last one for a burst).
    qint64 answer(int timeoutMs = 120000) { return readLine(timeoutMs).toLongLong(); }

private:
    QByteArray readLine(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine()) {
            if (t.elapsed() > timeoutMs || m_process.state() != QProcess::Running)
                throw std::runtime_error("the writing process did not answer");
            // Waits without running this process's event loop for longer
            // than a moment: the process's answer is a pipe read.
            m_process.waitForReadyRead(5);
            QCoreApplication::processEvents();
        }
        return m_process.readLine().trimmed();
    }
    QProcess m_process;
};

// Runs the event loop until done() holds (checked after each round of the
// follower and every 10 ms); false on timeout.
bool runUntil(TDataModule1 &dm, const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(dm.ADOConnection1.follower(), &db::StoreFollower::applied, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, [&] { loop.exit(1); });
    check.start(10);
    return loop.exec() == 0;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int runLiveWriter(const QString &locator)
{
    try {
        auto store = db::makeStore(locator);
        store->open();
        QTextStream in(stdin);
        std::cout << "ready" << std::endl;
        while (true) {
            const QString line = in.readLine();
            if (line.isNull() || line == u"q"_s)
                return 0;
            const QStringList words = line.split(u' ');
            if (words.value(0) == u"u"_s) {
                // u KEY SURNAME: one graduate's surname changed.
                store->exec(u"UPDATE \"Выпускник\" SET \"Фамилия\" = ? WHERE \"Код\" = ?"_s,
                            {words.value(2), words.value(1).toLongLong()});
            } else if (words.value(0) == u"b"_s) {
                // b N: N graduates added, each in a commit of its own.
                const int n = words.value(1).toInt();
                for (int i = 0; i < n; ++i)
                    store->exec(u"INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\", \"Специальность\") VALUES (?, ?, ?)"_s,
                                {u"Пачка"_s, u"№%1"_s.arg(i), 230103});
            }
            std::cout << monotonicNs() << std::endl;
        }
    } catch (const std::exception &e) {
        std::cerr << "live writer: " << e.what() << std::endl;
        return 1;
    }
}

void benchLive(const QString &locator, const std::string &prefix)
{
    int failures = 0;
    TDataModule1 dm([&failures](const QString &) { ++failures; }, locator);
    if (failures)
        throw std::runtime_error("the data module did not load");
    if (!dm.ADOConnection1.followStore())
        throw std::runtime_error("the store cannot tell of changes");
    Writer writer(locator);
    auto &vbip = dm.ADOTablevbip;
    vbip.first();
    const qint64 key = vbip.currentValue(vbip.fieldByName(u"Код"_s)).toLongLong();
    auto surname = [&] { return vbip.lookup(u"Код"_s, key, u"Фамилия"_s).toString(); };

    // The time from the commit there to the value here, at times that do
    // not follow the file's look twice a second.
    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) {
        const QString value = u"Задержка%1"_s.arg(i);
        writer.send("u " + QByteArray::number(key) + ' ' + value.toUtf8());
        const qint64 committed = writer.answer();
        if (!runUntil(dm, [&] { return surname() == value; }, 10000))
            throw std::runtime_error("a change did not arrive within 10 s");
        latencies.push_back(double(monotonicNs() - committed) / 1e6);
        QEventLoop pause;
        QTimer::singleShot(37 + (i * 53) % 211, &pause, &QEventLoop::quit);
        pause.exec();
    }
    report((prefix + "live_latency_ms").c_str(), median(latencies));
    report((prefix + "live_latency_max_ms").c_str(), *std::max_element(latencies.begin(), latencies.end()));

    // A desk watching while nothing changes.
    {
        const double cpu = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop idle;
        QTimer::singleShot(10000, &idle, &QEventLoop::quit);
        idle.exec();
        report((prefix + "live_idle_cpu_pct").c_str(), (cpuSeconds() - cpu) / (double(wall.elapsed()) / 1e3) * 100.0);
    }

    // 1,000 graduates added elsewhere, one commit each.
    {
        const int before = vbip.recordCount();
        const int rereadsBefore = dm.ADOConnection1.follower()->rereads();
        const int roundsBefore = dm.ADOConnection1.follower()->rounds();
        dm.ADOConnection1.follower()->resetLongestSwap();
        StallMeter stalls;
        stalls.start();
        const qint64 start = monotonicNs();
        writer.send("b 1000");
        if (!runUntil(dm, [&] { return vbip.recordCount() == before + 1000; }, 120000))
            throw std::runtime_error("the burst did not arrive within 120 s");
        const qint64 held = monotonicNs();
        const qint64 stall = stalls.stop();
        // The writer answers once its last commit is done.
        const qint64 lastCommit = writer.answer();
        report((prefix + "live_burst_ms").c_str(), double(held - start) / 1e6);
        // The raw baseline: the other process's own time for its commits.
        report((prefix + "live_burst_commits_ms").c_str(), double(lastCommit - start) / 1e6);
        report((prefix + "live_burst_ratio").c_str(), double(held - start) / double(lastCommit - start));
        report((prefix + "live_burst_stall_ms").c_str(), double(stall));
        // The longest step of following on this thread, in its own processor
        // time (what the stall is made of on a machine with a core to spare).
        report((prefix + "live_burst_swap_cpu_ms").c_str(), dm.ADOConnection1.follower()->longestSwapMs());
        report((prefix + "live_burst_rounds").c_str(), dm.ADOConnection1.follower()->rounds() - roundsBefore);
        report((prefix + "live_burst_rereads").c_str(), dm.ADOConnection1.follower()->rereads() - rereadsBefore);
    }
}

int benchHeldTyping(const QString &adminConninfo, const QString &database, int serverPort)
{
    // A desk's role that logs in over TCP, through a relay that can hold
    // the server's answers.
    PGconn *admin = PQconnectdb(adminConninfo.toUtf8().constData());
    const QByteArray grants = "DROP ROLE IF EXISTS bench_desk; CREATE ROLE bench_desk LOGIN PASSWORD 'bench'; "
                              "GRANT ALL ON ALL TABLES IN SCHEMA public TO bench_desk; "
                              "GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO bench_desk";
    PQclear(PQexec(admin, grants.constData()));
    TcpRelay relay(serverPort);
    createProgramObjects(db::StoreTarget::server(
        u"host=127.0.0.1 port=%1 dbname=%2 user=bench_desk password=bench sslmode=disable gssencmode=disable"_s
            .arg(relay.port())
            .arg(database)));
    Form11->show();
    db::Connection &connection = DataModule1->ADOConnection1;
    auto listening = [&] {
        auto *store = dynamic_cast<db::pg::PgStore *>(connection.store());
        return store && store->listenerBackendPid() != 0;
    };
    QElapsedTimer waited;
    waited.start();
    while (!listening() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!listening())
        throw std::runtime_error("the desk does not listen to the server");

    // Another desk renames a language; its change reaches this desk while
    // the server holds every answer, and the user types on.
    relay.setHold(true);
    PQclear(PQexec(admin, "UPDATE \"Язык\" SET \"Наименование\" = \"Наименование\" || '*' "
                          "WHERE \"Код\" = (SELECT min(\"Код\") FROM \"Язык\")"));
    connection.follower()->storeChanged({db::StoreChange{}});
    DBEdit *edit = Form11->DBEdit1;
    QApplication::setActiveWindow(Form11);
    edit->setFocus();
    edit->deselect();
    edit->end(false);
    const QString before = edit->text();
    const QString typed = u"Задержанныйответсервера-ввод"_s;
    int next = 0;
    QEventLoop typing;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, &typing, [&] {
        if (next == typed.size()) {
            typing.quit();
            return;
        }
        const QChar ch = typed[next++];
        QKeyEvent press(QEvent::KeyPress, Qt::Key(ch.toUpper().unicode()), Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key(ch.toUpper().unicode()), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(edit, &press);
        QCoreApplication::sendEvent(edit, &release);
    });
    typist.start(20);
    typing.exec();
    relay.setHold(false);
    // The letters that arrived, in order, after the text there was.
    const QString now = edit->text();
    int arrived = 0;
    if (now.startsWith(before))
        while (arrived < typed.size() && before.size() + arrived < now.size()
               && now[before.size() + arrived] == typed[arrived])
            ++arrived;
    destroyProgramObjects();
    PQfinish(admin);
    return int(typed.size()) - arrived;
}
