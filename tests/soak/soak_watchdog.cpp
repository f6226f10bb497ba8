/*
 * Compares the time of the last timer beat with a steady clock, which changes of the system time
 * don't move, from a second thread that also calls the report callback.
 */
#include "soak_watchdog.h"

#include <chrono>

namespace soak {

namespace {
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

Watchdog::Watchdog(std::function<void(qint64 ms)> reportHang) : m_reportHang(std::move(reportHang))
{
    m_lastBeatMs = steadyMs();
    m_beat.setInterval(100);
    connect(&m_beat, &QTimer::timeout, this, [this] { m_lastBeatMs = steadyMs(); });
    m_beat.start();
    m_thread = std::thread([this] { watch(); });
}

Watchdog::~Watchdog()
{
    m_stop = true;
    m_thread.join();
}

void Watchdog::watch()
{
    bool reported = false;
    while (!m_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const qint64 silent = steadyMs() - m_lastBeatMs;
        // Polling every 250 ms, it reports soon after 5000 ms of silence; a fresh beat rearms it
        // for the next hang.
        if (silent >= kHangMs && !reported) {
            reported = true;
            m_reportHang(silent);
        } else if (silent < kHangMs) {
            reported = false;
        }
    }
}

} // namespace soak
