// How the program and the launcher look and speak on any desk (useDeskLook):
// the fonts under a fontconfig that knows only the fonts a clean desk has
// with the package (its own fonts-liberation2, or DejaVu alone), Qt's own
// texts in Russian (the launcher's file dialog), the program's icon.
//
// Fontconfig is set up once per process, so each font case runs this test's
// program again as a child under a fontconfig file of its own, which prints
// what the fonts resolve to.

#include "prompts/desk_fonts.h"
#include "prompts/desk_look.h"
#include "prompts/error_reporter.h"
#include "prompts/login_dialog.h"
#include "prompts/program_icon.h"
#include "prompts/server_dialog.h"
#include "prompts/server_wait_box.h"
#include "russian_locale.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The font folders of the packages a desk may have.
const QString kLiberation = u"/usr/share/fonts/truetype/liberation2"_s;
const QString kDejaVu = u"/usr/share/fonts/truetype/dejavu"_s;

// A fontconfig file that knows only the fonts in dirs, with the system's
// rules (/etc/fonts/conf.d: the aliases that choose the generic families).
QString writeFontConfig(const QString &folder, const QStringList &dirs)
{
    QString text = u"<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                   u"<fontconfig>\n"_s;
    for (const QString &dir : dirs)
        text += u"  <dir>%1</dir>\n"_s.arg(dir);
    text += u"  <cachedir>%1/cache</cachedir>\n"
            u"  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n"_s.arg(folder);
    const QString path = folder + u"/fonts.conf"_s;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(text.toUtf8());
    return path;
}

// "family|fixed|cyrillic" of what a font resolves to.
QString resolved(const QFont &font)
{
    const QFontInfo info(font);
    return u"%1|%2|%3"_s.arg(info.family())
        .arg(info.fixedPitch() ? u"fixed"_s : u"proportional"_s)
        .arg(QFontDatabase::writingSystems(info.family()).contains(QFontDatabase::Cyrillic) ? u"cyrillic"_s
                                                                                            : u"no-cyrillic"_s);
}

// The child: prints what the default font resolves to before and after
// useDeskLook(), and what the windows' font and the menus' and boxes' fonts
// resolve to after it.
int printFonts(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("before %s\n", qPrintable(resolved(QApplication::font())));
    useDeskLook();
    std::printf("default %s\n", qPrintable(resolved(QApplication::font())));
    std::printf("window %s\n", qPrintable(resolved(QFont(u"MS Sans Serif"_s, 8))));
    for (const char *kind : {"QMenu", "QMessageBox", "QPushButton", "QLabel", "QAbstractItemView"})
        std::printf("%s %s\n", kind, qPrintable(resolved(QApplication::font(kind))));
    return 0;
}

// The buttons and labels of a shown window whose text does not fit them
// (narrower than their text needs, or reaching out of the window), and
// buttons that overlap.
QStringList unfit(QWidget *window)
{
    QStringList found;
    const QRect inside = window->rect();
    QList<QRect> buttons;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible())
            continue;
        auto *button = qobject_cast<QPushButton *>(widget);
        auto *label = qobject_cast<QLabel *>(widget);
        if (!button && (!label || label->text().isEmpty()))
            continue;
        const QString text = button ? button->text() : label->text();
        const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!inside.contains(place))
            found << u"out of the window: "_s + text;
        if (button) {
            if (button->width() < button->sizeHint().width())
                found << u"button cut: %1 (%2 < %3)"_s.arg(text).arg(button->width()).arg(button->sizeHint().width());
            for (const QRect &other : buttons)
                if (other.intersects(place))
                    found << u"buttons overlap: "_s + text;
            buttons << place;
        } else if (label->wordWrap() ? label->height() < label->heightForWidth(label->width())
                                     : label->width() < label->sizeHint().width()) {
            found << u"label cut: %1 (%2×%3)"_s.arg(text).arg(label->width()).arg(label->height());
        }
    }
    return found;
}

} // namespace

class TestDeskLook : public QObject {
    Q_OBJECT
private slots:
    void fontsOnALimitedDesk_data()
    {
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("defaultWasFixed"); // what fontconfig itself gives Qt's default
        // The package's own font only: fontconfig's sans serif is Liberation
        // Mono there.
        QTest::newRow("fonts-liberation2") << QStringList{kLiberation} << u"Liberation Sans"_s << true;
        QTest::newRow("DejaVu only") << QStringList{kDejaVu} << u"DejaVu Sans"_s << false;
        QTest::newRow("both") << QStringList{kDejaVu, kLiberation} << u"Liberation Sans"_s << false;
    }

    void fontsOnALimitedDesk()
    {
        QFETCH(QStringList, dirs);
        QFETCH(QString, family);
        QFETCH(bool, defaultWasFixed);
        for (const QString &dir : dirs)
            QVERIFY2(QFileInfo(dir).isDir(), qPrintable(dir + u" is missing (scripts/install-deps.sh)"_s));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString config = writeFontConfig(folder.path(), dirs);
        QVERIFY(!config.isEmpty());

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"FONTCONFIG_FILE"_s, config);
        environment.insert(u"VYP_PRINT_FONTS"_s, u"1"_s);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QHash<QString, QString> seen;
        for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            seen.insert(line.section(u' ', 0, 0), line.section(u' ', 1));

        // The desk is what it claims: without the program's choice the
        // default font is (or is not) a typewriter face there.
        QVERIFY2(seen.value(u"before"_s).contains(u"|fixed|"_s) == defaultWasFixed, qPrintable(seen.value(u"before"_s)));
        const QString wanted = family + u"|proportional|cyrillic"_s;
        for (const QString &kind : {u"default"_s, u"window"_s, u"QMenu"_s, u"QMessageBox"_s, u"QPushButton"_s,
                                    u"QLabel"_s, u"QAbstractItemView"_s})
            QVERIFY2(seen.value(kind) == wanted, qPrintable(kind + u": "_s + seen.value(kind)));
    }

    // Qt's own dialogs speak Russian in the launcher as in the program: the
    // file dialog Qt draws itself, as the launcher's "Перенести данные из
    // Access…" shows it.
    void launcherFileDialogSpeaksRussian()
    {
        QStringList seen;
        QTimer::singleShot(0, this, [&seen] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                seen << u"no file dialog"_s;
                return;
            }
            for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                if (auto *label = dialog->findChild<QLabel *>(name))
                    seen << label->text();
            if (auto *buttons = dialog->findChild<QDialogButtonBox *>(u"buttonBox"_s)) {
                seen << buttons->button(QDialogButtonBox::Open)->text()
                     << buttons->button(QDialogButtonBox::Cancel)->text();
            }
            dialog->reject();
        });
        const QString chosen = errorReporter().chooseFileToOpen(u"База данных Access"_s, QDir::tempPath(),
                                                                u"Базы данных Access (*.mdb)"_s);
        QVERIFY(chosen.isEmpty());
        const QStringList russian{u"Перейти к:"_s, u"&Имя файла:"_s, u"Типы файлов:"_s, u"&Открыть"_s, u"Отмена"_s};
        QVERIFY2(seen == russian, qPrintable(seen.join(u" | "_s)));
    }

    // The boxes and forms the program and the launcher add fit their texts
    // in the fonts a desk may have: the box asking what to do about an
    // empty server database puts its long answers one under the other.
    void boxesAndFormsFitTheirTexts_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QStringList>("answers"); // a choice's; empty: the forms
        const QStringList tables{u"Создать пустые таблицы"_s, u"Создать таблицы с демонстрационными данными"_s,
                                 u"Перенести данные из Access…"_s, u"Отмена"_s};
        const QStringList firstStart{u"Создать пустую базу"_s, u"Создать демонстрационную базу"_s,
                                     u"Подключиться к серверу…"_s, u"Перенести данные из Access…"_s,
                                     u"Открыть папку"_s, u"Отмена"_s};
        for (const QString &family : {u"Liberation Sans"_s, u"DejaVu Sans"_s}) {
            QTest::addRow("%s: server tables", qPrintable(family)) << family << tables;
            QTest::addRow("%s: first start", qPrintable(family)) << family << firstStart;
            QTest::addRow("%s: two answers", qPrintable(family)) << family << QStringList{u"Да"_s, u"Нет"_s};
            QTest::addRow("%s: forms", qPrintable(family)) << family << QStringList();
        }
    }

    void boxesAndFormsFitTheirTexts()
    {
        QFETCH(QString, family);
        QFETCH(QStringList, answers);
        QVERIFY2(QFontDatabase::hasFamily(family), qPrintable(family));
        const QFont desk = QApplication::font();
        QFont font = desk;
        font.setFamilies({family});
        QApplication::setFont(font);
        const auto restore = qScopeGuard([&desk] { QApplication::setFont(desk); });

        if (!answers.isEmpty()) {
            QStringList problems{u"no box"_s};
            QTimer::singleShot(0, this, [&problems] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                problems = unfit(box);
                box->buttons().constLast()->click();
            });
            const int answer = errorReporter().choose(u"Выпускник колледжа"_s,
                                                      u"База данных vypusknik на office.local пуста: в ней нет таблиц "
                                                      u"программы.\n\nСоздать таблицы на сервере?"_s,
                                                      answers);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
            QCOMPARE(answer, answers.size() - 1);
            return;
        }
        ServerDialog server({}, u"Не удалось подключиться к серверу office.local: сервер не отвечает."_s);
        LoginDialog login(u"office.local"_s, u"vypusknik"_s, u"vypusknik"_s,
                          u"password authentication failed for user \"vypusknik\""_s);
        ServerWaitBox wait(u"office.local:5432/vypusknik"_s, [] {});
        for (QDialog *dialog : std::initializer_list<QDialog *>{&server, &login, &wait}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            const QStringList problems = unfit(dialog);
            QVERIFY2(problems.isEmpty(), qPrintable(dialog->objectName() + u": "_s + problems.join(u'\n')));
            dialog->hide();
        }
    }

    // Every window carries the program's icon, which holds the sizes the
    // package installs.
    void windowsCarryTheProgramIcon()
    {
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes().size(), 7);
        QCOMPARE(icon.pixmap(48).toImage(), programIcon().pixmap(48).toImage());
        QWidget window;
        QCOMPARE(window.windowIcon().pixmap(32).toImage(), programIcon().pixmap(32).toImage());
        QMessageBox box;
        QCOMPARE(box.windowIcon().pixmap(32).toImage(), programIcon().pixmap(32).toImage());
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("VYP_PRINT_FONTS"))
        return printFonts(argc, argv);
    claimRussianLocale();
    // As the launcher's main() does.
    QApplication app(argc, argv);
    useDeskLook();
    TestDeskLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desk_look.moc"
