#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

// The launcher's wait while it connects to a server: the connection is
// tried on a thread of its own (libpq looks a server's name up and waits
// for it without ever returning to an event loop), so the window's thread
// goes on painting and handling the user's input meanwhile.
namespace launcher {

// "Подключение к серверу…" (or, given, what else is done on the server),
// the server and database, and "Отмена". It closes
// itself (accepted) when the attempt has ended; "Отмена", Esc and the close
// box give the attempt up (rejected).
class ConnectWaitBox : public QDialog {
    Q_OBJECT
public:
    ConnectWaitBox(const QString &server, const QString &database, QWidget *parent = nullptr,
                   const QString &doing = QString());

    const QLabel *textLabel() const { return m_text; }
    const QLabel *serverLabel() const { return m_server; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLabel *m_text;
    QLabel *m_server;
    QPushButton *m_cancel;
};

// Runs attempt on a thread of its own while the wait box shows (through the
// error reporter's runDialog). Returns true when the attempt has ended (what
// it threw is thrown here), false when the user gave it up: it then runs out
// on its own (libpq's connect_timeout bounds it), and a question it asks the
// user meanwhile is answered as given up without being shown. attempt must
// own what it touches.
bool connectWhileWaiting(const QString &server, const QString &database, std::function<void()> attempt,
                         const QString &doing = QString());

// On the thread of an attempt: what tells, on any thread, whether the user
// has given that attempt up. On any other thread: a check that always says
// no.
std::function<bool()> attemptGivenUpCheck();

// The attempts under way, given up or not.
int attemptsUnderWay();

// While one lives on the window's thread, given-up attempts may still ask
// their questions (each answered as given up); when it goes, it waits for
// them to end, the window's events handled meanwhile. Whatever an attempt
// uses (the stores' password prompt) stays in place until then.
class AttemptsOutlived {
public:
    AttemptsOutlived() = default;
    ~AttemptsOutlived();
    AttemptsOutlived(const AttemptsOutlived &) = delete;
    AttemptsOutlived &operator=(const AttemptsOutlived &) = delete;
};

} // namespace launcher
