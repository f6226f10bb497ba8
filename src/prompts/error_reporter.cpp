/*
 * Builds the texts of the program's messages, shows them in boxes and returns what the user chose.
 * Callers get the reporter in use from errorReporter(). Message boxes that need an answer and the
 * login dialog live on the stack and run through runDialog(), so overriding that one method
 * intercepts them; the file dialogs go straight to Qt's static functions. The wait box and the
 * notice are created on the heap and merely shown, and the caller receives a function that takes
 * them away.
 */
#include "prompts/error_reporter.h"

#include "prompts/login_dialog.h"
#include "prompts/server_wait_box.h"

#include <QPointer>

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

using namespace Qt::StringLiterals;

QString errorBoxText(const QString &message)
{
    // Compares character codes: "Disk full" gains a full stop, "Disk full!" does not, since "!"
    // sorts before ".".
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString startupFailureText(const QString &className, const QString &module, quintptr offset,
                           const QString &message)
{
    // Pads but never cuts: 0x4a2f becomes "00004A2F", and an offset of more than eight digits
    // keeps them all.
    const QString address = QString::number(quint64(offset), 16).toUpper().rightJustified(8, QLatin1Char('0'));
    // The three values are filled in by one arg() call and the message is appended afterwards, so
    // a "%1" inside any of them stays as it is.
    QString text = u"Exception %1 in module %2 at %3.\n"_s.arg(className, module, address);
    text += message;
    if (!message.isEmpty() && !message.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

QString applicationTitleFromPath(const QString &path)
{
    // Without a slash lastIndexOf() gives -1, so the whole path is the name. "/opt/REPORT.bin.old"
    // yields "REPORT", then "Report".
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // A name that starts with a full stop leaves an empty title.
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString applicationTitle()
{
    return applicationTitleFromPath(QCoreApplication::applicationFilePath());
}

ErrorReporter::~ErrorReporter() = default;

namespace {

// The open modal dialog comes before the active window, so that a new box stands over the dialog
// that blocks the rest. Null when no window of the program is active; the box then has no owner.
QWidget *boxOwner()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// A box that stands in the centre of its owner's screen, not of its owner.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        // Sized and placed over the owner by the box itself, then moved.
        QMessageBox::showEvent(event);
        const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        // Uses the whole screen, panels included. On a screen starting at x = 1920 and 1920 wide,
        // a box 400 wide goes to 1920 + 760 = 2680; one larger than the screen starts at its left
        // or top edge.
        const QRect area = screen->geometry();
        move(area.left() + std::max(0, (area.width() - width()) / 2),
             area.top() + std::max(0, (area.height() - height()) / 2));
    }
};

// The width of the buttons side by side in their row.
int buttonsWidth(QDialogButtonBox *row, const QList<QPushButton *> &buttons)
{
    // The box has not been shown yet, so style and font must be applied first for the size hints
    // to be right.
    row->ensurePolished();
    int width = 0;
    for (QPushButton *button : buttons) {
        button->ensurePolished();
        width += button->sizeHint().width();
    }
    // A style may answer with a negative spacing; at least 6 pixels are counted. Three buttons of
    // 100 then need 300 + 2 * 6 = 312. The list must not be empty.
    const int spacing = row->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, row);
    return width + std::max(spacing, 6) * int(buttons.size() - 1);
}

// The width up to which a message box's text stays on one line: half the
// screen, at most 500 pixels (as QMessageBox itself has it).
int usualBoxWidth(const QWidget &box)
{
    const QScreen *screen = box.parentWidget() ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
    // A screen 1920 wide gives 500, one 800 wide gives 400.
    return screen ? std::min(screen->availableGeometry().width() / 2, 500) : 500;
}

} // namespace

void ErrorReporter::reportError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), errorBoxText(message), QMessageBox::Ok,
                    boxOwner());
    box.setTextFormat(Qt::PlainText);
    runDialog(box);
}

void ErrorReporter::reportStartupFailure(const QString &className, const QString &module,
                                         quintptr offset, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, u"Application Error"_s,
                    startupFailureText(className, module, offset, message), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    runDialog(box);
}

bool ErrorReporter::confirm(const QString &caption, const QString &text)
{
    ScreenCentredBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                         boxOwner());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return runDialog(box) == QMessageBox::Ok;
}

std::optional<QString> ErrorReporter::askPassword(const QString &server, const QString &database,
                                                 const QString &user, const QString &serverMessage)
{
    LoginDialog dialog(server, database, user, serverMessage, boxOwner());
    // An accepted but empty password is still returned as a value; only giving up yields nullopt.
    if (runDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.takePassword();
}

std::function<void()> ErrorReporter::showServerWait(const QString &server, std::function<void()> cancel)
{
    // The box can go before the returned function is called, for instance with its owner; the
    // guarded pointer is then null and the call does nothing.
    QPointer<ServerWaitBox> box = new ServerWaitBox(server, std::move(cancel), boxOwner());
    box->show();
    return [box] {
        if (box)
            delete box.data();
    };
}

std::function<void()> ErrorReporter::showNotice(const QString &text)
{
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Information, applicationTitle(), text, QMessageBox::Ok,
                                                boxOwner());
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    // OK closes and thereby deletes the box, which also clears the guarded pointer used below.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Whatever the user is typing goes on going where it went.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->show();
    return [box] {
        if (box)
            box->close();
    };
}

int ErrorReporter::choose(const QString &caption, const QString &text, const QStringList &answers)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, boxOwner());
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton *> buttons;
    for (const QString &answer : answers)
        buttons << box.addButton(answer, QMessageBox::ActionRole);
    // Leaves before first() and last(), which need a non-empty list.
    if (buttons.isEmpty())
        return -1;
    box.setDefaultButton(buttons.first());
    // Set explicitly, because Qt finds no escape button by itself among several with ActionRole
    // and would ignore Esc and the close box.
    box.setEscapeButton(buttons.last());
    // Answers that would not fit side by side, uncut, in a box of a usual
    // width (the box would squeeze them into the width it allows itself and
    // cut the longest): one under the other.
    if (auto *row = box.findChild<QDialogButtonBox *>()) {
        if (buttons.size() > 4 || buttonsWidth(row, buttons) > usualBoxWidth(box))
            row->setOrientation(Qt::Vertical);
    }
    runDialog(box);
    // Goes by the clicked button, as exec() returns no usable index for custom buttons. If none
    // was clicked, the last answer counts: 2 of three.
    const qsizetype chosen = buttons.indexOf(static_cast<QPushButton *>(box.clickedButton()));
    return chosen >= 0 ? int(chosen) : int(buttons.size() - 1);
}

int ErrorReporter::runDialog(QDialog &dialog)
{
    return dialog.exec();
}

QString ErrorReporter::chooseFileToOpen(const QString &caption, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(boxOwner(), caption, folder, filter);
}

QString ErrorReporter::chooseFileToSave(const QString &caption, const QString &path, const QString &filter)
{
    return QFileDialog::getSaveFileName(boxOwner(), caption, path, filter);
}

namespace {

// Not owned: whoever installs a reporter must restore nullptr before destroying it.
ErrorReporter *g_installed = nullptr;

} // namespace

ErrorReporter &errorReporter()
{
    static ErrorReporter defaultReporter;
    return g_installed ? *g_installed : defaultReporter;
}

void setErrorReporter(ErrorReporter *reporter)
{
    g_installed = reporter;
}
