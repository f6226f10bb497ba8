/*
 * Runs a whole soak: makes a store, starts the desks as child processes, strikes the planned
 * faults while they work, then judges the store against their histories. Control goes from run()
 * through makeStore() and soak() to report(), whose verdict becomes the exit code. The office and
 * its desks share one folder, where histories, marker files and final rows pass between them. The
 * office waits in loops on a single thread, so those loops must keep calling watchDesks() to
 * notice ended desks and start them again. The store's rows are read before the first desk starts
 * and serve as the base of the check.
 */
#include "soak_office.h"

#include "soak_check.h"
#include "soak_desk.h"
#include "soak_faults.h"
#include "soak_history.h"
#include "soak_tables.h"

#include "db/errors.h"
#include "db/store.h"
#include "pg_server.h"
#include "small_disk.h"
#include "store_making/store_maker.h"
#include "tcp_relay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QSet>
#include <QThread>

#include <csignal>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace soak {

namespace {

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    // Flushed line by line, so progress shows at once even when the output goes to a pipe.
    std::fflush(stdout);
}

// Lets the office's own events run (the desks' processes) for a while.
void pass(int ms)
{
    // The body runs at least once, even for 0 ms, and the last round may overrun the time asked
    // for.
    const qint64 until = nowUs() + qint64(ms) * 1000;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    } while (nowUs() < until);
}

// A consistent copy of a store file, as the sqlite3 shell's ".backup" makes
// one while the desks work: SQLite's online backup, page by page, so the
// copy is a store like the original, in write-ahead-log mode too. (VACUUM
// INTO would give a file in rollback-journal mode: copied over the store it
// turns the office's store into another kind of file, which the program
// refuses as well, but which no backup of the store looks like.)
bool backupFile(const QString &from, const QString &to)
{
    // Both start as null because closing a null handle does nothing in SQLite, so the closing
    // below also works when an open was never reached.
    sqlite3 *source = nullptr;
    sqlite3 *target = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(from).constData(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
              && sqlite3_busy_timeout(source, 10000) == SQLITE_OK
              && sqlite3_open_v2(QFile::encodeName(to).constData(), &target,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
        // A page count of -1 copies all pages in one step; anything but SQLITE_DONE, such as a
        // store that stays busy, is a failure.
        ok = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        // The call stands left of && so that it runs after a failed step too: the backup object
        // has to be released before the target can close.
        ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok;
    }
    ok = sqlite3_close(target) == SQLITE_OK && ok;
    sqlite3_close(source);
    return ok;
}

// Copies a file over another in place, as cp does: same file, same folder.
bool copyOver(const QString &from, const QString &to)
{
    QFile source(from);
    QFile target(to);
    // Truncating the existing file, rather than renaming a new one into place, means desks that
    // hold the store open see its contents change under them.
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = source.readAll();
    // A short write, as on a full disk, counts as failure.
    return target.write(bytes) == bytes.size() && target.flush();
}

// One desk across all its successive processes: the desk number stays, the instance goes up with
// each start after the first, and the process is replaced. killedByUs tells a planned kill from a
// crash, since both end by a signal.
struct DeskProcess {
    int desk = 0;
    int instance = 0;
    std::unique_ptr<QProcess> process;
    bool killedByUs = false;
    bool done = false;
    qint64 restartAtUs = 0; // a desk killed by a fault starts again then
};

// Holds the state of a single run, from the making of the store to the verdict; run() is meant to
// be called once.
class Office {
public:
    // Only the low 32 bits of the seed reach this generator. planFaults() has its own, so draws
    // made while faults strike do not move the timetable.
    explicit Office(const OfficeOptions &options) : m_options(options), m_rng(quint32(options.seed)) {}

    int run()
    {
        if (!m_options.keep.isEmpty()) {
            QDir().mkpath(m_options.keep);
            m_dir = QDir(m_options.keep).absolutePath();
        } else {
            // Without a folder to keep, everything lies in a temporary one that goes away with
            // this object.
            m_tmp = std::make_unique<QTemporaryDir>();
            m_dir = m_tmp->path();
        }
        // What an earlier run left in a kept folder goes first.
        QDir folder(m_dir);
        // Histories are opened for appending, so old lines would mix with new ones, and a leftover
        // quiet.desk-0 would pass for the end of that desk's day.
        for (const QString &name : folder.entryList({u"desk-*"_s, u"office.history"_s, u"backup-*"_s, u"quiet*"_s, u"final.sqlite"_s},
                                                    QDir::Files))
            folder.remove(name);
        // Desks get this folder as their TMPDIR.
        QDir().mkpath(m_dir + u"/workbooks"_s);
        say(u"soak_seed=%1"_s.arg(m_options.seed));
        say(u"soak_store=%1"_s.arg(m_options.server ? u"server"_s : u"file"_s));
        say(u"soak_desks=%1"_s.arg(m_options.desks));
        say(u"soak_seconds=%1"_s.arg(m_options.seconds));
        say(u"soak_folder=%1"_s.arg(m_dir));
        try {
            if (!makeStore())
                return 2;
            // Read while no desk is running, so these rows are the demo data alone.
            m_initial = readStore(m_adminLocator);
        } catch (const std::exception &e) {
            say(u"soak_setup_failed=%1"_s.arg(QString::fromUtf8(e.what())));
            return 2;
        }
        const int code = soak();
        return code;
    }

private:
    bool makeStore()
    {
        if (!m_options.server) {
            // The store gets a small disk of its own, so that filling it leaves room for the
            // histories and logs, which lie outside it.
            m_disk = std::make_unique<SmallDisk>(m_dir + u"/store"_s, "24m");
            say(u"soak_disk_full=%1"_s.arg(m_disk->mounted() ? u"tmpfs"_s : u"unavailable"_s));
            m_storePath = m_dir + u"/store/BD.sqlite"_s;
            // The cleaning in run() looks only at files directly in the folder, so a store kept
            // from an earlier run is removed here.
            QFile::remove(m_storePath);
            store::createDemo(m_storePath);
            m_adminLocator = m_storePath;
            return true;
        }
        m_cluster = std::make_unique<pgtest::PrivateCluster>();
        if (!m_cluster->isRunning()) {
            say(u"soak_setup_failed=the cluster did not start"_s);
            return false;
        }
        const QString admin = pgtest::clusterConninfo(m_cluster->dir());
        pgtest::adminExec(u"CREATE DATABASE soak"_s, m_cluster->dir());
        // The cluster's connection string names the postgres database; the office's own reads need
        // the new one.
        m_adminLocator = QString(admin).replace(u"dbname=postgres"_s, u"dbname=soak"_s);
        store::createDemo(m_adminLocator);
        // The desks log in under a role of their own, which lets terminateOneBackend() find their
        // connections and leave the office's alone.
        pgtest::adminExec(u"CREATE ROLE soak_desk LOGIN PASSWORD 'soak-Пароль'"_s, m_cluster->dir());
        auto db = db::makeStore(m_adminLocator);
        db->open();
        // Must follow createDemo(): a grant on all tables covers only those that exist when it
        // runs.
        db->execScript(u"GRANT ALL ON ALL TABLES IN SCHEMA public TO soak_desk; "
                       u"GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO soak_desk"_s);
        // From "port=5433 dbname=postgres" the first section gives "5433 dbname=postgres" and the
        // second "5433".
        m_serverPort = admin.section(u"port="_s, 1).section(u' ', 0, 0).toInt();
        // With a relay per desk, a hold or a cut strikes one desk while the others work on. The
        // office itself connects directly and is not held up.
        for (int d = 0; d < m_options.desks; ++d)
            m_relays.push_back(std::make_unique<TcpRelay>(m_serverPort));
        return true;
    }

    QString deskStore(int desk) const
    {
        if (!m_options.server)
            return m_storePath;
        // Encryption is turned off so that the relay can recognise COMMIT in the bytes passing
        // through it.
        return u"host=127.0.0.1 port=%1 dbname=soak user=soak_desk password='soak-Пароль' sslmode=disable "
               u"gssencmode=disable"_s.arg(m_relays[size_t(desk)]->port());
    }

    // The name leaves out the instance, so all runs of a desk share one history.
    QString history(int desk) const { return m_dir + u"/desk-%1.history"_s.arg(desk); }
    QString rowsFile(int desk) const { return m_dir + u"/desk-%1.rows"_s.arg(desk); }

    void startDesk(DeskProcess &d)
    {
        // This destroys the previous QProcess, which would kill a child still running, so a desk
        // may be started again only after its process has ended.
        d.process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"TMPDIR"_s, m_dir + u"/workbooks"_s);
        d.process->setProcessEnvironment(env);
        // Appending keeps the stack of a crashed run when the desk is started again.
        d.process->setStandardOutputFile(m_dir + u"/desk-%1.log"_s.arg(d.desk), QIODevice::Append);
        d.process->setStandardErrorFile(m_dir + u"/desk-%1.log"_s.arg(d.desk), QIODevice::Append);
        // A restarted desk gets the same seed and the same end time as before; only the instance
        // number differs.
        d.process->start(m_options.program,
                         {u"--desk"_s, QString::number(d.desk), u"--instance"_s, QString::number(d.instance),
                          u"--store"_s, deskStore(d.desk), u"--history"_s, history(d.desk), u"--quiet-file"_s,
                          m_dir + u"/quiet"_s, u"--rows"_s, rowsFile(d.desk), u"--seed"_s,
                          QString::number(m_options.seed), u"--until"_s, QString::number(m_untilUs)});
        d.killedByUs = false;
        d.restartAtUs = 0;
        // Waiting here matters to fault(), which kills only a desk whose state is already Running.
        d.process->waitForStarted(10000);
    }

    // Carries out one fault and logs it afterwards. It blocks while the fault lasts, so faults
    // that hold do not overlap, and one that falls due meanwhile strikes late.
    void fault(const Fault &f)
    {
        QJsonObject event{{u"ev"_s, u"fault"_s}, {u"kind"_s, f.kind}, {u"desk"_s, f.desk}, {u"from"_s, nowUs()}};
        ++m_faults[f.kind];
        if (f.kind == u"kill"_s) {
            DeskProcess &d = m_desks[size_t(f.desk)];
            // A desk that is down at this moment is left alone, yet the fault is still counted and
            // logged.
            if (d.process && d.process->state() == QProcess::Running) {
                d.killedByUs = true;
                ::kill(pid_t(d.process->processId()), SIGKILL);
                d.process->waitForFinished(10000);
                // The desk stays away for 200 to 999 ms; watchDesks() starts it again after that.
                d.restartAtUs = nowUs() + 200'000 + qint64(m_rng.bounded(800)) * 1000;
            }
        } else if (f.kind == u"restore"_s) {
            // A backup taken now is copied over the store a while later,
            // while the desks go on working.
            const QString backup = u"backup-%1.sqlite"_s.arg(m_backups++);
            if (backupFile(m_storePath, m_dir + u"/"_s + backup)) {
                event.insert(u"backup"_s, backup);
                event.insert(u"taken"_s, nowUs());
                // What the desks write during this wait is missing from the backup, so the copy
                // below takes it away from the store.
                passWatching(f.lastsMs);
                // Set anew so that "from" and "done" enclose the copying alone; "taken" keeps the
                // moment the backup was made.
                event[u"from"_s] = nowUs();
                if (copyOver(m_dir + u"/"_s + backup, m_storePath))
                    event.insert(u"done"_s, nowUs());
                else
                    event.insert(u"failed"_s, u"copy"_s);
                // Kept under the file name that the event also carries, so the checker can match a
                // restore with the rows it brought back.
                m_backupRows.insert(backup, readStore(m_dir + u"/"_s + backup));
            } else {
                event.insert(u"failed"_s, u"backup"_s);
            }
        } else if (f.kind == u"disk_full"_s) {
            m_disk->fill();
            passWatching(f.lastsMs);
            m_disk->free();
            event.insert(u"done"_s, nowUs());
        } else if (f.kind == u"relay_hold"_s) {
            m_relays[size_t(f.desk)]->setHold(true);
            passWatching(f.lastsMs);
            m_relays[size_t(f.desk)]->setHold(false);
            event.insert(u"done"_s, nowUs());
        } else if (f.kind == u"cut_before_commit"_s) {
            // This kind and the next only tell the relay which text to wait for. Nothing is held
            // here, so the event gets no "done" time.
            m_relays[size_t(f.desk)]->cutOnRequestContaining("COMMIT");
        } else if (f.kind == u"cut_after_commit"_s) {
            m_relays[size_t(f.desk)]->cutAfterCommandComplete("COMMIT");
        } else if (f.kind == u"restart_fast"_s) {
            event.insert(u"ok"_s, m_cluster->restart());
        } else if (f.kind == u"restart_immediate"_s) {
            bool ok = m_cluster->halt();
            // The server is away for 300 to 1799 ms, with desks still watched and restarted.
            passWatching(300 + int(m_rng.bounded(1500)));
            // resume() stands left of && so that the server is asked to come back even when halt()
            // reported failure.
            ok = m_cluster->resume() && ok;
            event.insert(u"ok"_s, ok);
        } else if (f.kind == u"terminate_backend"_s) {
            event.insert(u"ok"_s, terminateOneBackend());
        }
        // This is the time the fault was over and logged; showViolation() picks office events by
        // it.
        event.insert(u"t"_s, nowUs());
        m_office.write(event);
    }

    // Passes time while the desks work on, starting again those that end.
    void passWatching(int ms)
    {
        const qint64 until = nowUs() + qint64(ms) * 1000;
        while (nowUs() < until) {
            watchDesks(false);
            pass(50);
        }
    }

    bool terminateOneBackend()
    {
        try {
            auto admin = db::makeStore(m_adminLocator);
            admin->open();
            // Sorting gives the random draw below a list in a settled order.
            auto pids = admin->prepare(u"SELECT pid FROM pg_stat_activity WHERE usename = ? ORDER BY pid"_s);
            pids->bind(0, u"soak_desk"_s);
            pids->execute();
            QList<qint64> list;
            while (pids->next())
                list << pids->value(0).toLongLong();
            if (list.isEmpty())
                return false;
            auto end = admin->prepare(u"SELECT pg_terminate_backend(?)"_s);
            end->bind(0, list[int(m_rng.bounded(list.size()))]);
            end->execute();
            return true;
        } catch (const db::DbError &) {
            // A database error is logged as a fault that did not succeed and does not end the
            // soak.
            return false;
        }
    }

    // Desks that ended: one asking to be started again (after a restored
    // backup) is; one that ended any other way before its day was over
    // crashed.
    void watchDesks(bool quiet)
    {
        // QProcess learns of ended children through events, so the states read below would be
        // stale without this.
        QCoreApplication::processEvents();
        for (DeskProcess &d : m_desks) {
            if (d.done || !d.process)
                continue;
            if (d.process->state() != QProcess::NotRunning)
                continue;
            // Set only for a desk killed by a fault, which has to stay down until its time has
            // come.
            if (d.restartAtUs && nowUs() < d.restartAtUs)
                continue;
            const bool crashed = d.process->exitStatus() == QProcess::CrashExit;
            const int code = d.process->exitCode();
            if (d.killedByUs || (!crashed && code == kDeskRestart)) {
                // Only restarts the desk asked for are counted; those after a kill show up among
                // the faults.
                if (!d.killedByUs)
                    ++m_restarts;
                // The higher number keeps the events of this run apart from those of earlier runs
                // in the shared history.
                ++d.instance;
                startDesk(d);
                continue;
            }
            // A desk ends its day only once the office is quiet.
            const bool early = !QFile::exists(m_dir + u"/quiet"_s);
            // Even exit code 0 counts as a crash while the quiet file is missing, because no desk
            // may leave before then.
            if (crashed || code != kDeskDone || early) {
                ++m_crashes;
                m_crashText << u"desk %1 (run %2) ended %3 %4%5"_s.arg(d.desk).arg(d.instance)
                                   .arg(crashed ? u"by signal"_s : u"with code"_s)
                                   .arg(crashed ? QString() : QString::number(code),
                                        early ? u" before its day was over"_s : QString());
            }
            // A desk that crashed is not started again, so it is counted once and the waiting
            // loops do not wait for it.
            d.done = true;
            Q_UNUSED(quiet);
        }
    }

    int soak()
    {
        if (!m_office.open(m_dir + u"/office.history"_s))
            return 2;
        const qint64 startUs = nowUs();
        // A shared wall-clock time, so a desk started again in mid-run still stops with the
        // others.
        m_untilUs = startUs + qint64(m_options.seconds) * 1'000'000;
        // On a server there is no small disk, and on a file store the mount may have failed;
        // disk_full is then left out.
        QStringList kinds = faultKinds(m_options.server, m_disk && m_disk->mounted());
        // Kinds named by the user replace the whole list, and "none" empties it.
        if (!m_options.faults.isEmpty())
            kinds = m_options.faults.contains(u"none"_s) ? QStringList() : m_options.faults;
        // planFaults() picks an entry for each fault, so an empty list must not reach it.
        const QList<Fault> plan = kinds.isEmpty() ? QList<Fault>()
                                                  : planFaults(m_options.seed, m_options.seconds, m_options.desks, kinds);
        // Sized once, before any desk starts, so references to its elements stay valid for the
        // whole run.
        m_desks.resize(size_t(m_options.desks));
        for (int i = 0; i < m_options.desks; ++i) {
            m_desks[size_t(i)].desk = i;
            startDesk(m_desks[size_t(i)]);
        }
        qsizetype next = 0;
        while (nowUs() < m_untilUs) {
            // The plan is in order of time, so one index is enough. A fault delayed by a longer
            // one strikes on the next round, and those still waiting when the day ends are
            // dropped.
            if (next < plan.size() && nowUs() >= startUs + plan[next].atMs * 1000)
                fault(plan[next++]);
            watchDesks(false);
            pass(50);
        }
        // Quiet: the faults end, the store answers, the desks read again.
        for (auto &relay : m_relays)
            relay->setHold(false);
        // The desks need room on the disk to post their last records.
        if (m_disk)
            m_disk->free();
        // Every desk first ends its day (a record being typed is posted or
        // given up), then all read again.
        const qint64 dayEndDeadline = nowUs() + 60'000'000;
        while (nowUs() < dayEndDeadline) {
            watchDesks(true);
            bool all = true;
            // A desk reports the end of its day by making its own marker file. One that has
            // crashed will not, so done counts as well.
            for (const DeskProcess &d : m_desks)
                all = all && (d.done || QFile::exists(m_dir + u"/quiet.desk-%1"_s.arg(d.desk)));
            if (all)
                break;
            pass(100);
        }
        // The desks go by the file's existence; it stays empty. It comes after the wait above so
        // that final reads do not miss another desk's last write, unless a desk outlasted the 60
        // seconds.
        QFile quiet(m_dir + u"/quiet"_s);
        quiet.open(QIODevice::WriteOnly);
        quiet.close();
        const qint64 quietDeadline = nowUs() + 120'000'000;
        while (nowUs() < quietDeadline) {
            watchDesks(true);
            bool all = true;
            for (const DeskProcess &d : m_desks)
                all = all && d.done;
            if (all)
                break;
            pass(100);
        }
        // Whoever is still not done after 120 seconds counts as hung and is killed, so its history
        // no longer grows while report() reads it.
        for (DeskProcess &d : m_desks)
            if (!d.done && d.process) {
                ++m_hangs;
                m_crashText << u"desk %1 (run %2) did not finish"_s.arg(d.desk).arg(d.instance);
                d.process->kill();
                d.process->waitForFinished(10000);
            }
        return report();
    }

    int report()
    {
        CheckInput in;
        QMap<QString, int> actions;
        // Starts with the desks that did not finish; hangs that desks logged themselves are added
        // below.
        int hangs = m_hangs;
        int escaped = 0;
        for (int d = 0; d < m_options.desks; ++d) {
            const QList<QJsonObject> events = readHistory(history(d));
            for (const QJsonObject &e : events) {
                const QString ev = e[u"ev"_s].toString();
                if (ev == u"action"_s || ev == u"write"_s)
                    ++actions[e[u"act"_s].toString()];
                else if (ev == u"outcome"_s)
                    ++m_outcomes[e[u"outcome"_s].toString()];
                else if (ev == u"hang"_s)
                    ++hangs;
                else if (ev == u"escaped"_s)
                    escaped += e[u"n"_s].toInt();
                else if (ev == u"wait_shown"_s)
                    ++actions[u"server_wait_shown"_s];
            }
            in.deskEvents << events;
            bool ok = false;
            // Missing rows give a note and no entry for this desk, rather than an empty set that
            // would look like a store without rows.
            const Rows rows = readRowsFile(rowsFile(d), &ok);
            if (ok)
                in.deskRows.insert(d, rows);
            else
                m_crashText << u"desk %1 wrote no rows at the end"_s.arg(d);
        }
        in.officeEvents = readHistory(m_dir + u"/office.history"_s);
        // QFile::copy() does not overwrite, which is why run() removes an older final.sqlite
        // first.
        if (!m_options.server)
            QFile::copy(m_storePath, m_dir + u"/final.sqlite"_s); // kept for a look afterwards
        in.initial = m_initial;
        in.backups = m_backupRows;
        QList<Violation> violations;
        try {
            in.final = readStore(m_adminLocator);
            violations = check(in);
        } catch (const std::exception &e) {
            // A store that cannot be read becomes a violation itself, so the run still prints its
            // counts and exits with 1.
            violations.append({u"the store cannot be read at the end: %1"_s.arg(QString::fromUtf8(e.what())), -1, 0, {}, 0});
        }
        sayCounts(u"soak_actions"_s, actions, true);
        sayCounts(u"soak_outcomes"_s, m_outcomes, false);
        sayCounts(u"soak_faults"_s, m_faults, true);
        int cuts = 0;
        for (auto &relay : m_relays)
            cuts += relay->cuts();
        if (m_options.server)
            say(u"soak_relay_cuts_made=%1"_s.arg(cuts));
        say(u"soak_desk_restarts=%1"_s.arg(m_restarts));
        say(u"soak_violations=%1"_s.arg(violations.size()));
        say(u"soak_crashes=%1"_s.arg(m_crashes));
        say(u"soak_hangs=%1"_s.arg(hangs));
        say(u"soak_escaped_exceptions=%1"_s.arg(escaped));
        for (const QString &c : std::as_const(m_crashText))
            say(u"soak_note: "_s + c);
        for (qsizetype i = 0; i < violations.size() && i < 5; ++i)
            showViolation(violations[i], in);
        // Notes alone do not fail a run; any one of these four counts does.
        return violations.isEmpty() && m_crashes == 0 && hangs == 0 && escaped == 0 ? 0 : 1;
    }

    // A count per kind as name_kind=n, after their sum as name=n.
    static void sayCounts(const QString &name, const QMap<QString, int> &counts, bool withSum)
    {
        int sum = 0;
        for (int n : counts)
            sum += n;
        // Two kills and one restore print soak_faults=3, soak_faults_kill=2 and
        // soak_faults_restore=1. Outcomes are printed without a sum.
        if (withSum)
            say(u"%1=%2"_s.arg(name).arg(sum));
        for (auto it = counts.begin(); it != counts.end(); ++it)
            say(u"%1_%2=%3"_s.arg(name, it.key()).arg(it.value()));
    }

    // The smallest history that shows a violation: every write of its row,
    // and what each desk did in the seconds before it showed.
    void showViolation(const Violation &v, const CheckInput &in)
    {
        say(u"soak_violation: "_s + v.text);
        if (!v.table.isEmpty()) {
            say(u"  the row's history:"_s);
            // Collects the ids of the writes that touched the row. An id such as "1/0/17" joins
            // desk, run and number, so equal numbers from different desks or runs stay apart.
            QSet<QString> ids;
            // A write names its row, or (an insert) its answer does.
            QHash<QString, QString> tables;
            for (const QJsonObject &e : in.deskEvents) {
                const QString id =
                    u"%1/%2/%3"_s.arg(e[u"desk"_s].toInt()).arg(e[u"inst"_s].toInt()).arg(e[u"id"_s].toInt());
                if (e[u"ev"_s] == u"write"_s)
                    tables.insert(id, e[u"table"_s].toString());
                // One pass is enough because a write stands before its outcome in the history, so
                // its table is already known. Keys travel as text, since a JSON number may not
                // hold a large 64-bit value exactly.
                if ((e[u"ev"_s] == u"write"_s || e[u"ev"_s] == u"outcome"_s) && tables.value(id) == v.table
                    && e[u"key"_s].toString().toLongLong() == v.key)
                    ids << id;
            }
            // A second pass prints both the write and its outcome, even when only one of them
            // names the key.
            for (const QJsonObject &e : in.deskEvents) {
                const QString id =
                    u"%1/%2/%3"_s.arg(e[u"desk"_s].toInt()).arg(e[u"inst"_s].toInt()).arg(e[u"id"_s].toInt());
                if ((e[u"ev"_s] == u"write"_s || e[u"ev"_s] == u"outcome"_s) && ids.contains(id))
                    say(u"    "_s + QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact)));
            }
        }
        // Without a time there is no moment to look around.
        if (v.timeUs <= 0)
            return;
        // From 3 seconds before to half a second after. Times are JSON doubles, but microseconds
        // since 1970 are near 1.7e15, below 2^53, so they stay exact.
        const qint64 from = v.timeUs - 3'000'000;
        const qint64 to = v.timeUs + 500'000;
        say(u"  around it:"_s);
        for (const QJsonObject &e : in.officeEvents)
            if (qint64(e[u"t"_s].toDouble()) >= from && qint64(e[u"t"_s].toDouble()) <= to)
                say(u"    office "_s + QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact)));
        for (int d = 0; d < m_options.desks; ++d) {
            QStringList lines;
            for (const QJsonObject &e : in.deskEvents)
                if (e[u"desk"_s].toInt() == d && qint64(e[u"t"_s].toDouble()) >= from
                    && qint64(e[u"t"_s].toDouble()) <= to)
                    lines << QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
            // Only the last 12 lines of a desk are shown: of 30, the first 18 are skipped.
            for (const QString &l : lines.mid(qMax<qsizetype>(0, lines.size() - 12)))
                say(u"    "_s + l);
        }
    }

    OfficeOptions m_options;
    QRandomGenerator m_rng;
    // Members are destroyed from the last to the first, so the desks' processes go before the
    // relays, the cluster and the disk, and this folder goes after them. Keep that order when
    // adding members.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_dir;
    std::unique_ptr<SmallDisk> m_disk;
    std::unique_ptr<pgtest::PrivateCluster> m_cluster;
    std::vector<std::unique_ptr<TcpRelay>> m_relays;
    int m_serverPort = 0;
    QString m_storePath;
    // The office's own way to the store: the file's path, or a connection that bypasses the
    // relays.
    QString m_adminLocator;
    Rows m_initial;
    qint64 m_untilUs = 0;
    std::vector<DeskProcess> m_desks;
    HistoryWriter m_office;
    QMap<QString, int> m_faults;
    QMap<QString, int> m_outcomes;
    int m_backups = 0;
    // Rows of the backups that were made, by file name, for the checker.
    QMap<QString, Rows> m_backupRows;
    int m_crashes = 0;
    int m_hangs = 0;
    int m_restarts = 0;
    QStringList m_crashText;
};

} // namespace

int runOffice(const OfficeOptions &options)
{
    // The temporary Office lives until run() has returned, so its processes and folders are
    // released before the caller gets the code.
    return Office(options).run();
}

} // namespace soak
