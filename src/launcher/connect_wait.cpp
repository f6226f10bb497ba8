#include "launcher/connect_wait.h"

#include "prompts/error_reporter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace launcher {

namespace {

// One attempt, shared by its thread and the window's thread.
struct Attempt {
    std::atomic<bool> givenUp{false};
    std::mutex mutex;
    ConnectWaitBox *box = nullptr; // told when the attempt ends; null once nobody waits
    std::exception_ptr error;      // what the attempt threw
};

thread_local std::shared_ptr<Attempt> tAttempt;
std::atomic<int> gUnderWay{0};

// Runs on the attempt's own thread.
void run(const std::shared_ptr<Attempt> &attempt, const std::function<void()> &work)
{
    tAttempt = attempt;
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
    }
    tAttempt.reset();
    {
        // Over before the wait hears of it.
        const std::lock_guard lock(attempt->mutex);
        attempt->error = error;
        --gUnderWay;
        if (attempt->box)
            QMetaObject::invokeMethod(attempt->box, &QDialog::accept, Qt::QueuedConnection);
    }
    // Wakes a window's thread that waits for the attempts to end.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
}

} // namespace

ConnectWaitBox::ConnectWaitBox(const QString &server, const QString &database, QWidget *parent,
                               const QString &doing)
    : QDialog(parent)
{
    setObjectName(u"ConnectWaitBox"_s);
    setWindowTitle(u"Выпускник колледжа"_s);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::Dialog);
    setModal(true);

    m_text = new QLabel(doing.isEmpty() ? u"Подключение к серверу…"_s : doing, this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setObjectName(u"WaitLabel"_s);
    m_server = new QLabel(u"Сервер %1, база данных «%2»"_s.arg(server, database), this);
    m_server->setObjectName(u"ServerLabel"_s);
    m_server->setTextFormat(Qt::PlainText); // a server's name or its socket's folder, as it is
    m_server->setWordWrap(true);
    m_cancel = new QPushButton(u"Отмена"_s, this);
    m_cancel->setObjectName(u"CancelButton"_s);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_server);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    setMinimumWidth(380); // the server and database on one line
}

bool connectWhileWaiting(const QString &server, const QString &database, std::function<void()> attempt,
                         const QString &doing)
{
    auto shared = std::make_shared<Attempt>();
    ConnectWaitBox box(server, database, nullptr, doing);
    shared->box = &box;
    ++gUnderWay;
    std::thread(run, shared, std::move(attempt)).detach();
    const int result = errorReporter().runDialog(box);
    std::exception_ptr error;
    {
        const std::lock_guard lock(shared->mutex);
        shared->box = nullptr;
        error = shared->error;
        // Only the attempt's end accepts the box; anything else gives it up.
        if (result != QDialog::Accepted)
            shared->givenUp = true;
    }
    if (result != QDialog::Accepted)
        return false;
    if (error)
        std::rethrow_exception(error);
    return true;
}

std::function<bool()> attemptGivenUpCheck()
{
    if (!tAttempt)
        return [] { return false; };
    return [attempt = tAttempt] { return attempt->givenUp.load(); };
}

int attemptsUnderWay()
{
    return gUnderWay.load();
}

AttemptsOutlived::~AttemptsOutlived()
{
    QEventLoop loop;
    while (gUnderWay.load() > 0)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace launcher
