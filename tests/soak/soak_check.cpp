/*
 * Judges a soak run after the fact: from the recorded desk and office events, the starting rows
 * and the backups, it works out what the final store may hold and reports contradictions. Events
 * become writes, and these, with the starting rows and restored backups, become a list of timed
 * values for each field of a row. A value stays possible until a stored write that began after its
 * acknowledgement replaces it. The checks then compare those possibilities with the final rows,
 * and the writes with each other and with the restores, so the histories must be built first.
 */
#include "soak_check.h"

#include <QHash>

#include <algorithm>
#include <QJsonArray>
#include <QSet>

#include <limits>

using namespace Qt::StringLiterals;

namespace soak {

namespace {

// The largest qint64, so no write can begin after it: a write without an answer is never taken as
// replaced.
constexpr qint64 kNever = std::numeric_limits<qint64>::max();
const QString kExists = u"\u2203"_s; // the row's presence, as a field of its own
// What the program says when its store file was replaced while it ran.
const QString kReplacedText = u"заменён или удалён, пока программа работала"_s;

// Stored values can replace earlier ones, Maybe values are allowed at the end but replace nothing,
// and NotStored writes are left out of the histories.
enum class Certainty { Stored, Maybe, NotStored };

// One post or delete, as the desk's history tells it.
struct Write {
    int desk = 0;
    int inst = 0;
    int id = 0;
    QString act;
    QString table;
    // 0 means unknown; an insert gets its key from the outcome event once it is posted.
    qint64 key = 0;
    RowFields vals;
    RowFields seen;
    qint64 editUs = 0;
    qint64 postUs = 0;
    qint64 doneUs = kNever; // when the desk was told; never for a desk killed first
    QString outcome;        // empty: no answer came
    QStringList told;
    // No answer counts as Maybe, since the desk may have been cut off after the store took the
    // write. An outcome word other than posted or uncertain counts as NotStored, so a new word for
    // a successful write has to be added here.
    Certainty certainty() const
    {
        if (outcome == u"posted"_s)
            return Certainty::Stored;
        if (outcome.isEmpty() || outcome == u"uncertain"_s)
            return Certainty::Maybe;
        return Certainty::NotStored;
    }
    QString describe() const
    {
        QStringList v;
        for (auto it = vals.begin(); it != vals.end(); ++it)
            v << it.key() + u'=' + it.value();
        return u"desk %1 (run %2) %3 %4/%5 {%6}: %7%8"_s.arg(desk)
            .arg(inst)
            .arg(act, table, key ? QString::number(key) : u"?"_s, v.join(u", "_s),
                 outcome.isEmpty() ? u"no answer"_s : outcome,
                 told.isEmpty() ? QString() : u" («"_s + told.join(u"» «"_s) + u"»)"_s);
    }
};

// A value one write (or the start, or a restore) gave one field of a row.
struct FieldWrite {
    // The value took effect at some moment between from and to; against a write with an
    // overlapping span the order is unknown.
    qint64 from = 0; // the write began
    qint64 to = 0;   // it was acknowledged
    QString value;
    Certainty certainty = Certainty::Stored;
    int desk = -1; // -1: the start or a restore
    int inst = -1;
    const Write *write = nullptr;
};

using RowKey = QPair<QString, qint64>;

// Values must be recorded as JSON strings: toString() turns a number or null into an empty string.
RowFields fieldsOf(const QJsonObject &o)
{
    RowFields out;
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), it.value().toString());
    return out;
}

QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &x : v.toArray())
        out << x.toString();
    return out;
}

class Checker {
public:
    explicit Checker(const CheckInput &in) : m_in(in) {}

    // Meant to run once per Checker, because the histories and violations are only appended to.
    // addRestores() needs the writes read and the starting rows in m_fields, so that it can mark
    // rows missing from the backup as gone.
    QList<Violation> run()
    {
        readWrites();
        addStart();
        addRestores();
        addWrites();
        checkRows();
        checkUnknownRows();
        checkLostUpdates();
        checkWritesAfterRestore();
        checkToldReplaced();
        checkDeskRows();
        return m_violations;
    }

private:
    void violation(const QString &text, int desk, qint64 t, const QString &table = {}, qint64 key = 0)
    {
        m_violations.append({text, desk, t, table, key});
    }

    void readWrites()
    {
        // Holds indexes rather than pointers, as m_writes may move its elements while it grows.
        QHash<QString, int> byId;
        for (const QJsonObject &e : m_in.deskEvents) {
            const QString ev = e[u"ev"_s].toString();
            const int desk = e[u"desk"_s].toInt();
            const int inst = e[u"inst"_s].toInt();
            // Write ids are matched within one run of one desk, so the same number in another run
            // is a different write.
            const QString id = u"%1/%2/%3"_s.arg(desk).arg(inst).arg(e[u"id"_s].toInt());
            if (ev == u"start"_s) {
                m_instanceStart.insert({desk, inst}, qint64(e[u"t"_s].toDouble()));
            } else if (ev == u"write"_s) {
                Write w;
                w.desk = desk;
                w.inst = inst;
                w.id = e[u"id"_s].toInt();
                w.act = e[u"act"_s].toString();
                w.table = e[u"table"_s].toString();
                w.key = e[u"key"_s].toString().toLongLong();
                w.vals = fieldsOf(e[u"vals"_s].toObject());
                w.seen = fieldsOf(e[u"seen"_s].toObject());
                w.editUs = qint64(e[u"te"_s].toDouble());
                w.postUs = qint64(e[u"tp"_s].toDouble());
                byId.insert(id, int(m_writes.size()));
                m_writes.push_back(w);
            } else if (ev == u"outcome"_s && byId.contains(id)) {
                Write &w = m_writes[size_t(byId.value(id))];
                w.outcome = e[u"outcome"_s].toString();
                w.doneUs = qint64(e[u"t"_s].toDouble());
                w.told = strings(e[u"told"_s]);
                if (w.act == u"insert"_s && w.outcome == u"posted"_s)
                    w.key = e[u"key"_s].toString().toLongLong();
            }
        }
    }

    void put(const QString &table, qint64 key, const QString &field, const FieldWrite &fw)
    {
        m_fields[{table, key}][field].append(fw);
    }

    void addStart()
    {
        for (auto t = m_in.initial.begin(); t != m_in.initial.end(); ++t)
            for (auto r = t->begin(); r != t->end(); ++r) {
                // A span of 0 to 0 marks the starting state; a stored write that began later than
                // 0 replaces it.
                put(t.key(), r.key(), kExists, {0, 0, u"1"_s});
                for (auto f = r->begin(); f != r->end(); ++f)
                    put(t.key(), r.key(), f.key(), {0, 0, f.value()});
            }
    }

    // A backup copied over the store gives every row the backup's values,
    // and takes away every row the backup lacks.
    void addRestores()
    {
        for (const QJsonObject &e : m_in.officeEvents) {
            if (e[u"kind"_s].toString() != u"restore"_s || !e.contains(u"done"_s))
                continue;
            const Rows backup = m_in.backups.value(e[u"backup"_s].toString());
            const qint64 from = qint64(e[u"from"_s].toDouble());
            const qint64 to = qint64(e[u"done"_s].toDouble());
            m_restores.append({from, to});
            QSet<RowKey> keys;
            for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
                keys.insert(it.key());
            // addWrites() has not run yet, so rows made by desks are not in m_fields and their
            // keys come from the writes. Without them, a row inserted before the restore and
            // absent from the backup would be expected to survive.
            for (const Write &w : m_writes)
                if (w.key)
                    keys.insert({w.table, w.key});
            for (auto t = backup.begin(); t != backup.end(); ++t)
                for (auto r = t->begin(); r != t->end(); ++r)
                    keys.insert({t.key(), r.key()});
            for (const RowKey &k : keys) {
                const auto row = backup.value(k.first).constFind(k.second);
                const bool present = row != backup.value(k.first).constEnd();
                // A row inserted after the restore gets a 0 here too, which its later stored
                // insert then replaces.
                put(k.first, k.second, kExists, {from, to, present ? u"1"_s : u"0"_s});
                if (present)
                    for (auto f = row->begin(); f != row->end(); ++f)
                        put(k.first, k.second, f.key(), {from, to, f.value()});
            }
        }
    }

    void addWrites()
    {
        for (const Write &w : m_writes) {
            if (w.certainty() == Certainty::NotStored)
                continue;
            if (!w.key) {
                // An insert that may or may not be stored, its key unknown.
                if (w.act == u"insert"_s)
                    m_maybeInserted.append(&w);
                continue;
            }
            // The span runs from the post to the answer, or to kNever without one. The pointer
            // stays valid because m_writes no longer grows after readWrites().
            FieldWrite fw{w.postUs, w.doneUs, {}, w.certainty(), w.desk, w.inst, &w};
            if (w.act == u"delete"_s) {
                fw.value = u"0"_s;
                put(w.table, w.key, kExists, fw);
                continue;
            }
            if (w.act == u"insert"_s) {
                fw.value = u"1"_s;
                put(w.table, w.key, kExists, fw);
            }
            // An update adds no presence entry, so a row known just from updates is left to
            // checkUnknownRows().
            for (auto f = w.vals.begin(); f != w.vals.end(); ++f) {
                fw.value = f.value();
                put(w.table, w.key, f.key(), fw);
            }
        }
    }

    // The values a field may hold at the end: every write not certainly
    // followed by a stored one.
    static QList<const FieldWrite *> candidates(const QList<FieldWrite> &writes)
    {
        QList<const FieldWrite *> out;
        for (const FieldWrite &w : writes) {
            if (w.certainty == Certainty::NotStored)
                continue;
            bool replaced = false;
            // With A stored over 10–20 and B stored over 30–40, only B remains; with B over 15–40
            // the order is unknown and both remain. An uncertain B replaces nothing, so A stays
            // beside it.
            for (const FieldWrite &later : writes)
                if (later.certainty == Certainty::Stored && later.from > w.to) {
                    replaced = true;
                    break;
                }
            if (!replaced)
                out.append(&w);
        }
        return out;
    }

    static QString who(const QList<const FieldWrite *> &cands)
    {
        QStringList out;
        for (const FieldWrite *c : cands)
            out << (c->write ? c->write->describe() : (c->from == 0 ? u"at the start"_s : u"the restored backup"_s))
                       + u" → "_s + c->value;
        return out.join(u"; "_s);
    }

    // Picks the candidate to name in a report. An unanswered write, ending at kNever, wins over
    // answered ones; on a tie the first is kept.
    static const FieldWrite *latest(const QList<const FieldWrite *> &cands)
    {
        const FieldWrite *best = nullptr;
        for (const FieldWrite *c : cands)
            if (!best || c->to > best->to)
                best = c;
        return best;
    }

    void checkRows()
    {
        const Rows &fin = m_in.final;
        for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
            const QString &table = it.key().first;
            const qint64 key = it.key().second;
            const auto &fields = it.value();
            if (!fields.contains(kExists))
                continue; // a row whose making the checker did not see: below
            const auto existence = candidates(fields.value(kExists));
            const bool present = fin.value(table).contains(key);
            bool mayBe = false;
            bool mayNotBe = false;
            // Both flags can end up set, for instance when a deletion got no answer; then the row
            // may be there or not.
            for (const FieldWrite *c : existence)
                (c->value == u"1"_s ? mayBe : mayNotBe) = true;
            const FieldWrite *last = latest(existence);
            const int desk = last && last->write ? last->write->desk : -1;
            const qint64 t = last ? (last->to == kNever ? last->from : last->to) : 0;
            if (present && !mayBe) {
                violation(u"%1/%2 is in the store although its deletion was acknowledged: %3"_s.arg(table).arg(key)
                              .arg(who(existence)),
                          desk, t, table, key);
                continue;
            }
            if (!present) {
                // Absence is accepted if a deletion, or a restore lacking the row, is still a
                // candidate, or if the graduate it belongs to is gone.
                if (!mayNotBe && !goneWithItsGraduate(table, fields))
                    violation(u"%1/%2 is missing from the store: %3"_s.arg(table).arg(key).arg(who(existence)), desk, t,
                              table, key);
                continue;
            }
            const RowFields stored = fin.value(table).value(key);
            for (auto f = fields.begin(); f != fields.end(); ++f) {
                if (f.key() == kExists)
                    continue;
                const auto cands = candidates(f.value());
                if (cands.isEmpty())
                    continue;
                // One match among the candidates is enough. After a stored «A» and a later
                // unanswered «B», the store may hold either, while «C» is a violation.
                bool found = false;
                for (const FieldWrite *c : cands)
                    found = found || c->value == stored.value(f.key());
                if (!found) {
                    const FieldWrite *l = latest(cands);
                    violation(u"%1/%2 holds %3 = «%4», none of what the desks were told: %5"_s.arg(table)
                                  .arg(key)
                                  .arg(f.key(), stored.value(f.key()), who(cands)),
                              l && l->write ? l->write->desk : -1, l ? (l->to == kNever ? l->from : l->to) : 0, table,
                              key);
                }
            }
        }
    }

    // A graduate's detail row goes with its graduate.
    bool goneWithItsGraduate(const QString &table, const QHash<QString, QList<FieldWrite>> &fields) const
    {
        const TableSpec *spec = tableSpec(table);
        if (!spec || spec->masterField.isEmpty())
            return false;
        // Looks through every value recorded for the master field, replaced ones included; one
        // that names a graduate absent from the final store is enough.
        for (const FieldWrite &w : fields.value(spec->masterField))
            if (!m_in.final.value(u"Выпускник"_s).contains(w.value.toLongLong()))
                return true;
        return false;
    }

    // Rows in the store that no write with a known key accounts for must
    // each be one insert that may have been stored.
    void checkUnknownRows()
    {
        QList<const Write *> pool = m_maybeInserted;
        // An uncertain insert posted again by the same desk is the same row.
        pool.erase(std::remove_if(pool.begin(), pool.end(),
                                  [this](const Write *w) {
                                      // Leaving the uncertain twin in the pool would let it excuse
                                      // a second, unexplained row with the same values.
                                      for (const Write &o : m_writes)
                                          if (&o != w && o.desk == w->desk && o.inst == w->inst && o.table == w->table
                                              && o.act == u"insert"_s && o.vals == w->vals
                                              && o.certainty() == Certainty::Stored)
                                              return true;
                                      return false;
                                  }),
                   pool.end());
        for (auto t = m_in.final.begin(); t != m_in.final.end(); ++t)
            for (auto r = t->begin(); r != t->end(); ++r) {
                const RowKey k{t.key(), r.key()};
                if (m_fields.value(k).contains(kExists))
                    continue;
                const auto &written = m_fields.value(k);
                auto match = std::find_if(pool.begin(), pool.end(), [&](const Write *w) {
                    if (w->table != t.key())
                        return false;
                    // A field with a history of its own was also written under the row's known
                    // key, so its final value may differ from the insert's. An uncertain insert of
                    // {a=1, b=2} followed by an update to b=3 still matches a row {a=1, b=3}.
                    for (auto f = w->vals.begin(); f != w->vals.end(); ++f)
                        if (!written.contains(f.key()) && r->value(f.key()) != f.value())
                            return false;
                    return true;
                });
                if (match != pool.end()) {
                    // One uncertain insert explains one row: two equal rows need two such inserts.
                    pool.erase(match);
                    continue;
                }
                QStringList v;
                for (auto f = r->begin(); f != r->end(); ++f)
                    v << f.key() + u'=' + f.value();
                violation(u"%1/%2 {%3} is in the store, but no desk was told of it or left it uncertain"_s.arg(t.key())
                              .arg(r.key())
                              .arg(v.join(u", "_s)),
                          -1, 0, t.key(), r.key());
            }
    }

    void checkLostUpdates()
    {
        for (const Write &e : m_writes) {
            if (e.act != u"update"_s || e.certainty() != Certainty::Stored || !e.key)
                continue;
            const auto &fields = m_fields.value({e.table, e.key});
            const auto &existence = fields.value(kExists);
            // A restored backup that holds the row brings it back.
            const auto restoredAfter = [&existence, &e](const FieldWrite &deletion) {
                // The restore must lie wholly between the two. With a deletion acknowledged at 50
                // and an update posted at 80, a restore over 60–70 explains the update, but one
                // over 40–70 does not. Requiring from above 0 leaves out the starting state.
                return std::any_of(existence.begin(), existence.end(), [&](const FieldWrite &r) {
                    return !r.write && r.from > 0 && r.value == u"1"_s && r.from > deletion.to && r.to < e.postUs;
                });
            };
            for (const FieldWrite &q : existence)
                if (q.write && q.value == u"0"_s && q.certainty == Certainty::Stored && q.to < e.postUs
                    && !restoredAfter(q)) {
                    violation(u"a change of %1/%2 was acknowledged after its deletion was: %3, then %4"_s.arg(e.table)
                                  .arg(e.key)
                                  .arg(q.write->describe(), e.describe()),
                              e.desk, e.doneUs, e.table, e.key);
                    break;
                }
            for (auto s = e.seen.begin(); s != e.seen.end(); ++s)
                for (const FieldWrite &q : fields.value(s.key())) {
                    // A run may overwrite its own values, and the starting values precede the
                    // edit. Restores carry desk and run -1, so they are compared like another
                    // desk's write.
                    if (q.certainty != Certainty::Stored || (q.desk == e.desk && q.inst == e.inst) || q.from == 0)
                        continue;
                    // A write counts as missed when it lies wholly between edit and post. Desk 1
                    // begins an edit at 100 having seen «A», desk 2 stores «B» over 110–120, and
                    // desk 1's post at 130 is acknowledged: «B» was lost. A write over 90–120 may
                    // already have been visible to the edit and is not reported.
                    if (q.value != s.value() && q.from > e.editUs && q.to < e.postUs) {
                        violation(u"lost update of %1/%2 %3: %4 overwrote «%5», stored after it read «%6» (%7)"_s
                                      .arg(e.table)
                                      .arg(e.key)
                                      .arg(s.key(), e.describe(), q.value, s.value(),
                                           q.write ? q.write->describe() : u"the restored backup"_s),
                                  e.desk, e.doneUs, e.table, e.key);
                        break;
                    }
                }
        }
    }

    void checkWritesAfterRestore()
    {
        // Concerns desks running since before the copy began. For a restore over 500–600, a run
        // started at 400 with a stored write posted at 650 is reported, while a run started at 550
        // is not. A run with no start event falls back to kNever and is skipped.
        for (const auto &[from, to] : m_restores)
            for (const Write &w : m_writes)
                if (w.certainty() == Certainty::Stored && w.postUs > to
                    && m_instanceStart.value({w.desk, w.inst}, kNever) < from)
                    violation(u"a write was acknowledged after the store was restored from a backup, before the desk was "
                              u"started again: %1"_s.arg(w.describe()),
                              w.desk, w.doneUs, w.table, w.key);
    }

    // A desk told that its store file was replaced (and that it must be
    // started again) was told the truth only when a backup was being copied
    // over the store after the desk started, before it was told.
    void checkToldReplaced()
    {
        // Wider than m_restores, which holds completed copies alone: a restore without a done time
        // ends at its event's own time t.
        QList<QPair<qint64, qint64>> restores;
        // A copy that failed part way may have written the file too; a
        // backup that could not be taken was never copied.
        for (const QJsonObject &e : m_in.officeEvents)
            if (e[u"kind"_s].toString() == u"restore"_s && e[u"failed"_s].toString() != u"backup"_s)
                restores.append({qint64(e[u"from"_s].toDouble()),
                                 qint64(e[e.contains(u"done"_s) ? u"done"_s : u"t"_s].toDouble())});
        QSet<QPair<int, int>> told;
        for (const QJsonObject &e : m_in.deskEvents) {
            const QStringList messages = strings(e[u"told"_s]);
            const auto replaced = std::find_if(messages.begin(), messages.end(),
                                               [](const QString &m) { return m.contains(kReplacedText); });
            if (replaced == messages.end())
                continue;
            const int desk = e[u"desk"_s].toInt();
            const int inst = e[u"inst"_s].toInt();
            const qint64 t = qint64(e[u"t"_s].toDouble());
            const qint64 started = m_instanceStart.value({desk, inst}, 0);
            // The restore must overlap the time from the desk's start to the message. A copy over
            // 500–600 explains a message at 700 to a run started at 550, but not to one started at
            // 650.
            const bool restored = std::any_of(restores.begin(), restores.end(), [&](const auto &r) {
                return r.first < t && r.second > started;
            });
            // Once for each run of a desk: it goes on saying so until it is
            // started again.
            if (!restored && !told.contains({desk, inst})) {
                told.insert({desk, inst});
                violation(u"desk %1 (run %2) was told «%3» after %4 (%5), but no backup was restored since it "
                          u"started"_s.arg(desk)
                              .arg(inst)
                              .arg(*replaced, e[u"ev"_s].toString(), e[u"act"_s].toString()),
                          desk, t);
            }
        }
    }

    // Expects a desk's rows to equal the final store in the tracked tables. A table missing from
    // the desk's rows counts as empty, so its stored rows are reported as not shown.
    void checkDeskRows()
    {
        for (auto d = m_in.deskRows.begin(); d != m_in.deskRows.end(); ++d) {
            QStringList differences;
            for (const TableSpec &spec : trackedTables()) {
                const TableRows shown = d->value(spec.table);
                const TableRows stored = m_in.final.value(spec.table);
                for (auto r = stored.begin(); r != stored.end(); ++r) {
                    if (!shown.contains(r.key()))
                        differences << u"%1/%2 not shown"_s.arg(spec.table).arg(r.key());
                    else if (shown.value(r.key()) != r.value())
                        differences << u"%1/%2 shown with other values"_s.arg(spec.table).arg(r.key());
                }
                for (auto r = shown.begin(); r != shown.end(); ++r)
                    if (!stored.contains(r.key()))
                        differences << u"%1/%2 shown but not stored"_s.arg(spec.table).arg(r.key());
            }
            // One violation per desk, naming at most eight differences.
            if (!differences.isEmpty())
                violation(u"desk %1 shows other rows than the store after reading again: %2"_s.arg(d.key()).arg(
                              differences.mid(0, 8).join(u"; "_s)),
                          d.key(), 0);
        }
    }

    // A reference: the input must outlive the Checker, as it does within check().
    const CheckInput &m_in;
    // Grows in readWrites() alone, since FieldWrite::write and m_maybeInserted keep addresses of
    // its elements.
    std::vector<Write> m_writes;
    // Row, then field, then values in the order they were added, which need not be time order.
    QHash<RowKey, QHash<QString, QList<FieldWrite>>> m_fields;
    QList<const Write *> m_maybeInserted;
    QList<QPair<qint64, qint64>> m_restores;
    QHash<QPair<int, int>, qint64> m_instanceStart;
    QList<Violation> m_violations;
};

} // namespace

QList<Violation> check(const CheckInput &input)
{
    return Checker(input).run();
}

} // namespace soak
