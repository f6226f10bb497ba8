// The data-aware grid over the data module's datasets, driven by real key
// presses and clicks: columns, indicator marks, moving, appending and
// dropping records, the cell editor and its errors, lookup cells, deleting,
// leaving the grid, and a dataset of 100,000 rows.
#include "controls/db_grid.h"
#include "controls/lookup_popup.h"
#include "data/datamodule.h"
#include "edit_menu.h"
#include "recording_reporter.h"
#include "store_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

using db::DatasetState;
using Indicator = DatasetTableModel::Indicator;

namespace {

const QString kOlympiad20 = u"Олимпиада по химии 1"_s; // 20 characters

// The statements run in order on a store where these tables start empty, and the tests count on
// the keys that gives: languages 1 to 3, graduates 1 to 3. Graduate 1 has three language rows, one
// with key 99 that matches no language, and two practice rows with results 5 and 4. Graduate 2 has
// one of each, graduate 3 has none. A changed row here shifts row counts, record numbers and cell
// texts expected far below.
const QStringList kSeed = {
    "INSERT INTO \"Специальность\" VALUES (230103, 'Автоматизированные системы')",
    "INSERT INTO \"Язык\" (\"Наименование\") VALUES ('Английский'), ('Немецкий'), ('Французский')",
    "INSERT INTO \"Сертификат\" (\"Наименование\") VALUES ('MOS Word')",
    "INSERT INTO \"технология\" (\"Наимеование\") VALUES ('Excel')",
    "INSERT INTO \"Местопрактики\" (\"Наименованиепр\") VALUES ('ООО Ромашка'), ('Завод')",
    "INSERT INTO \"Олимпиада\" (\"Наименование\") VALUES ('" + kOlympiad20 + "')",
    "INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\", \"Отчество\", \"Специальность\", \"Среднийбалл\", \"Годвыпуска\") VALUES "
    "('Иванов', 'Иван', 'Иванович', 230103, 4.5, '2007-06-25'), "
    "('Петров', 'Пётр', 'Петрович', 230103, 5, '2008-06-20'), "
    "('Сидоров', 'Сидор', 'Сидорович', 230103, 3.75, NULL)",
    "INSERT INTO \"Владениеязыком\" (\"Выпскник\", \"Язык\") VALUES (1, 1), (1, 2), (2, 1), (1, 99)",
    "INSERT INTO \"Резульатапрактики\" (\"Выпускник\", \"Место\", \"Прошел\") VALUES (1, 1, 5), (1, 2, 4), (2, 1, 3)",
    "INSERT INTO \"Участиеволимп\" (\"Выпускник\", \"Олимпиада\", \"Результат\") VALUES (1, 1, 'диплом')",
    "INSERT INTO \"Налсертификат\" (\"Выпускник\", \"Наличиесертификата\") VALUES (1, 1)",
    "INSERT INTO \"Офисныетехнлогии\" (\"Выпускник\", \"Технология\") VALUES (1, 1)",
};

using SourceMember = db::DataSource TDataModule1::*;

// A window with one grid and an edit to move the focus to.
struct Fixture {
    // Declaration order matters, since members are destroyed in reverse: the window with its grid
    // goes first, while the datasets it shows still exist, then the data module, then the reporter
    // its error callback writes to, and the store last.
    TempStore store;
    RecordingReporter reporter;
    ReporterScope scope{&reporter};
    std::unique_ptr<TDataModule1> dm;
    QDialog window;
    DBGrid *grid = nullptr;
    QLineEdit *other = nullptr;
    // Counts the grid's charRefused signals over the whole life of the fixture, so a test that
    // types in several places compares with an earlier value.
    int refused = 0;

    // Picks the data source by a pointer to member, because the data module that owns it exists
    // only once this constructor has built it.
    explicit Fixture(SourceMember source, const QStringList &seed = kSeed)
    {
        // The rows go in before the data module is built; the tests read its datasets straight
        // away, without opening or refreshing them.
        for (const QString &sql : seed)
            store.exec(sql);
        dm = std::make_unique<TDataModule1>([this](const QString &m) { reporter.errors << m; }, store.path);
        init(&(dm.get()->*source));
    }
    // Runs on a database that already exists at storePath. The module does not use the store
    // member here, so queries through it would not see the data under test.
    Fixture(const QString &storePath, SourceMember source) : store(false)
    {
        dm = std::make_unique<TDataModule1>([this](const QString &m) { reporter.errors << m; }, storePath);
        init(&(dm.get()->*source));
    }
    // The grid and the edit are children of the window and are deleted with it. Nothing is shown
    // yet: tests that only read the model or the column widths stop here, those that send keys or
    // clicks call show() next.
    void init(db::DataSource *source)
    {
        window.resize(420, 260);
        grid = new DBGrid(&window);
        grid->setGeometry(8, 16, 369, 150);
        other = new QLineEdit(&window);
        other->setGeometry(8, 200, 120, 21);
        grid->setDataSource(source);
        QObject::connect(grid, &DBGrid::charRefused, grid, [this] { ++refused; });
    }
    // A failed check in this helper leaves show() but not the test that called it; the test is
    // marked as failed and runs on.
    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Without an active window QApplication has no focus widget, and press() and type() would
        // find nothing to send their keys to.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QCOMPARE(QApplication::focusWidget(), grid);
    }
    // The dataset is taken from the grid's model on each call, so the tests look at what the grid
    // really works on.
    db::Dataset *ds() const { return grid->tableModel()->dataset(); }
    DatasetTableModel *model() const { return grid->tableModel(); }
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }
    // Finds the model's column number by its title, which does not follow the order on screen
    // after a column is dragged. A title that is not shown, such as that of a hidden field, gives
    // -1.
    int column(const QString &title) const
    {
        for (int c = 0; c < model()->columnCount(); ++c)
            if (model()->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        return -1;
    }
    Indicator indicator(int row) const
    {
        return Indicator(model()->headerData(row, Qt::Vertical, DatasetTableModel::IndicatorRole).toInt());
    }
    // The rows that show an indicator mark, with the mark.
    QList<QPair<int, Indicator>> marks() const
    {
        // Collecting the marks of the whole model lets one comparison prove both that the current
        // row has its mark and that no other row kept an old one.
        QList<QPair<int, Indicator>> out;
        for (int r = 0; r < model()->rowCount(); ++r)
            if (indicator(r) != Indicator::None)
                out.append({r, indicator(r)});
        return out;
    }
};

// Key presses to the widget that has the focus, as the user types them:
// "Down", "Ctrl+End", "Shift+Tab", separated by blanks.
void press(const QString &keys)
{
    // Blanks separate the keys, so a blank to be typed as text has to go through type() instead.
    for (const QString &k : keys.split(u' ', Qt::SkipEmptyParts)) {
        const QKeySequence seq = QKeySequence::fromString(k);
        QVERIFY2(seq.count() == 1, qPrintable(k));
        // The focus is looked up again for each key, because a key can move it: in "Tab F2", F2
        // opens an editor, and what follows goes to that editor rather than to the grid.
        QWidget *w = QApplication::focusWidget();
        QVERIFY2(w, qPrintable(k));
        QTest::keyClick(w, seq[0].key(), seq[0].keyboardModifiers());
    }
}

// Characters to the focused widget, one at a time (Cyrillic included).
void type(const QString &text)
{
    for (const QChar ch : text) {
        QWidget *w = QApplication::focusWidget();
        QVERIFY(w);
        // Qt's key codes for letters are the code points of the capitals, so 'a' (0x61) is sent as
        // Key_A (0x41), while the event's text keeps the character as written. No Shift is
        // reported for capitals or signs.
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
    }
}

// Turns the recorded signals into the sorted list of rows they touched. firstArg and lastArg are
// the positions of the range's ends among the signal's arguments: 1 and 2 for headerDataChanged, 0
// and 1 for dataChanged.
QList<int> rowsOf(const QSignalSpy &spy, int firstArg, int lastArg)
{
    QList<int> rows;
    for (const auto &args : spy) {
        // headerDataChanged carries its sections as plain ints and dataChanged carries model
        // indexes; both come out as a row number.
        const auto value = [](const QVariant &v) {
            return v.canConvert<QModelIndex>() && v.typeId() == qMetaTypeId<QModelIndex>() ? v.value<QModelIndex>().row()
                                                                                            : v.toInt();
        };
        // Each range is written out in full, so one signal covering rows 1 to 99999 gives 99999
        // entries and cannot pass for two signals about rows 1 and 99999.
        for (int r = value(args.at(firstArg)); r <= value(args.at(lastArg)); ++r)
            rows << r;
    }
    // std::unique drops only neighbouring duplicates, hence the sort before it. Signals for the
    // rows 1, 0 and 1 again become {0, 1}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Reads any single whole number, not just a count(*): several tests fetch a stored practice result
// with it. A NULL comes back as 0.
qint64 count(TempStore &s, const QString &sql)
{
    return s.scalar(sql).toLongLong();
}

} // namespace

// The tests share no state: each builds its own fixture with a fresh store, so they can run alone
// or in any order. A function ending in _data fills the table of cases for the test of the same
// name, which Qt Test then runs once for each row.
class TestDBGrid : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before the first test. The expected texts need it: with the Russian
    // locale 4.5 is shown as "4,5", and the comma is the separator a real number field accepts.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void columns_data();
    void columns();
    void cellTexts();
    void accessibleTable();
    void indicatorMarks();
    void indicatorDrawing();
    void movingKeys_data();
    void movingKeys();
    void downAndUpOnNewRecords();
    void leavingTheGridDropsUntouchedNewRecord();
    void insertInTheMiddleAndDrop();
    void practiceResultTyping_data();
    void practiceResultTyping();
    void badResultKeepsEditorEverywhere();
    void realAndTextCharacters();
    void escapeRestoresThenCancels();
    void typingIntoEmptyGridStartsRecord();
    void lookupCellChoosesLanguage();
    void lookupButtonOnlyWhenKeyWritable();
    void readOnlyCells();
    void postTakesEditorText();
    void editorChangesBesidesKeysStartTheEdit_data();
    void editorChangesBesidesKeysStartTheEdit();
    void nextGraduateStoresDetailRow();
    void ctrlDelete_data();
    void ctrlDelete();
    void mouseMovesAndOpensEditor();
    void columnsMoveAndResizeByDragging();
    void hundredThousandRows();
};

// ------------------------------------------------------------- columns

void TestDBGrid::columns_data()
{
    // The source goes by name, and columns() turns the name into the member pointer.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("titles");
    // The expected width in characters; -1 stands for no fixed width, and the test then takes the
    // field's own display width.
    QTest::addColumn<QList<int>>("chars");
    QTest::addColumn<QList<bool>>("rightAligned");
    QTest::newRow("languages") << "DataSourcevlad" << QStringList{"Язык"} << QList<int>{50} << QList<bool>{false};
    QTest::newRow("certificates") << "DataSourcenalsert" << QStringList{"Сертификат"} << QList<int>{50}
                                  << QList<bool>{false};
    QTest::newRow("technologies") << "DataSourceofistex" << QStringList{"Технология"} << QList<int>{50}
                                  << QList<bool>{false};
    QTest::newRow("practice") << "DataSourcerezpr" << QStringList{"Организация", "Результат"}
                              << QList<int>{25, 10} << QList<bool>{false, true};
    QTest::newRow("olympiads") << "DataSourceycholimp" << QStringList{"Олимпиада", "Результат"}
                               << QList<int>{15, 50} << QList<bool>{false, false};
    // This row mixes fixed and default widths, and has number columns, which are expected on the
    // right, beside text and a date on the left.
    QTest::newRow("practice search")
        << "DataSource3"
        << QStringList{"Фамилия", "Имя", "Отчество", "Дата выпуска", "Средний балл", "Выпускник"}
        << QList<int>{50, 50, 50, -1, -1, -1} << QList<bool>{false, false, false, false, true, true};
}

void TestDBGrid::columns()
{
    QFETCH(QString, source);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, chars);
    QFETCH(QList<bool>, rightAligned);
    // A name missing here would yield a null member pointer that the fixture then follows, so a
    // new row in columns_data() needs its entry in this table.
    const QHash<QString, SourceMember> sources = {
        {"DataSourcevlad", &TDataModule1::DataSourcevlad},         {"DataSourcenalsert", &TDataModule1::DataSourcenalsert},
        {"DataSourceofistex", &TDataModule1::DataSourceofistex},   {"DataSourcerezpr", &TDataModule1::DataSourcerezpr},
        {"DataSourceycholimp", &TDataModule1::DataSourceycholimp}, {"DataSource3", &TDataModule1::DataSource3},
    };
    Fixture f(sources.value(source));
    QVERIFY2(f.reporter.errors.isEmpty(), qPrintable(f.reporter.errors.join('\n')));
    QStringList got;
    for (int c = 0; c < f.model()->columnCount(); ++c)
        got << f.model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(got, titles);
    // The alignment check below reads the cells of row 0, which must exist for that.
    QVERIFY(f.model()->rowCount() > 0);

    // Widths are measured in digits of the grid's own font, so the check does not depend on the
    // font of the machine it runs on.
    const QFontMetrics fm(f.grid->font());
    const int digit = fm.horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < titles.size(); ++c) {
        const int width = f.grid->columnWidth(c);
        const int title = f.grid->horizontalHeader()->fontMetrics().horizontalAdvance(titles[c]);
        QVERIFY2(width >= title, qPrintable(titles[c]));
        // The width must fit both n digits and the title, with at most 24 pixels to spare. With
        // digits 7 pixels wide, 10 characters and a title of 60 pixels, the column may be 70 to 94
        // pixels wide.
        const int n = chars[c] > 0 ? chars[c] : f.model()->fieldAt(c)->displayWidth();
        QVERIFY2(width >= n * digit, qPrintable(u"%1: %2 < %3 chars"_s.arg(titles[c]).arg(width).arg(n)));
        QVERIFY2(width <= std::max(n * digit, title) + 24, qPrintable(titles[c]));
        const auto align = Qt::Alignment(f.model()->index(0, c).data(Qt::TextAlignmentRole).toInt());
        // Both flags are checked, since a value with neither or both of them set would pass a
        // single check.
        QCOMPARE(bool(align & Qt::AlignRight), rightAligned[c]);
        QCOMPARE(bool(align & Qt::AlignLeft), !rightAligned[c]);
    }
    // Compares the two columns of one grid with each other: practice has 25 characters against 10,
    // olympiads 15 against 50, so the wider column is the first in one case and the second in the
    // other.
    if (chars.size() == 2 && chars[0] > 0 && chars[1] > 0)
        QCOMPARE(f.grid->columnWidth(0) < f.grid->columnWidth(1), chars[0] < chars[1]);

    // The grid's settings: titles and indicator, lines, Tab between cells.
    QVERIFY(f.grid->horizontalHeader()->isVisible() || !f.window.isVisible());
    // The window is never shown in this test, so isVisible() would be false for any header;
    // isHidden() tells whether the header itself was switched off.
    QVERIFY(!f.grid->horizontalHeader()->isHidden());
    QVERIFY(!f.grid->verticalHeader()->isHidden());
    QVERIFY(f.grid->showGrid());
    QVERIFY(f.grid->tabKeyNavigation());
}

void TestDBGrid::cellTexts()
{
    {
        // The olympiad name of 20 characters shows its first 15.
        Fixture f(&TDataModule1::DataSourceycholimp);
        // Guards the next check: with a name of 15 characters or fewer, the cut would not show.
        QCOMPARE(kOlympiad20.size(), 20);
        QCOMPARE(f.cell(0, 0), kOlympiad20.left(15));
        QCOMPARE(f.cell(0, 1), u"диплом"_s);
    }
    {
        // Names through the lookup; a key that matches nothing shows empty.
        Fixture f(&TDataModule1::DataSourcevlad);
        // Four language rows are stored, but the grid is on the detail of graduate 1, who has
        // three of them.
        QCOMPARE(f.model()->rowCount(), 3);
        QStringList names;
        for (int r = 0; r < 3; ++r)
            names << f.cell(r, 0);
        // The order of the rows is not part of what is checked, so the names are sorted; the empty
        // one, from key 99, comes first.
        names.sort();
        QCOMPARE(names, (QStringList{"", "Английский", "Немецкий"}));
    }
    {
        // Numbers in the user's settings.
        Fixture f(&TDataModule1::DataSourcevbip);
        const int grade = f.column("Среднийбалл");
        QVERIFY(grade >= 0);
        QCOMPARE(f.cell(0, grade), u"4,5"_s);
        QCOMPARE(f.cell(2, grade), u"3,75"_s);
        // No digit grouping in a whole number: the Russian locale would otherwise split it after
        // 230.
        QCOMPARE(f.cell(0, f.column("Специальность")), u"230103"_s);
        // The graduate's key shows; the specialty name lookup is hidden.
        QCOMPARE(f.column("Код"), 0);
        QCOMPARE(f.cell(1, 0), u"2"_s);
        // The lookup is a field of the dataset all the same; column() gives -1 because the model
        // has no column for it.
        QCOMPARE(f.column("TO"), -1);
        QCOMPARE(f.model()->columnCount(), 7);
    }
}

// Checks what assistive tools see: the accessible table counts records and data columns, without
// the title row and the indicator column, and cell (0, 1) is the result of the first practice
// record.
void TestDBGrid::accessibleTable()
{
    Fixture f(&TDataModule1::DataSourcerezpr);
    f.show();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.grid);
    QVERIFY(iface);
    QAccessibleTableInterface *table = iface->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->columnDescription(1), u"Результат"_s);
    QAccessibleInterface *cell = table->cellAt(0, 1);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), u"5"_s);
}

// ------------------------------------------------------------ indicator

void TestDBGrid::indicatorMarks()
{
    Fixture f(&TDataModule1::DataSourcerezpr);
    f.show();
    using Marks = QList<QPair<int, Indicator>>;
    // The mark is there as soon as the grid is shown, before any key.
    QCOMPARE(f.marks(), (Marks{{0, Indicator::Browse}}));
    press("Down");
    QCOMPARE(f.marks(), (Marks{{1, Indicator::Browse}}));
    // The other column is a lookup, which refuses typed characters, so the result column has to be
    // current before the record can be put into edit this way.
    f.grid->setCurrentColumn(f.column("Результат"));
    type("3");
    QCOMPARE(f.ds()->state(), DatasetState::Edit);
    QCOMPARE(f.marks(), (Marks{{1, Indicator::Edit}}));
    // Two presses are needed: the first closes the editor and restores its text, the second
    // cancels the edit of the record.
    press("Escape Escape");
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    QCOMPARE(f.marks(), (Marks{{1, Indicator::Browse}}));
    press("Insert");
    QCOMPARE(f.model()->rowCount(), 3);
    // Insert puts the new record in front of the current one, so it takes row 1 and the practice
    // result 4 moves down to row 2.
    QCOMPARE(f.marks(), (Marks{{1, Indicator::Insert}}));
    QVERIFY(f.model()->index(1, 1).data().toString().isEmpty());
    QCOMPARE(f.cell(2, 1), u"4"_s);
}

// The model's marks are covered by indicatorMarks(); this test checks that they reach the screen,
// by comparing pictures of the header's rows.
void TestDBGrid::indicatorDrawing()
{
    Fixture f(&TDataModule1::DataSourcerezpr);
    f.show();
    QHeaderView *header = f.grid->verticalHeader();
    QVERIFY(header->width() >= DBGridIndicator::kWidth);
    // Grabs the whole header and cuts out one row; the row's position is taken at that moment, as
    // it depends on the scrolling.
    const auto sectionImage = [&](int row) {
        const QImage all = header->grab().toImage();
        const QRect r(0, header->sectionViewportPosition(row), header->width(), header->sectionSize(row));
        return all.copy(r);
    };
    // Counts nearly black pixels (grey below 80 of 255), which measures how much of a mark is
    // drawn without fixing its exact shape.
    const auto darkPixels = [](const QImage &img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 80)
                    ++n;
        return n;
    };
    const QImage browse = sectionImage(0);
    // Row 1 is not current and has no mark, so its picture gives the amount of dark pixels that
    // frame and background bring by themselves. Each mark must add more than 5 to it.
    const QImage plain = sectionImage(1);
    QVERIFY(darkPixels(browse) > darkPixels(plain) + 5);
    f.grid->setCurrentColumn(1);
    type("2");
    const QImage edit = sectionImage(0);
    QVERIFY(darkPixels(edit) > darkPixels(plain) + 5);
    // The two Escapes end the edit before Insert adds a record at row 0. All three marks are thus
    // drawn in the same row and can be compared as pictures.
    press("Escape Escape Insert");
    const QImage insert = sectionImage(0);
    QVERIFY(darkPixels(insert) > darkPixels(plain) + 5);
    QVERIFY(browse != edit);
    QVERIFY(edit != insert);
    QVERIFY(browse != insert);
}

// --------------------------------------------------------------- moving

void TestDBGrid::movingKeys_data()
{
    // The graduate grid: 3 records, 7 columns (Код … Годвыпуска).
    QTest::addColumn<QString>("keys");
    // Rows count from 0 and stand for both the dataset's record number and the model's row.
    QTest::addColumn<int>("row");
    // The position on screen; the test translates it into the model's column.
    QTest::addColumn<int>("visualColumn");
    QTest::newRow("down") << "Down" << 1 << 0;
    QTest::newRow("down down up") << "Down Down Up" << 1 << 0;
    QTest::newRow("up at the first record") << "Up" << 0 << 0;
    QTest::newRow("ctrl+end") << "Ctrl+End" << 2 << 0;
    QTest::newRow("ctrl+end ctrl+home") << "Ctrl+End Ctrl+Home" << 0 << 0;
    // Three records are less than a page, so PgDown stops at the last one and appends nothing.
    QTest::newRow("page down") << "PgDown" << 2 << 0;
    QTest::newRow("page down page up") << "PgDown PgUp" << 0 << 0;
    QTest::newRow("tab") << "Tab Tab" << 0 << 2;
    QTest::newRow("right right left") << "Right Right Left" << 0 << 1;
    QTest::newRow("left at the first column") << "Left" << 0 << 0;
    QTest::newRow("end") << "End" << 0 << 6;
    QTest::newRow("end home") << "End Home" << 0 << 0;
    QTest::newRow("tab past the row's end wraps") << "End Tab" << 1 << 0;
    QTest::newRow("shift+tab before the row wraps back") << "Down Shift+Tab" << 0 << 6;
    // There is no record before the first, so the record stays and only the column wraps to the
    // last one. Compare the row above, where the same key goes from record 1 to the end of record
    // 0.
    QTest::newRow("shift+tab at the very first cell") << "Shift+Tab" << 0 << 6;
    QTest::newRow("moves keep the column") << "Tab Tab Down Ctrl+End" << 2 << 2;
}

// After the keys, the dataset, the grid's current cell, the selection and the detail dataset are
// checked against each other, since a move has to carry all four along.
void TestDBGrid::movingKeys()
{
    QFETCH(QString, keys);
    QFETCH(int, row);
    QFETCH(int, visualColumn);
    Fixture f(&TDataModule1::DataSourcevbip);
    f.show();
    QCOMPARE(f.model()->columnCount(), 7);
    press(keys);
    QCOMPARE(f.ds()->recNo(), row);
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    // None of these keys may append a record, not even those that end on the last one.
    QCOMPARE(f.ds()->recordCount(), 3);
    const int logical = f.grid->horizontalHeader()->logicalIndex(visualColumn);
    QCOMPARE(f.grid->currentColumn(), logical);
    QCOMPARE(f.grid->currentIndex(), f.model()->index(row, logical));
    QVERIFY(f.grid->selectionModel()->isSelected(f.grid->currentIndex()));
    // The detail datasets follow the graduate the grid moved to.
    QCOMPARE(f.dm->ADOTablerezpr.recordCount(), row == 0 ? 2 : row == 1 ? 1 : 0);
    QVERIFY(f.reporter.errors.isEmpty());
}

// Down, Up and Tab around a new record nobody has typed into: such a record never reaches the
// store, and dropping it leaves the grid as it was before.
void TestDBGrid::downAndUpOnNewRecords()
{
    Fixture f(&TDataModule1::DataSourcevlad);
    f.show();
    using Marks = QList<QPair<int, Indicator>>;
    // Down on the last record appends a new one.
    press("Ctrl+End");
    QCOMPARE(f.ds()->recNo(), 2);
    press("Down");
    QCOMPARE(f.ds()->state(), DatasetState::Insert);
    QCOMPARE(f.model()->rowCount(), 4);
    QCOMPARE(f.marks(), (Marks{{3, Indicator::Insert}}));
    // Down on it at the end does nothing.
    press("Down");
    QCOMPARE(f.ds()->state(), DatasetState::Insert);
    QCOMPARE(f.model()->rowCount(), 4);
    QCOMPARE(f.ds()->recNo(), 3);
    // Up drops it and stays on the last record.
    press("Up");
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    QCOMPARE(f.model()->rowCount(), 3);
    // The new record was row 3, and Up goes to the row above it, which is now the last.
    QCOMPARE(f.marks(), (Marks{{2, Indicator::Browse}}));
    // Tab past the last cell of the last record appends too.
    press("Tab");
    // The language grid has a single column, so one Tab already leaves the row.
    QCOMPARE(f.ds()->state(), DatasetState::Insert);
    QCOMPARE(f.model()->rowCount(), 4);
    // The first Up drops the new record and lands on row 2, the second is an ordinary move to row
    // 1.
    press("Up Up");
    QCOMPARE(f.model()->rowCount(), 3);
    QCOMPARE(f.ds()->recNo(), 1);
    // All four seeded rows and no more, over all graduates: none of the new records was posted.
    QCOMPARE(count(f.store, "SELECT count(*) FROM \"Владениеязыком\""), 4);

    // A graduate without languages: Down on the empty grid starts a row
    // for that graduate.
    f.dm->ADOTablevbip.last();
    // The last graduate in the seed has no rows in the language table.
    QCOMPARE(f.model()->rowCount(), 0);
    press("Down");
    QCOMPARE(f.ds()->state(), DatasetState::Insert);
    QCOMPARE(f.model()->rowCount(), 1);
    // The new row gets its master's key at once, before anything is typed or chosen.
    QCOMPARE(f.ds()->fieldByName("Выпскник")->asInteger(), 3);
    press("Up");
    QCOMPARE(f.model()->rowCount(), 0);
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    QVERIFY(f.reporter.errors.isEmpty());
}

void TestDBGrid::leavingTheGridDropsUntouchedNewRecord()
{
    Fixture f(&TDataModule1::DataSourcevlad);
    f.show();
    press("Ctrl+End Down");
    QCOMPARE(f.model()->rowCount(), 4);
    // Clicking another control drops the untouched new row.
    QTest::mouseClick(f.other, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), f.other);
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    QCOMPARE(f.model()->rowCount(), 3);
    QCOMPARE(f.ds()->recNo(), 2);
    // So does Ctrl+Tab, which leaves the grid (Tab stays in it).
    f.grid->setFocus();
    // The drop left the grid on the last record, so a single Down appends again.
    press("Down");
    QCOMPARE(f.model()->rowCount(), 4);
    press("Ctrl+Tab");
    QCOMPARE(QApplication::focusWidget(), f.other);
    QCOMPARE(f.model()->rowCount(), 3);
    QCOMPARE(f.ds()->state(), DatasetState::Browse);

    // A changed record stays in edit when the focus leaves, with the
    // editor's text written into its field.
    Fixture g(&TDataModule1::DataSourceycholimp);
    g.show();
    g.grid->setCurrentColumn(1);
    type("!");
    QVERIFY(g.grid->cellEditor());
    // The first character typed into a closed cell replaces its value; it is not added to the text
    // that was there.
    QCOMPARE(g.grid->cellEditor()->text(), u"!"_s);
    QTest::mouseClick(g.other, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), g.other);
    QCOMPARE(g.ds()->state(), DatasetState::Edit);
    QCOMPARE(g.ds()->fieldByName("Результат")->asString(), u"!"_s);
    QVERIFY(!g.grid->cellEditor());
    // Leaving the grid wrote the field but did not post the record, so the store still has the old
    // text.
    QCOMPARE(g.store.scalar("SELECT \"Результат\" FROM \"Участиеволимп\"").toString(), u"диплом"_s);
}

// For a new record with others below it, the direction of the key decides where the grid lands
// after the drop: Down on the record below, Up on the one above.
void TestDBGrid::insertInTheMiddleAndDrop()
{
    Fixture f(&TDataModule1::DataSourcerezpr);
    f.show();
    QCOMPARE(f.cell(0, 1), u"5"_s);
    press("Insert");
    QCOMPARE(f.model()->rowCount(), 3);
    QCOMPARE(f.ds()->recNo(), 0);
    QVERIFY(f.cell(0, 1).isEmpty());
    QCOMPARE(f.cell(1, 1), u"5"_s);
    // Down drops it (not at the end): the record that was below is current.
    press("Down");
    QCOMPARE(f.model()->rowCount(), 2);
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    // The record below moved up into the place of the dropped one, so the number stays 0 while the
    // record under it changes.
    QCOMPARE(f.ds()->recNo(), 0);
    QCOMPARE(f.ds()->fieldByName("Прошел")->asInteger(), 5);
    // Insert on the second row, then Up: dropped, on the first row.
    press("Down Insert");
    // The new record stands at 1, in front of the former second one, and Up therefore goes to 0.
    QCOMPARE(f.ds()->recNo(), 1);
    press("Up");
    QCOMPARE(f.model()->rowCount(), 2);
    QCOMPARE(f.ds()->recNo(), 0);
    QCOMPARE(f.ds()->fieldByName("Прошел")->asInteger(), 5);
}

// -------------------------------------------------------------- editing

void TestDBGrid::practiceResultTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("editorText");
    // How many characters the grid turns away, one charRefused signal for each.
    QTest::addColumn<int>("refusedChars");
    // An empty text means the value converts, and selects the branch of checks in the test.
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("stored"); // the value in the store after a move
    QTest::newRow("digit") << "7" << "7" << 0 << "" << 7;
    QTest::newRow("plus sign") << "+4" << "+4" << 0 << "" << 4;
    QTest::newRow("letters refused") << "1ab2" << "12" << 2 << "" << 12;
    QTest::newRow("cyrillic refused") << "3ж" << "3" << 1 << "" << 3;
    // The comma is dropped by itself and the digits around it stay, so 2,5 becomes 25.
    QTest::newRow("decimal separator refused") << "2,5" << "25" << 1 << "" << 25;
    // Characters are judged one at a time and both signs and digits are allowed, so "5-5" gets
    // into the editor and fails only when it is converted. The stored 5 is the seeded value, left
    // as it was.
    QTest::newRow("two numbers") << "5-5" << "5-5" << 0 << "'5-5' is not a valid integer value for field 'Результат'" << 5;
    // Eleven digits are beyond the 32-bit range, which ends at 2147483647; again it is the
    // conversion that fails, not a character.
    QTest::newRow("too large") << "99999999999" << "99999999999" << 0
                               << "'99999999999' is not a valid integer value for field 'Результат'" << 5;
}

void TestDBGrid::practiceResultTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, editorText);
    QFETCH(int, refusedChars);
    QFETCH(QString, error);
    QFETCH(int, stored);
    Fixture f(&TDataModule1::DataSourcerezpr);
    f.show();
    // The column titled Результат shows the field Прошел. The error text names the title, while
    // the checks on the dataset and the store use the field's name.
    f.grid->setCurrentColumn(f.column("Результат"));
    type(typed);
    QVERIFY(f.grid->cellEditor());
    QCOMPARE(f.grid->cellEditor()->text(), editorText);
    QCOMPARE(f.refused, refusedChars);
    QCOMPARE(f.ds()->state(), DatasetState::Edit);
    // With an editor open, Enter closes it after writing its text into the field; a text that does
    // not convert keeps it open.
    press("Return");
    if (error.isEmpty()) {
        QVERIFY(f.reporter.errors.isEmpty());
        QVERIFY(!f.grid->cellEditor());
        QCOMPARE(f.ds()->fieldByName("Прошел")->asInteger(), stored);
        // Enter writes the field only; a move stores the record.
        QCOMPARE(f.ds()->state(), DatasetState::Edit);
        QCOMPARE(count(f.store, "SELECT \"Прошел\" FROM \"Резульатапрактики\" WHERE \"Код\" = 1"), 5);
        // The move posts the edited record, which is what brings the new value into the store.
        press("Down");
        QCOMPARE(f.ds()->state(), DatasetState::Browse);
        QCOMPARE(f.ds()->recNo(), 1);
    } else {
        QCOMPARE(f.reporter.errors, QStringList{error});
        // The editor stays open with the typed text, the record in edit.
        QVERIFY(f.grid->cellEditor());
        QCOMPARE(f.grid->cellEditor()->text(), editorText);
        QCOMPARE(QApplication::focusWidget(), f.grid->cellEditor());
        QCOMPARE(f.ds()->state(), DatasetState::Edit);
        QCOMPARE(f.ds()->fieldByName("Прошел")->asInteger(), 5);
    }
    // Checked for both outcomes: the new value after the move, or the seeded 5 after an error.
    QCOMPARE(count(f.store, "SELECT \"Прошел\" FROM \"Резульатапрактики\" WHERE \"Код\" = 1"), stored);
}

// An editor with unusable text must hold the grid in place however the user tries to get away, and
// each attempt must report the error exactly once.
void TestDBGrid::badResultKeepsEditorEverywhere()
{
    Fixture f(&TDataModule1::DataSourcerezpr);
    f.show();
    // Two minus signs pass the character check, since a sign is allowed, but are not a number.
    const QString message = u"'--' is not a valid integer value for field 'Результат'"_s;
    f.grid->setCurrentColumn(1);
    type("--");
    // Neither a move, nor Tab, nor leaving the grid gets past the bad text.
    const QStringList attempts = {"Down", "Tab", "Shift+Tab", "Ctrl+End", "Insert"};
    // The focus stays in the editor all along, so these keys arrive there and act on the grid from
    // within it.
    for (const QString &keys : attempts) {
        f.reporter.errors.clear();
        press(keys);
        // The list holds what this one attempt reported; a second report of the same error would
        // fail the comparison too.
        QCOMPARE(f.reporter.errors, QStringList{message});
        QCOMPARE(f.ds()->recNo(), 0);
        QCOMPARE(f.grid->currentColumn(), 1);
        QCOMPARE(f.model()->rowCount(), 2);
        QVERIFY(f.grid->cellEditor());
        QCOMPARE(f.grid->cellEditor()->text(), u"--"_s);
    }
    f.reporter.errors.clear();
    // Focus set from code is handled like a click elsewhere: the grid reports the error and takes
    // the focus back into its editor.
    f.other->setFocus();
    QCOMPARE(f.reporter.errors, QStringList{message});
    QVERIFY(f.grid->cellEditor());
    QCOMPARE(QApplication::focusWidget(), f.grid->cellEditor());
    // Moving the master asks the grid for its text too: the move fails.
    f.reporter.errors.clear();
    try {
        // A move made by code meets the error as an exception, unlike the key presses above, where
        // it went to the reporter.
        f.dm->ADOTablevbip.next();
        QFAIL("the graduate moved past a bad practice result");
    } catch (const db::ConvertError &e) {
        QCOMPARE(e.message(), message);
    }
    // The master stayed where it was, so the practice rows on screen still belong to its current
    // graduate.
    QCOMPARE(f.dm->ADOTablevbip.recNo(), 0);
    // Esc puts the value back, a second Esc cancels the edit.
    press("Escape");
    QVERIFY(!f.grid->cellEditor());
    // The typing had put the record into edit, and restoring the cell's text does not take that
    // back.
    QCOMPARE(f.ds()->state(), DatasetState::Edit);
    QCOMPARE(f.cell(0, 1), u"5"_s);
    press("Escape");
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    // With the bad text gone the same key that failed before moves on.
    press("Down");
    QCOMPARE(f.ds()->recNo(), 1);
}

void TestDBGrid::realAndTextCharacters()
{
    Fixture f(&TDataModule1::DataSourcevbip);
    f.show();
    // A real number takes digits, signs, the locale's separator and E.
    f.grid->setCurrentColumn(f.column("Среднийбалл"));
    type("4.,5e1x");
    // The point is refused because the comma is the separator in this locale, and x is no part of
    // a number: two characters out of seven.
    QCOMPARE(f.grid->cellEditor()->text(), u"4,5e1"_s);
    QCOMPARE(f.refused, 2);
    press("Return");
    // 4,5e1 is 4.5 times 10.
    QCOMPARE(f.ds()->fieldByName("Среднийбалл")->asFloat(), 45.0);
    QCOMPARE(f.cell(0, f.column("Среднийбалл")), u"45"_s);
    // A text field takes any character, at most its size.
    f.grid->setCurrentColumn(f.column("Фамилия"));
    type(QString(55, u'ж'));
    // 55 characters are typed and the field's size of 50 cuts the rest off.
    QCOMPARE(f.grid->cellEditor()->text(), QString(50, u'ж'));
    press("Return Down");
    QCOMPARE(f.store.scalar("SELECT \"Фамилия\" FROM \"Выпускник\" WHERE \"Код\" = 1").toString(), QString(50, u'ж'));
    // Enter on the average left the record in edit, and changing the column did not post it, so
    // one post stored both the average and the surname.
    QCOMPARE(f.store.scalar("SELECT \"Среднийбалл\" FROM \"Выпускник\" WHERE \"Код\" = 1").toDouble(), 45.0);
    // Backspace opens the editor and is passed on: the text is emptied.
    press("Up");
    QCOMPARE(f.ds()->recNo(), 0);
    press("Backspace");
    QVERIFY(f.grid->cellEditor());
    // The whole text goes, not just its last letter.
    QCOMPARE(f.grid->cellEditor()->text(), QString());
    QCOMPARE(f.ds()->state(), DatasetState::Edit);
}

void TestDBGrid::escapeRestoresThenCancels()
{
    Fixture f(&TDataModule1::DataSourceycholimp);
    f.show();
    // Tab first: the result is in the second column, and the first is a lookup.
    press("Tab F2");
    QVERIFY(f.grid->cellEditor());
    QCOMPARE(f.grid->cellEditor()->text(), u"диплом"_s);
    QCOMPARE(f.ds()->state(), DatasetState::Browse); // opening changes nothing
    // With the editor open, End moves the text cursor instead of the column. The typed text is
    // then added at the end; without this key it would replace the old one.
    press("End");
    type(" II");
    QCOMPARE(f.grid->cellEditor()->text(), u"диплом II"_s);
    QCOMPARE(f.ds()->state(), DatasetState::Edit);
    press("Escape");
    QVERIFY(!f.grid->cellEditor());
    QCOMPARE(f.cell(0, 1), u"диплом"_s);
    QCOMPARE(f.ds()->state(), DatasetState::Edit);
    press("Escape");
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    // Enter writes, and Esc then cancels the whole record's change.
    press("Return");
    // Enter has two meanings: it opens the editor of a closed cell and writes the text of an open
    // one.
    QVERIFY(f.grid->cellEditor());
    type("x");
    press("Return");
    QCOMPARE(f.cell(0, 1), u"x"_s);
    // One Escape is enough here, as Enter had already closed the editor.
    press("Escape");
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    QCOMPARE(f.cell(0, 1), u"диплом"_s);
}

void TestDBGrid::typingIntoEmptyGridStartsRecord()
{
    Fixture f(&TDataModule1::DataSourceycholimp);
    f.dm->ADOTablevbip.last(); // Сидоров has no olympiads
    f.show();
    QCOMPARE(f.model()->rowCount(), 0);
    // The current column can be set while there is no record, and the first character then goes
    // into a new record in that column.
    f.grid->setCurrentColumn(1);
    type("лауреат");
    QCOMPARE(f.ds()->state(), DatasetState::Insert);
    QCOMPARE(f.model()->rowCount(), 1);
    QVERIFY(f.grid->cellEditor());
    QCOMPARE(f.grid->cellEditor()->text(), u"лауреат"_s);
    press("Return");
    QCOMPARE(f.cell(0, 1), u"лауреат"_s);
    // Changed: leaving the grid keeps it; the next graduate move stores it.
    f.other->setFocus();
    QCOMPARE(f.ds()->state(), DatasetState::Insert);
    // Moving the master posts the changed detail record first, under the graduate it was started
    // for, which is key 3.
    f.dm->ADOTablevbip.first();
    QCOMPARE(count(f.store, "SELECT count(*) FROM \"Участиеволимп\" WHERE \"Выпускник\" = 3 AND \"Результат\" = 'лауреат'"), 1);
    // A lookup cell cannot be typed into.
    f.grid->setFocus();
    f.grid->setCurrentColumn(0);
    // The counter runs from the start of the fixture, so the check compares with its value just
    // before the key.
    const int before = f.refused;
    type("a");
    QCOMPARE(f.refused, before + 1);
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    // The master is on graduate 1 now, and the first row is that graduate's olympiad, cut to 15
    // characters.
    QCOMPARE(f.cell(0, 0), kOlympiad20.left(15));
}

// --------------------------------------------------------------- lookup

void TestDBGrid::lookupCellChoosesLanguage()
{
    Fixture f(&TDataModule1::DataSourcevlad);
    f.show();
    QCOMPARE(f.model()->rowCount(), 3);
    press("Ctrl+End Down");
    QCOMPARE(f.ds()->state(), DatasetState::Insert);
    press("Alt+Down");
    // The grid opens the same popup each time, so this pointer is used for the later openings as
    // well.
    LookupPopup *popup = f.grid->lookupPopup();
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->lineCount(), 3);
    QCOMPARE(popup->lineText(2), u"Французский"_s);
    QVERIFY(f.grid->dropDownButton());
    popup->setHighlightedLine(2);
    // The key goes straight to the popup's list instead of through press(), which would send it to
    // whatever has the focus.
    QTest::keyClick(popup->findChild<QListWidget *>(), Qt::Key_Return);
    QVERIFY(!popup->isVisible());
    QCOMPARE(f.cell(3, 0), u"Французский"_s);
    QCOMPARE(f.grid->cellEditor()->text(), u"Французский"_s);
    // Choosing a name sets the key field behind the lookup; the text in the cell follows from it.
    QCOMPARE(f.ds()->fieldByName("Язык")->asInteger(), 3);
    QCOMPARE(f.ds()->fieldByName("Выпскник")->asInteger(), 1);
    QCOMPARE(f.dm->ADOTableezbik.fieldByName("Наименование")->asString(), u"Французский"_s);
    // The choice changes the new record but does not post it.
    QCOMPARE(f.marks(), (QList<QPair<int, Indicator>>{{3, Indicator::Insert}}));

    // The graduate moves away and back: the row was stored for graduate 1.
    f.dm->ADOTablevbip.next();
    // Graduate 2 has a single language; the move to that graduate has posted the pending row on
    // the way.
    QCOMPARE(f.model()->rowCount(), 1);
    QCOMPARE(count(f.store, "SELECT count(*) FROM \"Владениеязыком\" WHERE \"Выпскник\" = 1 AND \"Язык\" = 3"), 1);
    f.dm->ADOTablevbip.prior();
    // The row is searched by its name, so the test does not rely on where a reloaded row appears.
    QStringList names;
    for (int r = 0; r < f.model()->rowCount(); ++r)
        names << f.cell(r, 0);
    QVERIFY2(names.contains(u"Французский"_s), qPrintable(names.join(',')));
    QCOMPARE(f.model()->rowCount(), 4);

    // The button opens the list with the current name highlighted; Esc
    // closes it without a change.
    f.grid->setFocus();
    const int row = names.indexOf(u"Французский"_s);
    f.ds()->setRecNo(row);
    press("F2");
    QVERIFY(f.grid->dropDownButton());
    // Puts the language dataset on another record first, so that the highlight below can only come
    // from the cell's own value.
    f.dm->ADOTableezbik.first();
    QTest::mouseClick(f.grid->dropDownButton(), Qt::LeftButton);
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->highlightedLine(), 2);
    QCOMPARE(f.dm->ADOTableezbik.recNo(), 2); // the highlighted language
    QTest::keyClick(popup->findChild<QListWidget *>(), Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    // Alt+Up takes the highlighted line.
    press("Alt+Up");
    QVERIFY(popup->isVisible());
    popup->setHighlightedLine(1);
    // In the open list Alt+Up accepts the line, whereas in the grid just before it opened the
    // list.
    QTest::keyClick(popup->findChild<QListWidget *>(), Qt::Key_Up, Qt::AltModifier);
    QVERIFY(!popup->isVisible());
    QCOMPARE(f.cell(row, 0), u"Немецкий"_s);
    // This row is already stored, so the choice puts it into edit; for the new row above the state
    // remained Insert.
    QCOMPARE(f.ds()->state(), DatasetState::Edit);
    QCOMPARE(QApplication::focusWidget(), f.grid->cellEditor());
    QVERIFY(f.reporter.errors.isEmpty());
}

// The lookup cell shows a name but changes the key field Место, so it is the key's read-only flag
// that decides about the button and the list.
void TestDBGrid::lookupButtonOnlyWhenKeyWritable()
{
    Fixture f(&TDataModule1::DataSourcerezpr);
    f.show();
    f.ds()->fieldByName("Место")->setReadOnly(true);
    press("F2");
    QVERIFY(f.grid->cellEditor());
    QVERIFY(!f.grid->dropDownButton());
    // The keyboard must not open the list either when there is no button.
    press("Alt+Down");
    QVERIFY(!f.grid->lookupPopup()->isVisible());
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    press("Escape");
    // The flag changes while the editor is closed, and F2 opens a new one that has the button.
    f.ds()->fieldByName("Место")->setReadOnly(false);
    press("F2");
    QVERIFY(f.grid->dropDownButton());
    press("Alt+Down");
    QVERIFY(f.grid->lookupPopup()->isVisible());
    // The second practice place of the seed: the list offers the places of the lookup table, not
    // the rows of the grid.
    QCOMPARE(f.grid->lookupPopup()->lineText(1), u"Завод"_s);
}

void TestDBGrid::readOnlyCells()
{
    // The average of a specialty is a read-only result: its editor opens
    // read only and typing changes nothing.
    Fixture f(&TDataModule1::DataSource4);
    f.show();
    QCOMPARE(f.model()->rowCount(), 1);
    // (4.5 + 5 + 3.75) / 3 shown with 15 significant digits, which is 4,41666666666667 in the
    // Russian locale.
    QCOMPARE(f.cell(0, 0), QLocale().toString((4.5 + 5 + 3.75) / 3, 'g', 15));
    press("F2");
    QVERIFY(f.grid->cellEditor());
    QVERIFY(f.grid->cellEditor()->isReadOnly());
    // Remembered from the editor rather than from the cell, as the editor's text is what the keys
    // below would change.
    const QString before = f.grid->cellEditor()->text();
    type("ab");
    press("Backspace Delete");
    QCOMPARE(f.grid->cellEditor()->text(), before);
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    press("Escape");
    QVERIFY(!f.grid->cellEditor());
    // Down on the last record appends nothing, Insert inserts nothing.
    press("Down Insert");
    // A dataset that cannot be written ignores these keys quietly: the state stays Browse and, as
    // the last check says, no error is reported.
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    QCOMPARE(f.model()->rowCount(), 1);
    QVERIFY(f.reporter.errors.isEmpty());
}

void TestDBGrid::postTakesEditorText()
{
    // A post from elsewhere (the navigator) takes the open editor's text;
    // the editor stays open on the stored value.
    Fixture f(&TDataModule1::DataSourceycholimp);
    f.show();
    f.grid->setCurrentColumn(1);
    type("призёр");
    // Called on the dataset itself, without a word to the grid: it is the post that has to fetch
    // the text still standing in the editor.
    f.ds()->post();
    QCOMPARE(f.store.scalar("SELECT \"Результат\" FROM \"Участиеволимп\"").toString(), u"призёр"_s);
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    QVERIFY(f.grid->cellEditor());
    // The editor now counts as unchanged, because its text and the stored value agree.
    QVERIFY(!f.grid->isEditorModified());
    QCOMPARE(f.grid->cellEditor()->text(), u"призёр"_s);
    // Esc now has nothing to restore and no edit to cancel.
    press("Escape");
    QVERIFY(!f.grid->cellEditor());
    QCOMPARE(f.cell(0, 1), u"призёр"_s);
}

void TestDBGrid::editorChangesBesidesKeysStartTheEdit_data()
{
    // Names the way the text is changed: the title of an entry in the editor's menu, "drop", or
    // empty for an input method.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("stored");
    QTest::newRow("menu: paste") << u"&Paste"_s << u"призёр"_s;
    // The text is selected as a whole beforehand, so cutting or deleting leaves an empty result.
    QTest::newRow("menu: cut") << u"Cu&t"_s << QString();
    QTest::newRow("menu: delete") << u"Delete"_s << QString();
    QTest::newRow("input method") << QString() << u"призёр"_s;
    QTest::newRow("drop") << u"drop"_s << u"призёр"_s; // put before the text
}

void TestDBGrid::editorChangesBesidesKeysStartTheEdit()
{
    // The text of an open cell editor changed otherwise than by a key (its
    // own menu, an input method, text dropped in) puts the record into edit
    // as a key does: the text is the record's change, stored by the next
    // post, and what others change meanwhile waits for it.
    QFETCH(QString, how);
    QFETCH(QString, stored);
    Fixture f(&TDataModule1::DataSourceycholimp);
    f.show();
    press("Tab F2");
    QLineEdit *editor = f.grid->cellEditor();
    QVERIFY(editor);
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
    // Paste and the input method replace the selection, cut and delete remove it; without it they
    // would work at the cursor or do nothing.
    editor->selectAll();
    if (how == u"drop"_s) {
        // Dragged text enters the editor and is dropped at its start.
        stored += editor->text();
        QMimeData text;
        text.setText(u"призёр"_s);
        // One pixel from the left edge, so that the text is dropped in front of the first letter
        // and "призёр" comes before the old value.
        const QPointF start(1, editor->height() / 2);
        // As in a real drag, the editor is offered the data first and has to accept it before the
        // drop is sent.
        QDragEnterEvent enter(start.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(start, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor, &drop);
    } else if (how.isEmpty()) {
        QInputMethodEvent commit;
        // Text committed by an input method comes without a key event, so code that watches key
        // presses alone would miss it.
        commit.setCommitString(u"призёр"_s);
        QApplication::sendEvent(editor, &commit);
    } else {
        // A line edit enables the paste entry of its menu only if the clipboard holds text, so
        // this comes before the menu is opened.
        QApplication::clipboard()->setText(u"призёр"_s);
        QVERIFY(chooseFromMenu(editor, how.toLatin1().constData()));
    }
    QVERIFY(f.grid->cellEditor());
    QCOMPARE(f.grid->cellEditor()->text(), stored);
    QCOMPARE(f.ds()->state(), DatasetState::Edit);
    // Enter goes to the widget with the focus, which after a menu or a drop need not be the
    // editor. The way through the grid also checks that giving it the focus leaves the editor
    // open.
    f.grid->setFocus();
    f.grid->cellEditor()->setFocus();
    press("Return");
    QVERIFY2(f.reporter.errors.isEmpty(), qPrintable(f.reporter.errors.join(u'\n')));
    QCOMPARE(f.cell(0, 1), stored);
    f.ds()->post();
    // An empty result compares equal whether the store holds NULL or an empty text.
    QCOMPARE(f.store.scalar("SELECT \"Результат\" FROM \"Участиеволимп\"").toString(), stored);
}

void TestDBGrid::nextGraduateStoresDetailRow()
{
    Fixture f(&TDataModule1::DataSourcerezpr);
    f.show();
    f.grid->setCurrentColumn(1);
    press("Down");
    type("3"); // the editor stays open, nothing written yet
    QCOMPARE(f.ds()->state(), DatasetState::Edit);
    // The field still has the seeded value, so the 3 found in the store below must have come from
    // the open editor.
    QCOMPARE(f.ds()->fieldByName("Прошел")->asInteger(), 4);
    // What the graduate navigator does.
    f.dm->ADOTablevbip.next();
    // Key 2 is the second practice row of graduate 1, the one that was being edited when the
    // master moved.
    QCOMPARE(count(f.store, "SELECT \"Прошел\" FROM \"Резульатапрактики\" WHERE \"Код\" = 2"), 3);
    QVERIFY(!f.grid->cellEditor());
    // Both graduates now have a 3 in their rows; the single row shows that the grid has really
    // changed to graduate 2.
    QCOMPARE(f.model()->rowCount(), 1);
    QCOMPARE(f.cell(0, 1), u"3"_s); // graduate 2's own row
    f.dm->ADOTablevbip.prior();
    // Back on graduate 1, the second row shows the value read again from the store.
    QCOMPARE(f.cell(1, 1), u"3"_s);
    QCOMPARE(f.ds()->state(), DatasetState::Browse);
}

// ------------------------------------------------------------- deleting

void TestDBGrid::ctrlDelete_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("rowsLeft");
    QTest::newRow("cancel keeps the row") << false << 2;
    QTest::newRow("ok deletes it") << true << 1;
}

void TestDBGrid::ctrlDelete()
{
    QFETCH(bool, answer);
    QFETCH(int, rowsLeft);
    Fixture f(&TDataModule1::DataSourcerezpr);
    f.show();
    // The answer is set before the key is pressed, as the question is asked and answered while the
    // key is handled.
    f.reporter.answer = answer;
    press("Down Ctrl+Delete");
    QCOMPARE(f.reporter.confirmations, QStringList{"Confirm|Delete record?"});
    QCOMPARE(f.model()->rowCount(), rowsLeft);
    QCOMPARE(count(f.store, "SELECT count(*) FROM \"Резульатапрактики\" WHERE \"Выпускник\" = 1"), rowsLeft);
    // Exactly one row is marked after either answer. When the last row is deleted, the mark and
    // the current record fall back to the row before it.
    QCOMPARE(f.marks().size(), 1);
    QCOMPARE(f.ds()->recNo(), f.model()->currentRow());
    if (answer)
        QCOMPARE(f.cell(0, 1), u"5"_s);

    // On an empty dataset nothing is asked.
    f.reporter.confirmations.clear();
    // The answer from before still applies, so if the question were asked here it would be
    // recorded.
    f.dm->ADOTablevbip.last();
    QCOMPARE(f.model()->rowCount(), 0);
    press("Ctrl+Delete");
    QVERIFY(f.reporter.confirmations.isEmpty());
    QVERIFY(f.reporter.errors.isEmpty());
}

// ---------------------------------------------------------------- mouse

void TestDBGrid::mouseMovesAndOpensEditor()
{
    Fixture f(&TDataModule1::DataSourcevbip);
    f.show();
    // visualRect() gives viewport coordinates, so the clicks go to the viewport and not to the
    // grid. The position is worked out for each click, since rows shift when a record is inserted
    // or dropped.
    const auto centre = [&](int row, int column) { return f.grid->visualRect(f.model()->index(row, column)).center(); };
    const int name = f.column("Имя");
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, centre(2, name));
    QCOMPARE(f.ds()->recNo(), 2);
    QCOMPARE(f.grid->currentColumn(), name);
    // The first click on another cell only makes it current.
    QVERIFY(!f.grid->cellEditor());
    // A click on the current cell opens its editor.
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, centre(2, name));
    QVERIFY(f.grid->cellEditor());
    QCOMPARE(f.grid->cellEditor()->text(), u"Сидор"_s);
    // A click elsewhere closes it and moves.
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, centre(0, 0));
    QVERIFY(!f.grid->cellEditor());
    QCOMPARE(f.ds()->recNo(), 0);
    QCOMPARE(f.grid->currentColumn(), 0);
    // With an untouched new record in the middle, a click below it lands
    // on the record clicked, though the new record goes away first.
    press("Down Insert");
    QCOMPARE(f.model()->rowCount(), 4);
    QCOMPARE(f.ds()->recNo(), 1);
    QCOMPARE(f.cell(2, 1), u"Петров"_s);
    // The click hits row 2. Dropping the new record at row 1 moves the record that was hit up to
    // row 1, so going by the row number alone would end on the record after it.
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, centre(2, 1));
    QCOMPARE(f.model()->rowCount(), 3);
    QCOMPARE(f.ds()->fieldByName("Фамилия")->asString(), u"Петров"_s);
    QCOMPARE(f.grid->currentIndex(), f.model()->index(1, 1));
}

void TestDBGrid::columnsMoveAndResizeByDragging()
{
    Fixture f(&TDataModule1::DataSourcerezpr);
    f.show();
    QHeaderView *titles = f.grid->horizontalHeader();
    QVERIFY(titles->sectionsMovable());
    QCOMPARE(titles->sectionResizeMode(0), QHeaderView::Interactive);
    // Drag the border of the first column 30 pixels to the right.
    const int w0 = titles->sectionSize(0);
    // The last pixel of the section, where the header takes a press as a resize and not as a move.
    const int border = titles->sectionViewportPosition(0) + w0 - 1;
    const int y = titles->height() / 2;
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, QPoint(border, y));
    QTest::mouseMove(titles->viewport(), QPoint(border + 30, y));
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, QPoint(border + 30, y));
    QCOMPARE(titles->sectionSize(0), w0 + 30);
    // Drag the second title in front of the first.
    const QPoint from(titles->sectionViewportPosition(1) + titles->sectionSize(1) / 2, y);
    const QPoint to(titles->sectionViewportPosition(0) + 5, y);
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, from);
    // A first step of 20 pixels goes past the distance from which Qt treats a press as a drag; the
    // next step carries the title to its target.
    QTest::mouseMove(titles->viewport(), from - QPoint(20, 0));
    QTest::mouseMove(titles->viewport(), to);
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, to);
    // Position 0 on screen now holds the model's column 1; the model's own numbering is unchanged.
    QCOMPARE(titles->logicalIndex(0), 1);
    // Tab follows the order on screen: Результат, then Организация.
    f.grid->setFocus();
    f.grid->setCurrentColumn(1);
    press("Tab");
    QCOMPARE(f.grid->currentColumn(), 0);
    QCOMPARE(f.ds()->recNo(), 0);
    // Organisation is now the last column on screen, so Tab goes on to the next record, in its
    // first column on screen.
    press("Tab");
    QCOMPARE(f.grid->currentColumn(), 1);
    QCOMPARE(f.ds()->recNo(), 1);
}

// ------------------------------------------------------------ big data

void TestDBGrid::hundredThousandRows()
{
    // Declared before the fixture, so that the fixture is destroyed and done with the database
    // before the directory is removed.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"BD.sqlite"_s);
    store::createGenerated(path, 100000, 0);
    Fixture f(path, &TDataModule1::DataSourcevbip);
    f.show();
    QVERIFY2(f.reporter.errors.isEmpty(), qPrintable(f.reporter.errors.join('\n')));
    QCOMPARE(f.model()->rowCount(), 100000);
    QCOMPARE(f.ds()->recordCount(), 100000);
    // No widgets per row: the viewport holds nothing but an open editor.
    QVERIFY(f.grid->viewport()->findChildren<QWidget *>().size() <= 2);

    // Attached after the grid is shown, so the signals of opening and filling it are not counted.
    QSignalSpy reset(f.model(), &QAbstractItemModel::modelReset);
    QSignalSpy layout(f.model(), &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(f.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(f.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(f.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy header(f.model(), &QAbstractItemModel::headerDataChanged);

    press("Down");
    QCOMPARE(f.ds()->recNo(), 1);
    QCOMPARE(rowsOf(header, 1, 2), (QList<int>{0, 1}));
    for (const auto &args : header)
        QCOMPARE(args.at(0).value<Qt::Orientation>(), Qt::Vertical);
    // Announcing changed cells is optional, but if it happens it must stay within the same two
    // rows.
    QVERIFY(changed.isEmpty() || rowsOf(changed, 0, 1) == (QList<int>{0, 1}));

    header.clear();
    changed.clear();
    press("Ctrl+End");
    QCOMPARE(f.ds()->recNo(), 99999);
    // Two single rows, not the range between them: a signal from 1 to 99999 would be expanded by
    // rowsOf() and fail here.
    QCOMPARE(rowsOf(header, 1, 2), (QList<int>{1, 99999}));
    QVERIFY(changed.isEmpty() || rowsOf(changed, 0, 1) == (QList<int>{1, 99999}));
    QVERIFY(f.grid->visualRect(f.grid->currentIndex()).intersects(f.grid->viewport()->rect()));

    header.clear();
    press("PgUp Up Ctrl+Home");
    QCOMPARE(f.ds()->recNo(), 0);
    // Three moves with at most two rows each make six at the most, however far apart the rows are.
    QVERIFY(rowsOf(header, 1, 2).size() <= 6);

    // Counted over all moves since the spies were attached.
    QCOMPARE(reset.size(), 0);
    QCOMPARE(layout.size(), 0);
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(removed.size(), 0);
    QVERIFY(f.grid->viewport()->findChildren<QWidget *>().size() <= 2);

    // Appending at the end inserts one row, dropping it removes one.
    press("Ctrl+End Down");
    QCOMPARE(inserted.size(), 1);
    // Argument 0 of the signal is the parent and argument 1 the first row, here the one after the
    // last index 99999.
    QCOMPARE(inserted.at(0).at(1).toInt(), 100000);
    press("Up");
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 100000);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(f.model()->rowCount(), 100000);
}

// Builds a main() with a QApplication, which the widgets need. The moc output is included below
// because the test class is declared in a source file and not in a header.
QTEST_MAIN(TestDBGrid)
#include "test_db_grid.moc"
