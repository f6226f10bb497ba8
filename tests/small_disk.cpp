/*
 * Mounts a size-limited tmpfs for the object's lifetime and uses up or gives back its space
 * through one filler file.
 */
#include "small_disk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

SmallDisk::SmallDisk(const QString &dir, const char *size) : m_dir(dir)
{
    QDir().mkpath(dir);
    const QByteArray options = QByteArray("size=") + size;
    m_mounted = ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) == 0;
    if (!m_mounted)
        m_whyNot = QString::fromLocal8Bit(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH takes the mount away even while files on it are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
}

void SmallDisk::fill()
{
    // O_APPEND lets a repeated fill() grow the existing filler; from offset 0 it would first
    // rewrite space the file already holds.
    const int fd = ::open(QFile::encodeName(m_dir + u"/filler"_s).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return;
    // Written until the file system takes no byte more (a short write fills
    // the last page; the next one fails).
    static const QByteArray chunk(1 << 16, '\0');
    while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
    }
    ::close(fd);
}

void SmallDisk::free()
{
    QFile::remove(m_dir + u"/filler"_s);
}
