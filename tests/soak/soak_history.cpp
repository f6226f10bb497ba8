/*
 * Keeps an append-only log of JSON lines and reads it back up to the first unfinished line.
 */
#include "soak_history.h"

#include <QFile>
#include <QJsonDocument>

#include <chrono>

namespace soak {

qint64 nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

HistoryWriter::~HistoryWriter()
{
    if (m_file)
        std::fclose(m_file);
}

bool HistoryWriter::open(const QString &path)
{
    m_file = std::fopen(QFile::encodeName(path).constData(), "a");
    return m_file != nullptr;
}

void HistoryWriter::write(const QJsonObject &event)
{
    // The text is built before the lock is taken, so other threads wait only for the writing.
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    std::lock_guard lock(m_mutex);
    if (!m_file)
        return;
    std::fwrite(line.constData(), 1, size_t(line.size()), m_file);
    // Once flushed, the line is with the system and outlives a SIGKILL of this process.
    std::fflush(m_file);
}

QList<QJsonObject> readHistory(const QString &path)
{
    QList<QJsonObject> events;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return events;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n'))
            break; // a line cut by a kill
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // A complete line that does not parse is skipped and reading goes on.
        if (doc.isObject())
            events << doc.object();
    }
    return events;
}

} // namespace soak
