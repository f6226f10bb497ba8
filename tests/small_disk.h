#pragma once

#include <QString>

// A small file system of its own (a tmpfs mounted on a folder), so that a
// test or the soak can fill it: a real full disk under the store. Mounting
// needs the right to mount (root, or CAP_SYS_ADMIN); where it is not given,
// mounted() says so and the folder is an ordinary one.
class SmallDisk {
public:
    SmallDisk(const QString &dir, const char *size);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    // Why mounting failed (empty when it did not).
    const QString &whyNot() const { return m_whyNot; }

    // Fills every byte that is left with a file of its own.
    void fill();
    // Removes that file again.
    void free();

private:
    QString m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};
