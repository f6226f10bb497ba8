#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <chrono>

class QProgressDialog;
class QWidget;

namespace reports {

// Told how far a long workbook build has got. advance() is called once per
// row and must stay cheap.
class ProgressSink {
public:
    virtual ~ProgressSink();
    // A new stage of the build with `total` steps (0: unknown).
    virtual void beginStage(const QString &label, qint64 total) = 0;
    // `done` steps of the stage are finished.
    virtual void advance(qint64 done) = 0;
};

// What the user sees while a workbook is built: the busy cursor from
// construction to destruction and, once the build has lasted `delay`, a
// modal progress dialog without a cancel button. Without a QApplication it
// shows nothing.
class BusyProgress : public ProgressSink {
public:
    explicit BusyProgress(const QString &title, std::chrono::milliseconds delay = std::chrono::milliseconds(500),
                          QWidget *parent = nullptr);
    ~BusyProgress() override;
    BusyProgress(const BusyProgress &) = delete;
    BusyProgress &operator=(const BusyProgress &) = delete;

    void beginStage(const QString &label, qint64 total) override;
    void advance(qint64 done) override;

    // The dialog, once it has been shown.
    QProgressDialog *dialog() const;

private:
    void update(qint64 done);
    void showDialog();

    QString m_title;
    std::chrono::milliseconds m_delay;
    QPointer<QWidget> m_parent;
    bool m_gui = false;
    QElapsedTimer m_clock;
    qint64 m_lastRepaint = -1;
    QString m_label;
    qint64 m_total = 0;
    unsigned m_calls = 0;
    QPointer<QProgressDialog> m_dialog;
};

} // namespace reports
