/*
 * Turns each prompt into a history event through the record callback and, where an answer is due,
 * returns a fixed one or one drawn from the desk's generator. Errors, startup failures and refused
 * logins are also added to the told list. The generator is held by reference and shared with its
 * owner, so a draw added or dropped here shifts every later choice made from the same seed.
 */
#include "soak_reporter.h"

#include <QDialog>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace soak {

void SoakReporter::reportError(const QString &message)
{
    told << message;
    m_record({{u"ev"_s, u"told"_s}, {u"msg"_s, message}});
}

void SoakReporter::reportStartupFailure(const QString &className, const QString &module, quintptr,
                                        const QString &message)
{
    told << message;
    m_record({{u"ev"_s, u"startup_failure"_s}, {u"class"_s, className}, {u"module"_s, module}, {u"msg"_s, message}});
}

bool SoakReporter::confirm(const QString &caption, const QString &text)
{
    // bounded(10) gives 0 to 9 and only 0 means no, so about nine in ten are confirmed.
    const bool yes = m_rng.bounded(10) != 0;
    ++m_confirmations;
    m_lastAnswer = yes;
    m_record({{u"ev"_s, u"asked"_s}, {u"msg"_s, caption + u": "_s + text}, {u"answer"_s, yes}});
    return yes;
}

std::optional<QString> SoakReporter::askPassword(const QString &server, const QString &database, const QString &,
                                                 const QString &serverMessage)
{
    // The desks' connection strings carry the password: a login dialog
    // means the server refused it.
    told << serverMessage;
    m_record({{u"ev"_s, u"login_asked"_s}, {u"msg"_s, server + u"/"_s + database + u": "_s + serverMessage}});
    return std::nullopt;
}

std::function<void()> SoakReporter::showServerWait(const QString &server, std::function<void()> cancel)
{
    ++waitsShown;
    auto shown = std::make_shared<bool>(true);
    // About one wait in four is given up, 500 to 2999 ms after it starts; the delay is drawn only
    // in that case.
    const bool giveUp = m_rng.bounded(4) == 0;
    m_record({{u"ev"_s, u"wait_shown"_s}, {u"msg"_s, server}, {u"cancel"_s, giveUp}});
    if (giveUp) {
        QTimer::singleShot(int(500 + m_rng.bounded(2500)), [this, shown, cancel] {
            // The function returned below clears this shared flag, so a timer firing after the
            // wait has ended neither counts nor calls cancel.
            if (!*shown)
                return;
            ++waitsCancelled;
            m_record({{u"ev"_s, u"wait_cancelled"_s}});
            cancel();
        });
    }
    return [shown] { *shown = false; };
}

int SoakReporter::choose(const QString &caption, const QString &text, const QStringList &answers)
{
    // Takes the last answer. An empty list gives -1, for which value() yields an empty text.
    const int answer = int(answers.size()) - 1;
    m_record({{u"ev"_s, u"asked"_s}, {u"msg"_s, caption + u": "_s + text}, {u"answer"_s, answers.value(answer)}});
    return answer;
}

int SoakReporter::runDialog(QDialog &dialog)
{
    m_record({{u"ev"_s, u"dialog"_s}, {u"msg"_s, dialog.windowTitle()}});
    return QDialog::Rejected;
}

// An empty path is what a file dialog gives when the user cancels it.
QString SoakReporter::chooseFileToOpen(const QString &caption, const QString &, const QString &)
{
    m_record({{u"ev"_s, u"dialog"_s}, {u"msg"_s, caption}});
    return {};
}

QString SoakReporter::chooseFileToSave(const QString &caption, const QString &, const QString &)
{
    m_record({{u"ev"_s, u"dialog"_s}, {u"msg"_s, caption}});
    return {};
}

} // namespace soak
