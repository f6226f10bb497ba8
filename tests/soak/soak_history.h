#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdio>
#include <mutex>

// The history a desk (or the office's fault maker) keeps: one JSON object a
// line, written and flushed as it happens, so a process killed at any moment
// leaves every line it finished.
namespace soak {

// Microseconds of the wall clock, which every process on the machine shares.
qint64 nowUs();

class HistoryWriter {
public:
    HistoryWriter() = default;
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter &) = delete;
    HistoryWriter &operator=(const HistoryWriter &) = delete;

    // Appends to the file (made when missing); false when it cannot.
    bool open(const QString &path);
    // Writes one line; safe from any thread.
    void write(const QJsonObject &event);

private:
    std::mutex m_mutex;
    std::FILE *m_file = nullptr;
};

// Every complete line of a history file, in order.
QList<QJsonObject> readHistory(const QString &path);

} // namespace soak
