#include "reports/build_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressDialog>

namespace reports {

namespace {
// The dialog is repainted at most this often (ms).
constexpr qint64 kRepaintInterval = 50;
// advance() looks at the clock once in this many calls.
constexpr unsigned kClockStride = 256;
// The bar's resolution.
constexpr int kBarSteps = 1000;

// The build cannot be interrupted: Esc and the close box do nothing.
class BuildDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

} // namespace

ProgressSink::~ProgressSink() = default;

BusyProgress::BusyProgress(const QString &title, std::chrono::milliseconds delay, QWidget *parent)
    : m_title(title), m_delay(delay), m_parent(parent)
{
    m_gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    m_clock.start();
    if (m_gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyProgress::~BusyProgress()
{
    if (!m_gui)
        return;
    delete m_dialog.data();
    QApplication::restoreOverrideCursor();
}

QProgressDialog *BusyProgress::dialog() const
{
    return m_dialog.data();
}

void BusyProgress::beginStage(const QString &label, qint64 total)
{
    m_label = label;
    m_total = total;
    m_calls = 0;
    update(0);
}

void BusyProgress::advance(qint64 done)
{
    if (++m_calls % kClockStride != 0 && done != m_total)
        return;
    update(done);
}

void BusyProgress::update(qint64 done)
{
    if (!m_gui)
        return;
    const qint64 now = m_clock.elapsed();
    if (!m_dialog) {
        if (now < m_delay.count())
            return;
        showDialog();
    } else if (m_lastRepaint >= 0 && now - m_lastRepaint < kRepaintInterval && done != 0 && done != m_total) {
        return;
    }
    m_lastRepaint = now;
    m_dialog->setLabelText(m_label);
    if (m_total > 0) {
        m_dialog->setRange(0, kBarSteps);
        // A modal dialog handles the pending events (painting itself) here.
        m_dialog->setValue(int(std::min<qint64>(kBarSteps, done * kBarSteps / m_total)));
    } else {
        // Unknown length: a busy bar.
        m_dialog->setRange(0, 0);
        m_dialog->setValue(0);
        QCoreApplication::processEvents();
    }
}

void BusyProgress::showDialog()
{
    QWidget *parent = m_parent ? m_parent.data() : QApplication::activeWindow();
    auto *dialog = new BuildDialog(m_label, QString(), 0, kBarSteps, parent);
    dialog->setWindowTitle(m_title);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setCancelButton(nullptr);
    m_dialog = dialog;
    dialog->show();
    QCoreApplication::processEvents();
}

} // namespace reports
