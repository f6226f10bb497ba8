/*
 * Names this process's part files and clears a folder of those left behind. The process id put
 * into the name is read back later to ask whether the writer still runs.
 */
#include "reports/part_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <limits>
#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

const QRegularExpression &partFileName()
{
    // The id is optional and has at most ten digits, so it fits a qint64.
    static const QRegularExpression re(uR"(^\.vypusknik-(?:([1-9][0-9]{0,9})-)?[A-Za-z0-9]{6,}\.xlsx\.part$)"_s);
    return re;
}

// Whether a process of that id runs (one of another user counts too).
bool processRuns(qint64 pid)
{
    // Zero and negative ids would make kill address process groups.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 delivers nothing and only tests that the process exists.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

QString partFileTemplate()
{
    return u".vypusknik-%1-XXXXXX.xlsx.part"_s.arg(QCoreApplication::applicationPid());
}

bool isStalePartFile(const QFileInfo &file, const QDateTime &now)
{
    const QRegularExpressionMatch match = partFileName().match(file.fileName());
    if (!match.hasMatch() || file.isSymLink() || !file.isFile())
        return false;
    const QDateTime changed = file.lastModified();
    if (!changed.isValid())
        return false;
    // Negative when the file changed after now; it then reaches neither limit and stays.
    const qint64 unchanged = changed.secsTo(now);
    if (unchanged >= kPartFileLifetimeSecs)
        return true;
    const QString pid = match.captured(1);
    if (pid.isEmpty())
        return false;
    const qint64 writer = pid.toLongLong();
    return writer != QCoreApplication::applicationPid() && !processRuns(writer) &&
           unchanged >= kOrphanedPartGraceSecs;
}

int removeStalePartFiles(const QString &folder, const QDateTime &now)
{
    const QDir dir(folder);
    int removed = 0;
    // Hidden is needed because the names start with a dot.
    const QFileInfoList candidates =
        dir.entryInfoList({u".vypusknik-*.xlsx.part"_s}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : candidates)
        if (isStalePartFile(file, now) && QFile::remove(file.filePath()))
            ++removed;
    return removed;
}

} // namespace reports
