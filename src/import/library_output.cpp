#include "import/library_output.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace accessdb {

namespace {

constexpr qint64 kKeptBytes = 4096; // what is read back of a scope's output
constexpr int kMostLines = 3;

// A line libmdb writes when it meets a page or structure it cannot read;
// other text on stderr meanwhile (another thread's) is not the library's.
bool tellsOfDamage(const QString &line)
{
    static const QStringList kMarks{u"beyond eof"_s, u"unrecognized"_s, u"doesn't match"_s, u"failed"_s,
                                    u"unable"_s,     u"unsupported"_s,  u"invalid"_s,       u"error"_s,
                                    u"warning"_s};
    const QString lower = line.toLower();
    // Reading a table page by page when its map is of a kind libmdb does not
    // know is a slower way, not damage.
    if (lower.contains(u"brute force"_s))
        return false;
    for (const QString &mark : kMarks) {
        if (lower.contains(mark))
            return true;
    }
    return false;
}

} // namespace

LibraryOutput::LibraryOutput()
    : m_savedOut(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3)), m_savedErr(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)),
      m_null(open("/dev/null", O_WRONLY | O_CLOEXEC))
{
    if (std::FILE *kept = std::tmpfile()) {
        m_kept = fcntl(fileno(kept), F_DUPFD_CLOEXEC, 3);
        std::fclose(kept); // the descriptor keeps the unnamed file
    }
}

LibraryOutput::~LibraryOutput()
{
    if (m_depth > 0) {
        m_depth = 1;
        unmute();
    }
    for (int fd : {m_savedOut, m_savedErr, m_null, m_kept}) {
        if (fd >= 0)
            close(fd);
    }
}

void LibraryOutput::mute()
{
    if (m_depth++ > 0 || m_savedOut < 0 || m_null < 0)
        return;
    // What the program printed so far goes out first.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(m_null, STDOUT_FILENO);
    if (m_savedErr >= 0 && m_kept >= 0)
        dup2(m_kept, STDERR_FILENO);
}

void LibraryOutput::unmute()
{
    if (m_depth == 0 || --m_depth > 0 || m_savedOut < 0 || m_null < 0)
        return;
    // What the library left in the streams' buffers goes where it was meant
    // for, before the real output comes back.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(m_savedOut, STDOUT_FILENO);
    if (m_savedErr < 0 || m_kept < 0)
        return;
    dup2(m_savedErr, STDERR_FILENO);
    struct stat kept {};
    if (fstat(m_kept, &kept) != 0 || kept.st_size == 0)
        return;
    QByteArray text(qsizetype(std::min<qint64>(kept.st_size, kKeptBytes)), '\0');
    const ssize_t read = pread(m_kept, text.data(), size_t(text.size()), 0);
    text.truncate(read > 0 ? qsizetype(read) : 0);
    // The file is emptied for the next scope (the offset is shared with
    // standard error while it points here).
    if (ftruncate(m_kept, 0) == 0)
        lseek(m_kept, 0, SEEK_SET);
    QStringList lines = m_warnings.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : QString::fromLocal8Bit(text).split(u'\n', Qt::SkipEmptyParts)) {
        const QString said = line.trimmed();
        if (lines.size() < kMostLines && tellsOfDamage(said) && !lines.contains(said))
            lines.append(said);
    }
    m_warnings = lines.join(u'\n');
}

QString LibraryOutput::takeWarnings()
{
    QString warnings;
    warnings.swap(m_warnings);
    return warnings;
}

} // namespace accessdb
