/*
 * Plays one user of the program: it clicks the program's own windows at random and writes to a
 * history what it tried, what it typed and what the program told it. One timer chain carries it: a
 * step either picks an action or posts the record left open by the step before, and then schedules
 * the next step. The reporter's list of messages is shared by the actions, so it is cleared before
 * an operation and read straight after, or the messages of one would be charged to another. When
 * its time is up the desk stops writing, signals this with a mark file, waits for the quiet file,
 * reads the tables again and writes down the rows shown. The exit code says whether the desk is
 * done, wants to be started again or is broken.
 */
#include "soak_desk.h"

#include "soak_history.h"
#include "soak_reporter.h"
#include "soak_tables.h"
#include "soak_watchdog.h"

#include "app/application.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "controls/db_lookup_combo.h"
#include "controls/db_navigator.h"
#include "data/datamodule.h"
#include "directories/city_editor.h"
#include "directories/language_editor.h"
#include "graduates/graduate_window.h"
#include "reports/graduate_card.h"
#include "reports/workbook_opener.h"
#include "search/average_grade_search.h"
#include "search/practice_place_search.h"
#include "search/practice_result_search.h"
#include "search/specialty_average.h"
#include "search/surname_search.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace soak {

namespace {

// The outcome words of the history. Declined stands for a delete that did not take place because
// the question was answered no or the button had no visible effect.
constexpr auto kPosted = "posted";
constexpr auto kRefused = "refused";
constexpr auto kFailed = "failed";
constexpr auto kUncertain = "uncertain";
constexpr auto kCancelled = "cancelled";
constexpr auto kDeclined = "declined";

// What a post or delete came to, from the record's state and what the
// program told the user meanwhile.
QString outcomeOf(bool stored, const QStringList &told)
{
    // A record known to be stored counts as posted whatever messages came with it.
    if (stored)
        return QString::fromLatin1(kPosted);
    // Doubt is looked for in all messages before refusal is. A refused post must have left no
    // trace, while an uncertain one may be there, so a mix of both messages has to count as
    // uncertain.
    for (const QString &m : told)
        if (m.contains(u"неизвестно"_s))
            return QString::fromLatin1(kUncertain);
    // Only the first 30 characters of the row-not-found text are compared, so a message that goes
    // on differently after them still matches.
    for (const QString &m : told)
        if (m.contains(QLatin1String(db::kRowNotFoundText).left(30)) || m.contains(u"перезапустите программу"_s))
            return QString::fromLatin1(kRefused);
    // This also covers a post that was not stored and about which nothing was told.
    return QString::fromLatin1(kFailed);
}

bool editing(const db::Dataset &ds)
{
    return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// The simulated user. It lives on the event loop, with at most one step waiting in a timer, so
// actions follow one another and never interleave.
class Desk : public QObject {
public:
    // The same seed, desk and instance give the same random sequence, and a restarted desk gets
    // another one through its instance number. Seed 1, desk 2, instance 0 gives 7919 + 209458 + 0
    // = 217377. The generator is declared before the reporter, so it is already seeded when the
    // reporter receives it.
    explicit Desk(const DeskOptions &options)
        : m_options(options),
          m_rng(quint32(options.seed * 7919 + quint64(options.desk) * 104729 + quint64(options.instance) * 1299709)),
          m_reporter(m_rng, [this](QJsonObject e) { record(std::move(e)); })
    {
    }

    bool start()
    {
        // The history opens first because the callbacks installed below write to it. A failure
        // here or later in the start makes runDesk return kDeskBroken without entering the event
        // loop.
        if (!m_history.open(m_options.history))
            return false;
        setErrorReporter(&m_reporter);
        m_watchdog = std::make_unique<Watchdog>([this](qint64 ms) {
            record({{u"ev"_s, u"hang"_s}, {u"ms"_s, ms}});
        });
        // A finished workbook is measured and deleted instead of being shown, so a long soak
        // neither starts a spreadsheet program nor piles up files.
        reports::setWorkbookOpener([this](const QString &path) {
            record({{u"ev"_s, u"workbook_opened"_s}, {u"bytes"_s, QFileInfo(path).size()}});
            QFile::remove(path);
            return true;
        });
        record({{u"ev"_s, u"start"_s}});
        const bool ok = runReporting([this] { createProgramObjects(m_options.store); });
        // Written for a failed start too, so that the history keeps what the program told about
        // it.
        record({{u"ev"_s, u"started"_s}, {u"ok"_s, ok}, {u"told"_s, QJsonArray::fromStringList(m_reporter.told)}});
        if (!ok || !DataModule1)
            return false;
        // The main window shows, as in the program: the other windows belong
        // to it, and closing the last window that does not (a notice that
        // following is in trouble) would otherwise end the desk.
        for (QWidget *w : std::initializer_list<QWidget *>{Form1, Form11, Form4, Form10})
            if (w)
                w->show();
        // Navigators are found by the name of the dataset they drive; should two drive the same
        // dataset, the one found last is kept. A table without a navigator is passed over by the
        // actions that need one.
        for (QWidget *top : QApplication::topLevelWidgets())
            for (DBNavigator *nav : top->findChildren<DBNavigator *>())
                if (nav->dataSource() && nav->dataSource()->dataset())
                    m_navigators.insert(nav->dataSource()->dataset()->name(), nav);
        // The first step runs once runDesk has entered the event loop.
        schedule(0);
        return true;
    }

    // The opener and the error reporter are set globally and lead back into this object, so they
    // are withdrawn before its members go.
    ~Desk() override
    {
        reports::setWorkbookOpener({});
        m_watchdog.reset();
        setErrorReporter(nullptr);
    }

private:
    void record(QJsonObject event)
    {
        event.insert(u"desk"_s, m_options.desk);
        event.insert(u"inst"_s, m_options.instance);
        // A caller gives its own time when it must equal another field of the same line, as
        // attempt does with the time of the post.
        if (!event.contains(u"t"_s))
            event.insert(u"t"_s, nowUs());
        m_history.write(event);
    }

    // The timer is tied to this object, so a step still waiting when the desk is destroyed does
    // not run.
    void schedule(int ms)
    {
        QTimer::singleShot(ms, this, [this] { step(); });
    }

    // The user's next click waits while the program waits for the server
    // (input is held then, and the wait box is modal) or while an action of
    // the user's own is under way (its progress or question is modal).
    bool inputHeld() const
    {
        const db::Store *store = DataModule1 ? DataModule1->ADOConnection1.store() : nullptr;
        return m_inAction || (store && store->isBusy());
    }

    void step()
    {
        // The step is put off by 20 ms, not dropped; otherwise the chain of steps would end here
        // and the desk would stand still.
        if (inputHeld()) {
            schedule(20);
            return;
        }
        m_inAction = true;
        if (m_typing) {
            // The pending post is taken out before it runs, so it runs once and the following step
            // picks a new action.
            const auto post = std::exchange(m_typing, {});
            m_reporter.told.clear();
            post();
            finish();
        } else {
            act();
        }
        m_inAction = false;
    }

    void act()
    {
        // Notes what escaped during the pause, before the next action adds its own lines.
        noteEscapedExceptions();
        // The time is looked at between actions only. A record still being typed is posted first,
        // because step prefers the pending post to a new action.
        if (nowUs() >= m_options.untilUs) {
            quietDown();
            return;
        }
        m_reporter.told.clear();
        // Out of 100 draws, on average 15 move, 45 write, 8 edit and cancel, 17 search, 7 make a
        // workbook and 8 do nothing.
        const int pick = int(m_rng.bounded(100));
        if (pick < 15)
            moveAround();
        else if (pick < 60)
            writeSomething();
        else if (pick < 68)
            editAndCancel();
        else if (pick < 85)
            search();
        else if (pick < 92)
            workbook();
        else
            record({{u"ev"_s, u"pause"_s}});
        // writeSomething has left a record open. Its post follows after 50 to 1549 ms, and step
        // then calls finish in place of this method.
        if (m_typing) {
            schedule(int(50 + m_rng.bounded(1500)));
            return;
        }
        finish();
    }

    // Whether the program asked for a restart (the store was replaced), in
    // what it told of the last action.
    bool askedForRestart() const
    {
        for (const QString &m : m_reporter.told)
            if (m.contains(u"перезапустите программу"_s))
                return true;
        return false;
    }

    // After an action: a restart the program asked for, or a pause.
    void finish()
    {
        noteEscapedExceptions();
        // Once set, the flag stays set for the life of this instance. It keeps a request seen in
        // attempt, whose messages may have been cleared by now.
        m_restart = m_restart || askedForRestart();
        if (m_restart) {
            record({{u"ev"_s, u"restart"_s}});
            // No further step is scheduled; the exit code reaches the caller of runDesk, and the
            // next start is a new instance's.
            QCoreApplication::exit(kDeskRestart);
            return;
        }
        // Pauses between actions: mostly short, now and then a long one.
        schedule(m_rng.bounded(20) == 0 ? int(1000 + m_rng.bounded(2000)) : int(10 + m_rng.bounded(250)));
    }

    void noteEscapedExceptions()
    {
        if (const int n = VypusknikApplication::takeEscapedExceptions())
            record({{u"ev"_s, u"escaped"_s}, {u"n"_s, n}});
    }

    db::Dataset *dataset(const QString &name) const
    {
        for (db::Dataset *ds : DataModule1->datasetsInLoadOrder())
            if (ds->name() == name)
                return ds;
        return nullptr;
    }

    // Every record left in edit or insert by a failed action is given up.
    void settleAll()
    {
        for (db::Dataset *ds : DataModule1->datasetsInLoadOrder())
            if (editing(*ds))
                runReporting([ds] { ds->cancel(); });
    }

    // Makes a value that no other write of the soak shares, so a stored value points to the write
    // that made it. Desk 2, instance 0, third value gives Д2и0н3; the letters between the numbers
    // keep desk 1, instance 12 apart from desk 11, instance 2.
    QString token()
    {
        return u"Д%1и%2н%3"_s.arg(m_options.desk).arg(m_options.instance).arg(++m_serial);
    }

    // Picks among the rows this desk shows, which another desk may have deleted since. With a
    // missing or empty dataset it answers 1, which need not be the key of any row.
    QVariant randomKeyOf(const QString &datasetName)
    {
        db::Dataset *ds = dataset(datasetName);
        if (!ds || ds->recordCount() == 0)
            return 1;
        return ds->valueAt(int(m_rng.bounded(ds->recordCount())), ds->fieldByName(u"Код"_s));
    }

    QVariant newValue(const TableSpec &spec, const QString &field)
    {
        if (field == spec.tokenField)
            return token();
        if (field == spec.lookupField)
            return randomKeyOf(spec.lookupDataset);
        // Gives a grade from 2 to 5: bounded(4) yields 0 to 3.
        if (field == u"Прошел"_s)
            return int(2 + m_rng.bounded(4));
        return token(); // a graduate's name and patronymic
    }

    // Changing the current graduate also changes which detail rows are shown. It is skipped while
    // the graduate itself is in edit, so an open record is not left by the move.
    void moveGraduates()
    {
        db::Dataset &g = DataModule1->ADOTablevbip;
        if (g.recordCount() > 0 && !editing(g))
            runReporting([&] { g.setRecNo(int(m_rng.bounded(g.recordCount()))); });
    }

    void moveAround()
    {
        const TableSpec &spec = trackedTables()[int(m_rng.bounded(trackedTables().size()))];
        DBNavigator *nav = m_navigators.value(spec.dataset);
        if (!nav)
            return;
        static const DBNavigator::Button moves[] = {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next,
                                                    DBNavigator::Last, DBNavigator::Refresh};
        const auto move = moves[m_rng.bounded(5)];
        // Gives up records left open first, so that the move is not mixed with an unfinished edit.
        settleAll();
        // A table without a master always uses its navigator; a detail table does so half the time
        // and otherwise changes its graduate.
        if (spec.masterField.isEmpty() || m_rng.bounded(2))
            nav->click(move);
        else
            moveGraduates();
        db::Dataset *ds = nav->dataSource()->dataset();
        record({{u"ev"_s, u"action"_s}, {u"act"_s, u"move"_s}, {u"table"_s, spec.table},
                {u"key"_s, valueText(ds->currentRecordKey())},
                {u"told"_s, QJsonArray::fromStringList(m_reporter.told)}});
    }

    // One post (or delete) and what came of it: a "write" line before it
    // starts, an "outcome" line once the program has answered.
    QString attempt(const TableSpec &spec, db::Dataset &ds, DBNavigator &nav, const QString &act,
                    const QJsonObject &vals, const QJsonObject &seen, qint64 editUs, const QString &key)
    {
        // The number ties the write line to its outcome line. It starts again with each instance,
        // so it identifies a write only together with desk and instance. A second try of the same
        // record gets a new number.
        const int id = ++m_writes;
        // Taken before the click, so the write cannot have begun earlier than the history says.
        // The outcome line gets its own, later time, and the checker orders writes by the two.
        const qint64 postUs = nowUs();
        record({{u"ev"_s, u"write"_s}, {u"id"_s, id}, {u"act"_s, act}, {u"table"_s, spec.table}, {u"key"_s, key},
                {u"vals"_s, vals}, {u"seen"_s, seen}, {u"te"_s, editUs}, {u"tp"_s, postUs}, {u"t"_s, postUs}});
        m_reporter.told.clear();
        QString outcome;
        QString storedKey = key;
        if (act == u"delete"_s) {
            // The count tells whether this click raised a question. Asked and answered no is
            // declined, and so is neither asked nor told anything; otherwise the delete counts as
            // posted when no message came.
            const int asked = m_reporter.confirmations();
            nav.click(DBNavigator::Delete);
            if (m_reporter.confirmations() > asked && !m_reporter.lastAnswer())
                outcome = QString::fromLatin1(kDeclined);
            else if (m_reporter.confirmations() == asked && m_reporter.told.isEmpty())
                outcome = QString::fromLatin1(kDeclined); // the button did nothing
            else
                outcome = outcomeOf(m_reporter.told.isEmpty(), m_reporter.told);
        } else {
            nav.click(DBNavigator::Post);
            // A post that went through leaves the dataset in browse; one that did not leaves it in
            // edit or insert, and the messages then decide the outcome.
            const bool stored = ds.state() == db::DatasetState::Browse;
            outcome = outcomeOf(stored, m_reporter.told);
            // An insert has no key before it is posted, so the key for the outcome line is read
            // from the record afterwards.
            if (stored)
                storedKey = valueText(ds.currentRecordKey());
        }
        // Remembered here because a second try or the cancel after it clears the messages before
        // finish looks at them.
        m_restart = m_restart || askedForRestart();
        record({{u"ev"_s, u"outcome"_s}, {u"id"_s, id}, {u"outcome"_s, outcome}, {u"key"_s, storedKey},
                {u"tp"_s, postUs}, {u"told"_s, QJsonArray::fromStringList(m_reporter.told)}});
        return outcome;
    }

    void writeSomething()
    {
        const TableSpec &spec = trackedTables()[int(m_rng.bounded(trackedTables().size()))];
        DBNavigator *nav = m_navigators.value(spec.dataset);
        if (!nav)
            return;
        db::Dataset &ds = *nav->dataSource()->dataset();
        settleAll();
        if (!spec.masterField.isEmpty() && m_rng.bounded(3) == 0)
            moveGraduates();
        // 0 to 3 insert, 4 to 7 edit, 8 and 9 delete. On an empty table an edit becomes an insert
        // and a delete is dropped.
        const int kind = int(m_rng.bounded(10)); // insert, edit, delete
        // Half the changes go to the first few records, so that desks meet
        // on the same rows.
        if (kind >= 4 && ds.recordCount() > 0) {
            // With 50 rows, each of the first three is picked with a chance of 1/6 + 1/100, about
            // 18 percent, and each of the others with 1 percent.
            const int span = m_rng.bounded(2) ? qMin(3, ds.recordCount()) : ds.recordCount();
            runReporting([&] { ds.setRecNo(int(m_rng.bounded(span))); });
        }
        // Read after the move and before the click, so it names the row that is about to be edited
        // or deleted.
        const QString key = valueText(ds.currentRecordKey());
        if (kind >= 8) {
            if (ds.recordCount() == 0 || !ds.canModify())
                return;
            attempt(spec, ds, *nav, u"delete"_s, {}, {}, nowUs(), key);
            return;
        }
        const bool insert = kind < 4 || ds.recordCount() == 0;
        // Taken before the click, so it is no later than the moment the row enters edit. The
        // checker needs it to find changes that others stored in the meantime.
        const qint64 editUs = nowUs();
        m_reporter.told.clear();
        nav->click(insert ? DBNavigator::Insert : DBNavigator::Edit);
        // Nothing was posted, so this goes down as an action and not as a write that would need an
        // outcome.
        if (!editing(ds)) {
            record({{u"ev"_s, u"action"_s}, {u"act"_s, insert ? u"insert_refused"_s : u"edit_refused"_s},
                    {u"table"_s, spec.table}, {u"told"_s, QJsonArray::fromStringList(m_reporter.told)}});
            return;
        }
        QJsonObject vals;
        QJsonObject seen;
        QStringList fields = spec.fields;
        // The link to the graduate is not typed; the dataset supplies it, and it is added to the
        // recorded values below.
        fields.removeAll(spec.masterField);
        if (!insert) {
            // An edit changes one or two of the record's fields.
            while (fields.size() > 1 && m_rng.bounded(2))
                fields.removeAt(int(m_rng.bounded(fields.size())));
        }
        const bool typed = runReporting([&] {
            for (const QString &f : fields) {
                db::Field *field = ds.fieldByName(f);
                // Must come before setValue, or the old value the user saw would be lost.
                if (!insert)
                    seen.insert(f, valueText(field->value()));
                const QVariant v = newValue(spec, f);
                field->setValue(v);
                // Read back from the field, so the history holds the value as the field keeps it,
                // in the same text form as the rows written at the end.
                vals.insert(f, valueText(field->value()));
            }
            if (!spec.masterField.isEmpty())
                vals.insert(spec.masterField, valueText(ds.fieldByName(spec.masterField)->value()));
        });
        // A value the field would not take gives up the whole record, so a half-filled one is
        // never posted.
        if (!typed) {
            record({{u"ev"_s, u"action"_s}, {u"act"_s, u"typing_refused"_s}, {u"table"_s, spec.table},
                    {u"told"_s, QJsonArray::fromStringList(m_reporter.told)}});
            runReporting([&] { ds.cancel(); });
            return;
        }
        const QString act = insert ? u"insert"_s : u"update"_s;
        // The user types for a while before posting: the record stays in
        // edit meanwhile, as others change the store.
        m_typing = [this, &spec, &ds, nav, act, vals, seen, editUs, key = insert ? QString() : key] {
            if (!editing(ds))
                return; // a fault ended the edit (a restarted store, say)
            QString outcome = attempt(spec, ds, *nav, act, vals, seen, editUs, key);
            // Half of the posts that did not go through are tried once more on the same open
            // record, with the same values and the same start of the edit. There is no second try
            // once a restart was asked for.
            if (outcome != QLatin1String(kPosted) && editing(ds) && !m_restart && m_rng.bounded(2))
                outcome = attempt(spec, ds, *nav, act, vals, seen, editUs, key);
            // Whatever is still open is cancelled, so the step ends with this record settled. The
            // tries already have their outcomes, hence only an action line.
            if (editing(ds)) {
                m_reporter.told.clear();
                nav->click(DBNavigator::Cancel);
                record({{u"ev"_s, u"action"_s}, {u"act"_s, u"cancel"_s}, {u"table"_s, spec.table},
                        {u"told"_s, QJsonArray::fromStringList(m_reporter.told)}});
            }
        };
    }

    // Types a unique value and cancels it. It is recorded as a write with the outcome cancelled,
    // which lets the checker demand that the value is nowhere in the store.
    void editAndCancel()
    {
        const TableSpec &spec = trackedTables()[int(m_rng.bounded(3))];
        DBNavigator *nav = m_navigators.value(spec.dataset);
        if (!nav)
            return;
        db::Dataset &ds = *nav->dataSource()->dataset();
        settleAll();
        if (ds.recordCount() == 0)
            return;
        const QString key = valueText(ds.currentRecordKey());
        const qint64 editUs = nowUs();
        nav->click(DBNavigator::Edit);
        if (!editing(ds))
            return;
        QJsonObject vals;
        runReporting([&] {
            db::Field *field = ds.fieldByName(spec.tokenField);
            field->setValue(token());
            vals.insert(spec.tokenField, valueText(field->value()));
        });
        // Uses the same counter as attempt, so the numbers stay unique within an instance.
        const int id = ++m_writes;
        record({{u"ev"_s, u"write"_s}, {u"id"_s, id}, {u"act"_s, u"update"_s}, {u"table"_s, spec.table},
                {u"key"_s, key}, {u"vals"_s, vals}, {u"seen"_s, QJsonObject()}, {u"te"_s, editUs},
                {u"tp"_s, nowUs()}});
        m_reporter.told.clear();
        nav->click(DBNavigator::Cancel);
        record({{u"ev"_s, u"outcome"_s}, {u"id"_s, id}, {u"outcome"_s, QString::fromLatin1(kCancelled)},
                {u"key"_s, key}, {u"told"_s, QJsonArray::fromStringList(m_reporter.told)}});
    }

    // A surname's first letters, from a graduate shown, or a letter or two.
    QString surnamePrefix()
    {
        db::Dataset &g = DataModule1->ADOTablevbip;
        // Two times in three the prefix comes from a graduate shown: Иванов with a draw of 1 gives
        // the first two letters, Ив. Otherwise one letter of the list is used, which may match
        // nobody.
        if (g.recordCount() > 0 && m_rng.bounded(3)) {
            const QString name = g.valueAt(int(m_rng.bounded(g.recordCount())), g.fieldByName(u"Фамилия"_s)).toString();
            return name.left(int(1 + m_rng.bounded(3)));
        }
        static const QString letters = u"АБВГДИКМПСТЯ"_s;
        return letters.mid(int(m_rng.bounded(letters.size())), 1);
    }

    // One of the five searches, its argument typed or chosen as a user
    // would, and how many rows it found.
    void search()
    {
        settleAll();
        // Each search fills either typed or chosen and leaves the other null; typed decides how
        // the argument is entered.
        struct Search {
            const char *kind;
            QLineEdit *typed;              // or a list to choose from
            DBLookupComboBox *chosen;
            QPushButton *button;
            db::Dataset *result;
        };
        TDataModule1 &dm = *DataModule1;
        // Some searches share a result dataset, so the number of rows has to be read right after
        // the click, before another search replaces them.
        const Search searches[] = {
            {"surname", Form12->Edit1, nullptr, Form12->Button1, &dm.ADOQuery1},
            {"average_grade", Form13->Edit1, nullptr, Form13->Button1, &dm.ADOQuery1},
            {"practice_result", Form14->Edit1, nullptr, Form14->Button1, &dm.ADOQuery2},
            {"practice_place", nullptr, Form15->DBLookupComboBox1, Form15->Button1, &dm.ADOQuery2},
            {"specialty_average", nullptr, Form16->DBLookupComboBox1, Form16->Button1, &dm.ADOQuery3},
        };
        const int which = int(m_rng.bounded(5));
        const Search &s = searches[which];
        QString arg;
        if (s.typed) {
            // An average runs from 3 to 4.9 in tenths, so a draw of 7 gives 3.7; a practice result
            // runs from 2 to 5.
            arg = which == 0   ? surnamePrefix()
                  : which == 1 ? QString::number(3 + m_rng.bounded(20) / 10.0)
                               : QString::number(2 + m_rng.bounded(4));
            s.typed->setText(arg);
        } else {
            arg = valueText(randomKeyOf(which == 3 ? u"ADOTablemespr"_s : u"ADOTablespec"_s));
            s.chosen->setKeyValue(arg.toLongLong());
        }
        s.button->click();
        // A count of -1 means the result was not open, as distinct from 0, a search that ran and
        // found nothing.
        record({{u"ev"_s, u"action"_s}, {u"act"_s, u"search_"_s + QLatin1String(s.kind)}, {u"arg"_s, arg},
                {u"found"_s, s.result->isActive() ? s.result->recordCount() : -1},
                {u"told"_s, QJsonArray::fromStringList(m_reporter.told)}});
    }

    // A workbook that gets as far as the opener set in start has its own line there, with its
    // size; the line here holds what the user was told.
    void workbook()
    {
        settleAll();
        QString kind;
        if (m_rng.bounded(2)) {
            kind = u"graduate_list"_s;
            Form1->Button16->click();
        } else {
            kind = u"graduate_card"_s;
            Form17->DBLookupComboBox1->setKeyValue(randomKeyOf(u"ADOTablevbip"_s));
            Form17->Button1->click();
        }
        record({{u"ev"_s, u"action"_s}, {u"act"_s, u"workbook_"_s + kind},
                {u"told"_s, QJsonArray::fromStringList(m_reporter.told)}});
    }

    // The office's day is over: nothing is left in edit; once the office
    // says the store is quiet, everything is read again and the rows shown
    // written down.
    void quietDown()
    {
        settleAll();
        record({{u"ev"_s, u"quiet"_s}});
        // Desk 3 creates an empty file with the suffix .desk-3. It appears after the last open
        // record is given up, and the desk starts no more writes from then on.
        QFile mark(m_options.quietFile + u".desk-%1"_s.arg(m_options.desk));
        mark.open(QIODevice::WriteOnly);
        mark.close();
        waitForQuiet();
    }

    void waitForQuiet()
    {
        // Looks again every 200 ms with no limit of its own. No step is scheduled meanwhile, so
        // the desk stays idle.
        if (!QFile::exists(m_options.quietFile)) {
            QTimer::singleShot(200, this, [this] { waitForQuiet(); });
            return;
        }
        // The 60 seconds for the final read count from the moment the quiet file is seen, so the
        // wait for it does not use them up.
        m_finalDeadlineUs = nowUs() + 60'000'000;
        finalRead();
    }

    void finalRead()
    {
        noteEscapedExceptions();
        m_reporter.told.clear();
        bool ok = runReporting([] {
            DataModule1->retryServer();
            for (const TableSpec &spec : trackedTables()) {
                for (db::Dataset *ds : DataModule1->datasetsInLoadOrder())
                    if (ds->name() == spec.dataset) {
                        // A dataset that is closed by now is opened first, so that its rows too
                        // can be compared.
                        if (!ds->isActive())
                            ds->open();
                        ds->refresh();
                    }
            }
        });
        if (ok) {
            Rows rows = shownRows();
            // Rows that could not be written count as a failed read, and the whole read is tried
            // again.
            ok = writeRowsFile(m_options.rowsFile, rows);
        }
        record({{u"ev"_s, u"final_read"_s}, {u"ok"_s, ok}, {u"told"_s, QJsonArray::fromStringList(m_reporter.told)}});
        // Looked at here because finish, which otherwise handles restarts, is no longer called at
        // this stage.
        if (!ok && askedForRestart()) {
            // The store was replaced under this desk: it reads again once
            // started again, as a user would do.
            record({{u"ev"_s, u"restart"_s}});
            QCoreApplication::exit(kDeskRestart);
            return;
        }
        if (ok) {
            record({{u"ev"_s, u"done"_s}});
            QCoreApplication::exit(kDeskDone);
        } else if (nowUs() < m_finalDeadlineUs) {
            // Tries again every half second until the deadline, and each try leaves its own
            // final_read line. After the deadline the desk ends as broken.
            QTimer::singleShot(500, this, [this] { finalRead(); });
        } else {
            QCoreApplication::exit(kDeskBroken);
        }
    }

    // The rows each tracked dataset shows: the directories and graduates
    // whole, a graduate's details graduate by graduate.
    Rows shownRows()
    {
        Rows rows;
        // Adds to the rows already gathered for the table, so the details of one graduate after
        // another end up together under their own keys.
        auto take = [&rows](const TableSpec &spec, db::Dataset &ds) {
            TableRows &table = rows[spec.table];
            db::Field *key = ds.fieldByName(u"Код"_s);
            for (int i = 0; i < ds.recordCount(); ++i) {
                RowFields fields;
                for (const QString &f : spec.fields)
                    fields.insert(f, valueText(ds.valueAt(i, ds.fieldByName(f))));
                table.insert(ds.valueAt(i, key).toLongLong(), fields);
            }
        };
        db::Dataset &graduates = DataModule1->ADOTablevbip;
        for (const TableSpec &spec : trackedTables())
            if (spec.masterField.isEmpty())
                take(spec, *dataset(spec.dataset));
        // The detail datasets show the rows of the current graduate, so each graduate has to be
        // made current before its details are taken.
        for (int g = 0; g < graduates.recordCount(); ++g) {
            graduates.setRecNo(g);
            for (const TableSpec &spec : trackedTables())
                if (!spec.masterField.isEmpty())
                    take(spec, *dataset(spec.dataset));
        }
        for (const TableSpec &spec : trackedTables())
            rows[spec.table]; // a table with no rows is still named
        return rows;
    }

    DeskOptions m_options;
    // Has to stay above the reporter: members are built in the order they are declared, and the
    // reporter's constructor is given the generator.
    QRandomGenerator m_rng;
    SoakReporter m_reporter;
    HistoryWriter m_history;
    std::unique_ptr<Watchdog> m_watchdog;
    QHash<QString, DBNavigator *> m_navigators;
    int m_serial = 0;
    int m_writes = 0;
    bool m_restart = false;
    bool m_inAction = false;
    std::function<void()> m_typing; // the post of a record being typed
    qint64 m_finalDeadlineUs = 0;
};

} // namespace

int runDesk(const DeskOptions &options)
{
    // Stands unless the event loop ran, so a failed start is reported as broken.
    int code = kDeskBroken;
    {
        Desk desk(options);
        if (desk.start())
            code = QCoreApplication::exec();
        // The program's objects go while the desk still exists, so its reporter and opener remain
        // in place during the teardown. This is done after a failed start too.
        destroyProgramObjects();
    }
    return code;
}

} // namespace soak
