// The navigator and the data-aware edit, lookup combo box and check box,
// driven by real key presses and clicks on a store of their own.
#include "controls/db_check_box.h"
#include "controls/db_edit.h"
#include "controls/db_lookup_combo.h"
#include "controls/db_navigator.h"
#include "controls/lookup_popup.h"
#include "data/datamodule.h"
#include "key_input.h"
#include "kit/placement.h"
#include "recording_reporter.h"
#include "store_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractScrollArea>
#include <QDialog>
#include <QScreen>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using db::DatasetState;

namespace {

// Runs the controls against a store of their own in each test. A test hands over its rows as SQL,
// binds controls to the data module's sources, sends keys or clicks, and then compares three
// places that can differ: the control, the dataset's buffer and the store read directly with SQL.
// Members are destroyed in reverse order, so the window goes before the data module, and the
// reporter outlives the module that writes to it.
struct Fixture {
    TempStore store;
    RecordingReporter reporter;
    ReporterScope scope{&reporter};
    std::unique_ptr<TDataModule1> dm;
    QDialog window;

    explicit Fixture(const QStringList &setup = {})
    {
        // Rows go in before the data module is built, because its datasets read the store while it
        // is constructed. A row added later stays unseen until the dataset is refreshed, as
        // lookupListFontAndEmptyList does.
        for (const QString &sql : setup)
            store.exec(sql);
        dm = std::make_unique<TDataModule1>([this](const QString &m) { reporter.errors << m; }, store.path);
        window.resize(400, 300);
    }
    // Needed by tests that type or check focus: setFocus() gives a widget the keyboard focus only
    // once its window is active, so the window is awaited and activated here first.
    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
    }
};

// Packs the buttons' state into one string, a character per button in enum order. The masks below
// read: first, prior, next, last, insert, delete, edit, then the two for a pending record, then
// refresh. For example "0011111001" is a dataset at its first record with nothing pending.
QString enabledMask(DBNavigator &nav)
{
    QString s;
    for (int i = 0; i < DBNavigator::ButtonCount; ++i)
        s += nav.button(DBNavigator::Button(i))->isEnabled() ? u'1' : u'0';
    return s;
}

// On a new store these get the keys 1 to 4 in this order, and tests use the numbers directly: 2 is
// Пермь, 4 is Омск. The lowercase "пенза" is there so that searches must ignore case to find it.
const QStringList kCities = {
    "INSERT INTO \"Город\" (\"Наименование\") VALUES ('Москва'), ('Пермь'), ('пенза'), ('Омск')",
};

} // namespace

// Qt Test runs each private slot as a test; one whose name ends in _data supplies rows to the test
// of the same name. The slots are found through the generated moc file included at the end.
class TestControls : public QObject {
    Q_OBJECT
private slots:
    void navigatorLayoutAndHints()
    {
        DBNavigator nav;
        nav.resize(240, 25);
        for (int i = 0; i < DBNavigator::ButtonCount; ++i) {
            QAbstractButton *b = nav.button(DBNavigator::Button(i));
            // The width of 240 shared by ten buttons gives 24 each, so button 3 starts at x = 72.
            // Each takes the full height of 25.
            QCOMPARE(b->geometry(), QRect(24 * i, 0, 24, 25));
            QCOMPARE(b->toolTip(), DBNavigator::hints()[size_t(i)]);
            // Neither the buttons nor the bar may take the focus: a click must leave it in the
            // edit being typed in, whose text is then picked up by the move or post.
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        }
        QCOMPARE(nav.focusPolicy(), Qt::NoFocus);
        QCOMPARE(DBNavigator::hints()[0], u"Первая запись"_s);
        QCOMPARE(DBNavigator::hints()[9], u"Обновить"_s);
        QVERIFY(nav.button(DBNavigator::Prior)->autoRepeat());
        QVERIFY(nav.button(DBNavigator::Next)->autoRepeat());
        QVERIFY(!nav.button(DBNavigator::First)->autoRepeat());
        // Unbound: everything disabled.
        QCOMPARE(enabledMask(nav), u"0000000000"_s);
    }

    void navigatorEnabling()
    {
        Fixture f;
        DBNavigator nav(&f.window);
        nav.setDataSource(&f.dm->DataSourcegor);
        auto &gor = f.dm->ADOTablegor;
        // An empty table: only insert, edit and refresh.
        QCOMPARE(enabledMask(nav), u"0000101001"_s);
        // Edit on the empty table starts a new record.
        QTest::mouseClick(nav.button(DBNavigator::Edit), Qt::LeftButton);
        // The click went to Edit, yet the state is Insert, since there is no record to edit. In
        // the mask edit is now off, while delete and the two buttons for a pending record come on.
        QCOMPARE(gor.state(), DatasetState::Insert);
        QCOMPARE(enabledMask(nav), u"0000110111"_s);
        gor.fieldByName("Наименование")->setValue("Москва");
        QTest::mouseClick(nav.button(DBNavigator::Post), Qt::LeftButton);
        gor.append();
        gor.fieldByName("Наименование")->setValue("Пермь");
        gor.post();
        gor.first();
        // At the first record.
        QCOMPARE(enabledMask(nav), u"0011111001"_s);
        // This reaches the second of two records, but next and last stay enabled. The end flag is
        // set by a move that finds nothing further or by a jump to the last record, not by
        // arriving there with next.
        QTest::mouseClick(nav.button(DBNavigator::Next), Qt::LeftButton);
        QCOMPARE(enabledMask(nav), u"1111111001"_s);
        // Prior onto the first record leaves first and prior enabled...
        QTest::mouseClick(nav.button(DBNavigator::Prior), Qt::LeftButton);
        // The record number is 0 both here and after the next click, while the masks differ. The
        // buttons therefore follow the dataset's begin and end flags, not its position.
        QCOMPARE(gor.recNo(), 0);
        QCOMPARE(enabledMask(nav), u"1111111001"_s);
        // ... one more prior moves nowhere and disables them.
        QTest::mouseClick(nav.button(DBNavigator::Prior), Qt::LeftButton);
        QCOMPARE(gor.recNo(), 0);
        QCOMPARE(enabledMask(nav), u"0011111001"_s);
        // Jumping to the last record sets the end flag at once, so next and last go off without a
        // further click.
        QTest::mouseClick(nav.button(DBNavigator::Last), Qt::LeftButton);
        QCOMPARE(enabledMask(nav), u"1100111001"_s);
        // Closed: nothing.
        gor.close();
        QCOMPARE(enabledMask(nav), u"0000000000"_s);
    }

    void navigatorDeleteAsksFirst()
    {
        Fixture f(kCities);
        DBNavigator nav(&f.window);
        nav.setDataSource(&f.dm->DataSourcegor);
        auto &gor = f.dm->ADOTablegor;
        // The reply is set before the click because the question is asked and answered while the
        // click is being handled. With "no", all four cities must remain.
        f.reporter.answer = false;
        QTest::mouseClick(nav.button(DBNavigator::Delete), Qt::LeftButton);
        QCOMPARE(f.reporter.confirmations, QStringList{"Confirm|Delete record?"});
        QCOMPARE(gor.recordCount(), 4);
        f.reporter.answer = true;
        QTest::mouseClick(nav.button(DBNavigator::Delete), Qt::LeftButton);
        // The dataset and the store are counted separately: a row dropped from the buffer alone
        // would pass the first check and fail the second.
        QCOMPARE(gor.recordCount(), 3);
        QCOMPARE(f.store.scalar("SELECT count(*) FROM \"Город\"").toInt(), 3);
        // On a new record, OK only discards it.
        QTest::mouseClick(nav.button(DBNavigator::Insert), Qt::LeftButton);
        // The reply is still "yes" from above. The new record was never stored, so the store must
        // keep its three rows.
        QTest::mouseClick(nav.button(DBNavigator::Delete), Qt::LeftButton);
        QCOMPARE(gor.state(), DatasetState::Browse);
        QCOMPARE(f.store.scalar("SELECT count(*) FROM \"Город\"").toInt(), 3);
    }

    void editTypingPostsOnNextAndDropsUnchangedNew()
    {
        Fixture f(kCities);
        DBEdit edit(&f.window);
        edit.setDataSource(&f.dm->DataSourcegor);
        edit.setDataField("Наименование");
        DBNavigator nav(&f.window);
        nav.move(0, 40);
        nav.setDataSource(&f.dm->DataSourcegor);
        f.show();
        edit.setFocus();
        QCOMPARE(edit.text(), u"Москва"_s);
        QVERIFY(edit.isReadOnly()); // browse mode
        // The caret is put behind the last letter so that "рь" is appended and gives "Москварь".
        // The first typed key also takes the dataset from Browse to Edit, which lifts the
        // read-only state seen above.
        QTest::keyClick(&edit, Qt::Key_End);
        typeText(&edit, "рь");
        QCOMPARE(f.dm->ADOTablegor.state(), DatasetState::Edit);
        QCOMPARE(edit.text(), u"Москварь"_s);
        // Next stores the typed text, taken from the edit that still has the focus.
        QTest::mouseClick(nav.button(DBNavigator::Next), Qt::LeftButton);
        QCOMPARE(f.store.scalar("SELECT \"Наименование\" FROM \"Город\" WHERE \"Код\" = 1").toString(),
                 u"Москварь"_s);
        QCOMPARE(edit.text(), u"Пермь"_s);
        // Next from a new record that was never changed drops it.
        QTest::mouseClick(nav.button(DBNavigator::Insert), Qt::LeftButton);
        QCOMPARE(edit.text(), QString());
        QTest::mouseClick(nav.button(DBNavigator::Next), Qt::LeftButton);
        // Three cities would mean a stored one was lost and five that the blank record was saved.
        // The dataset must agree with the store.
        QCOMPARE(f.store.scalar("SELECT count(*) FROM \"Город\"").toInt(), 4);
        QCOMPARE(f.dm->ADOTablegor.recordCount(), 4);
        // Esc puts the stored value back and selects it.
        typeText(&edit, "x");
        QTest::keyClick(&edit, Qt::Key_Escape);
        // Compared with the field and not with a fixed name, so the check holds whichever record
        // the move from the dropped one ended on.
        QCOMPARE(edit.text(), f.dm->ADOTablegor.fieldByName("Наименование")->asString());
        QCOMPARE(edit.selectedText(), edit.text());
        QVERIFY(f.reporter.errors.isEmpty());
    }

    void editOnEmptyTableInsertsAndLimitsLength()
    {
        Fixture f;
        DBEdit edit(&f.window);
        edit.setDataSource(&f.dm->DataSourcevbip);
        edit.setDataField("Фамилия");
        f.show();
        edit.setFocus();
        // The limit comes from the size of the bound field; the test sets none itself.
        QCOMPARE(edit.maxLength(), 50);
        typeText(&edit, "П");
        QCOMPARE(f.dm->ADOTablevbip.state(), DatasetState::Insert);
        // One letter is already in, so only 49 of these 60 fit and the text stops at 50.
        typeText(&edit, QString(60, QChar(u'а')));
        QCOMPARE(edit.text().size(), 50);
    }

    void integerCodeRefusesLettersAndReportsBadText()
    {
        Fixture f({"INSERT INTO \"Специальность\" VALUES (230103, 'Программирование')"});
        DBEdit code(&f.window);
        code.setDataSource(&f.dm->DataSourcespec);
        code.setDataField("Код");
        DBEdit name(&f.window);
        name.move(0, 30);
        name.setDataSource(&f.dm->DataSourcespec);
        name.setDataField("Наименование");
        f.show();
        code.setFocus();
        QTest::keyClick(&code, Qt::Key_End);
        typeText(&code, "абв");
        // Letters are turned away key by key, before the dataset is put into edit, which is why
        // the state must still be Browse.
        QCOMPARE(code.text(), u"230103"_s); // refused with a beep
        QCOMPARE(f.dm->ADOTablespec.state(), DatasetState::Browse);
        // A minus sign can belong to an integer, so this key is accepted even behind the digits.
        // The text as a whole is judged later, when the edit loses the focus.
        typeText(&code, "-");
        QCOMPARE(code.text(), u"230103-"_s);
        // Leaving with a text that is no integer: the message, focus back.
        name.setFocus();
        QApplication::processEvents();
        QCOMPARE(f.reporter.errors, QStringList{"'230103-' is not a valid integer value for field 'Код'"});
        // The focus may come back through the event loop, so it is polled for. The bad text and
        // the Edit state must both survive, leaving the user something to correct.
        QTRY_VERIFY(code.hasFocus());
        QCOMPARE(code.text(), u"230103-"_s);
        QCOMPARE(f.dm->ADOTablespec.state(), DatasetState::Edit);
    }

    void lookupComboSearchAndSideEffect()
    {
        // The first place points at city 2 and the second has no city, so moving between them
        // switches the box between a lookup and a blank.
        Fixture f(QStringList(kCities) << "INSERT INTO \"Местопрактики\" (\"Наименованиепр\", \"Город\") VALUES ('Завод', 2), ('Банк', NULL)");
        DBLookupComboBox &box = *placeLookup(&f.window, "box", 0, 0, 257, &f.dm->DataSourcemespr, "Город",
                                             &f.dm->DataSourcegor, "Код", "Наименование");
        f.show();
        auto &gor = f.dm->ADOTablegor;
        auto &mespr = f.dm->ADOTablemespr;
        QCOMPARE(box.text(), u"Пермь"_s);
        // Showing a city makes it current in the shared city dataset.
        QCOMPARE(gor.fieldByName("Код")->asInteger(), 2);

        // A change left pending in the city dataset is stored when the box
        // next looks a city up.
        gor.first();
        // This leaves city 1 changed and unposted. Looking up city 2 has to move the same dataset,
        // and a move posts a pending change first.
        gor.edit();
        gor.fieldByName("Наименование")->setValue("Москва-2");
        mespr.next();  // no city: blank, nothing looked up
        QCOMPARE(box.text(), QString());
        mespr.first(); // looks city 2 up
        QCOMPARE(gor.state(), DatasetState::Browse);
        QCOMPARE(f.store.scalar("SELECT \"Наименование\" FROM \"Город\" WHERE \"Код\" = 1").toString(),
                 u"Москва-2"_s);

        // Incremental search ignoring case; a quick second key narrows it.
        box.setFocus();
        // The search takes the first match in list order. "п" and "пе" both stop at Пермь, "пен"
        // fits only пенза, and "пеня" fits nothing, so the last match stays.
        typeText(&box, "п");
        QCOMPARE(box.text(), u"Пермь"_s);
        QCOMPARE(mespr.state(), DatasetState::Edit);
        typeText(&box, "е");
        QCOMPARE(box.text(), u"Пермь"_s);
        typeText(&box, "н");
        QCOMPARE(box.text(), u"пенза"_s);
        typeText(&box, "я"); // no match: nothing changes
        QCOMPARE(box.text(), u"пенза"_s);
        // After a pause a new search starts.
        QTest::qWait(DBLookupComboBox::kSearchPauseMs + 100);
        typeText(&box, "о");
        QCOMPARE(box.text(), u"Омск"_s);
        QCOMPARE(mespr.fieldByName("Город")->asInteger(), 4);
        // Up and Down step through the list and write at once.
        QTest::keyClick(&box, Qt::Key_Up);
        QCOMPARE(box.text(), u"пенза"_s);
        QTest::keyClick(&box, Qt::Key_Down);
        QTest::keyClick(&box, Qt::Key_Down); // past the last: stays
        QCOMPARE(box.text(), u"Омск"_s);
        // The drop-down: seven lines at most, current highlighted, Enter chooses.
        QTest::keyClick(&box, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(box.isDroppedDown());
        QCOMPARE(box.popup()->lineCount(), 4);
        // Lines count from 0, so 3 is Омск, the city chosen just before.
        QCOMPARE(box.popup()->highlightedLine(), 3);
        box.popup()->setHighlightedLine(0);
        // The key goes to the popup's own focus widget, because the open list and not the box
        // handles Enter. The first city shows as "Москва-2" from the edit made earlier.
        QTest::keyClick(box.popup()->focusWidget(), Qt::Key_Return);
        QVERIFY(!box.isDroppedDown());
        QCOMPARE(box.text(), u"Москва-2"_s);
        mespr.post();
        QCOMPARE(f.store.scalar("SELECT \"Город\" FROM \"Местопрактики\" WHERE \"Код\" = 1").toInt(), 1);
    }

    void lookupComboNeverChoosesAListRecordBeingAdded()
    {
        Fixture f(QStringList(kCities) << "INSERT INTO \"Местопрактики\" (\"Наименованиепр\") VALUES ('Завод')");
        DBLookupComboBox &box = *placeLookup(&f.window, "box", 0, 0, 257, &f.dm->DataSourcemespr, "Город",
                                             &f.dm->DataSourcegor, "Код", "Наименование");
        f.show();
        auto &gor = f.dm->ADOTablegor;
        gor.insert();
        // "Херсон" exists only in the unposted record. The search for "х" must pass over it, as
        // choosing it would write a reference to a city that is not stored; the place must not
        // even enter edit.
        gor.fieldByName("Наименование")->setValue("Херсон");
        box.setFocus();
        typeText(&box, "х");
        QCOMPARE(f.dm->ADOTablemespr.state(), DatasetState::Browse);
        QVERIFY(f.dm->ADOTablemespr.fieldByName("Город")->isNull());
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(f.dm->ADOTablemespr.fieldByName("Город")->asInteger(), 1); // the first stored city
    }

    // The drop-down list takes the window's font, not the application's;
    // over an empty list dataset it opens with no lines.
    void lookupListFontAndEmptyList()
    {
        Fixture f({"INSERT INTO \"Местопрактики\" (\"Наименованиепр\") VALUES ('Завод')"});
        QFont small = QApplication::font();
        // Two points smaller than the application's font, so that a list using the wrong one of
        // the two fonts is told apart.
        small.setPointSize(QApplication::font().pointSize() - 2);
        f.window.setFont(small);
        DBLookupComboBox &box = *placeLookup(&f.window, "box", 0, 0, 257, &f.dm->DataSourcemespr, "Город",
                                             &f.dm->DataSourcegor, "Код", "Наименование");
        f.show();
        box.dropDown();
        QVERIFY(box.isDroppedDown());
        QCOMPARE(box.popup()->lineCount(), 0);
        QCOMPARE(box.popup()->font(), small);
        // With no lines the popup must be lower than a single line of text, so no blank line is
        // shown.
        QVERIFY2(box.popup()->height() < QFontMetrics(small).height(), qPrintable(QString::number(box.popup()->height())));
        box.closeUp();
        // With lines, each is as high as the window's font makes it.
        f.store.exec(kCities.first());
        // The cities were inserted behind the dataset's back, so it must read the store again
        // before the list can show them.
        f.dm->ADOTablegor.refresh();
        box.dropDown();
        QCOMPARE(box.popup()->lineCount(), 4);
        QCOMPARE(box.popup()->focusWidget()->font(), small);
        box.closeUp();
    }

    // A drop-down list opens as wide as its longest line needs (the box
    // keeps its size), within the screen; a list of short lines stays as
    // wide as the box.
    void lookupListAsWideAsItsLongestLine_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("boxX"); // the box's place in the window
        QTest::addColumn<bool>("wider");
        const QString specialty = u"Автоматизированные системы обработки информации и управления"_s;
        QTest::newRow("short lines") << QStringList{u"Омск"_s, u"Пермь"_s} << 0 << false;
        QTest::newRow("long line") << QStringList{u"Омск"_s, specialty} << 0 << true;
        // Ten names exceed the seven visible lines, so a scroll bar takes part of the width. The
        // long name is last, out of sight at first, which shows that all lines are measured.
        QTest::newRow("long line, scroll bar")
            << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s, specialty} << 0
            << true;
        // The box starts at 250 in a window 400 wide, set against the screen's right edge. A list
        // opening at the box's left side would run off the screen, so it must shift.
        QTest::newRow("near the screen's right edge") << QStringList{specialty + u" (очная форма)"_s} << 250 << true;
        QTest::newRow("wider than the screen") << QStringList{specialty.repeated(8)} << 0 << true;
    }

    void lookupListAsWideAsItsLongestLine()
    {
        QFETCH(QStringList, names);
        QFETCH(int, boxX);
        QFETCH(bool, wider);
        QStringList setup;
        for (const QString &name : names)
            setup << u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('%1')"_s.arg(name);
        Fixture f(setup);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        DBLookupComboBox &box = *placeLookup(&f.window, "box", boxX, 0, 145, &f.dm->DataSourcemespr, "Город",
                                             &f.dm->DataSourcegor, "Код", "Наименование");
        f.show();
        f.window.move(screen.right() - 400, screen.top() + 50);
        // A window manager may move the window later and by slightly less than asked, hence the
        // polling and the 8 pixels of tolerance.
        QTRY_VERIFY(f.window.geometry().right() >= screen.right() - 8);
        box.dropDown();
        QVERIFY(box.isDroppedDown());
        LookupPopup *popup = box.popup();
        QCOMPARE(popup->lineCount(), names.size());
        QCOMPARE(box.size(), QSize(145, 21));

        const QFontMetrics metrics(popup->focusWidget()->font());
        int longest = 0;
        for (int i = 0; i < popup->lineCount(); ++i)
            longest = std::max(longest, metrics.horizontalAdvance(popup->lineText(i)));
        const QRect list = popup->geometry();
        const auto *view = qobject_cast<QAbstractScrollArea *>(popup->focusWidget());
        QVERIFY(view);
        QVERIFY2(screen.contains(list), qPrintable(u"%1,%2 %3x%4"_s.arg(list.x()).arg(list.y()).arg(list.width())
                                                        .arg(list.height())));
        // The 8 pixels leave room for frame and margins. A line that fits must show whole in the
        // viewport; a longer one makes the list exactly as wide as the screen.
        if (longest + 8 <= screen.width()) {
            // The whole line shows: the list's viewport (inside its frame and
            // beside its scroll bar) holds the text and its margins.
            QVERIFY2(view->viewport()->width() >= longest + 4,
                     qPrintable(u"%1 < %2"_s.arg(view->viewport()->width()).arg(longest)));
            QVERIFY(list.width() >= longest);
        } else {
            QCOMPARE(list.width(), screen.width());
        }
        if (wider)
            QVERIFY(list.width() > box.width());
        else
            QCOMPARE(list.width(), box.width());
        box.closeUp();
    }

    void unboundLookupCombo()
    {
        Fixture f(kCities);
        DBLookupComboBox &box = *placeLookup(&f.window, "box", 0, 0, 145, nullptr, QString(), &f.dm->DataSourcegor,
                                             "Код", "Наименование");
        // With no data source the box holds the key itself. Key 3 still moves the city dataset, to
        // record 2 counted from 0.
        box.setKeyValue(3);
        QCOMPARE(box.text(), u"пенза"_s);
        QCOMPARE(f.dm->ADOTablegor.recNo(), 2);
        // No city has key 99: the text goes blank, but the key is kept and not reset.
        box.setKeyValue(99);
        QCOMPARE(box.text(), QString());
        QCOMPARE(box.keyValue().toInt(), 99);
        f.show();
        box.setFocus();
        typeText(&box, "м");
        QCOMPARE(box.keyValue().toInt(), 1);
    }

    void checkBoxGreyedTickedStored()
    {
        Fixture f({"INSERT INTO \"Олимпиада\" (\"Наименование\") VALUES ('Математика')"});
        DBCheckBox box(&f.window);
        box.setDataSource(&f.dm->DataSourceolimp);
        box.setDataField("Внутриколеджа");
        DBNavigator nav(&f.window);
        nav.move(0, 40);
        nav.setDataSource(&f.dm->DataSourceolimp);
        f.show();
        // The setup gave the column no value, and an empty field shows as the grey third state.
        // One click leads from there straight to ticked.
        QCOMPARE(box.checkState(), Qt::PartiallyChecked);
        QTest::mouseClick(&box, Qt::LeftButton);
        QCOMPARE(box.checkState(), Qt::Checked);
        QCOMPARE(f.dm->ADOTableolimp.state(), DatasetState::Edit);
        QTest::mouseClick(nav.button(DBNavigator::Post), Qt::LeftButton);
        QCOMPARE(f.store.scalar("SELECT \"Внутриколеджа\" FROM \"Олимпиада\"").toInt(), 1);
        // Space toggles back; Esc restores the field's value.
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_Space);
        QCOMPARE(box.checkState(), Qt::Unchecked);
        // The tick was posted above, so Esc brings back the stored true and not the earlier grey
        // state.
        QTest::keyClick(&box, Qt::Key_Escape);
        QCOMPARE(box.checkState(), Qt::Checked);
    }

    // The whole control takes the click, not only its box.
    void checkBoxClickAnywhere()
    {
        Fixture f({"INSERT INTO \"Олимпиада\" (\"Наименование\", \"Внутриколеджа\") VALUES ('Математика', 0)"});
        DBCheckBox box(&f.window);
        box.setGeometry(128, 72, 97, 17);
        box.setDataSource(&f.dm->DataSourceolimp);
        box.setDataField("Внутриколеджа");
        f.show();
        QCOMPARE(box.checkState(), Qt::Unchecked);
        // The points lie near the right end, near the bottom edge and at the left, in the
        // control's own coordinates. Each click is compared with the state just before it, so the
        // three may simply alternate.
        for (const QPoint at : {QPoint(90, 8), QPoint(40, 15), QPoint(5, 8)}) {
            const Qt::CheckState before = box.checkState();
            QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, at);
            QVERIFY2(box.checkState() != before, qPrintable(u"%1,%2"_s.arg(at.x()).arg(at.y())));
        }
    }
};

// Creates a QApplication, which widgets need.
QTEST_MAIN(TestControls)
#include "test_controls.moc"
