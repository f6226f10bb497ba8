#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

// A hang of the window's thread: an event loop (the main one or any nested
// one) that does not turn for kHangMs. A timer on the window's thread beats;
// a thread of its own watches the beats and reports each hang once, with
// its length so far.
namespace soak {

class Watchdog : public QObject {
public:
    static constexpr int kHangMs = 5000;
    explicit Watchdog(std::function<void(qint64 ms)> reportHang);
    ~Watchdog() override;

private:
    void watch();

    std::function<void(qint64)> m_reportHang;
    QTimer m_beat;
    std::atomic<qint64> m_lastBeatMs{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace soak
