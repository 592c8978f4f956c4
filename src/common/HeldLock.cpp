/*
 * Takes an exclusive flock on a file or folder, reached without following any link. take(path)
 * opens the parent through Folder and hands over to take(folder, name), which opens the entry,
 * checks its kind and locks without waiting. The open descriptor in m_fd is the lock, so closing
 * it in release() lets it go.
 */
#include "HeldLock.h"

#include "Folder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

HeldLock::HeldLock(HeldLock &&other) noexcept
    : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

HeldLock &HeldLock::operator=(HeldLock &&other) noexcept
{
    if (this != &other) {
        // Lets go of this object's own lock before taking over the other's descriptor, so it is
        // not left open.
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

HeldLock::Take HeldLock::take(const QByteArray &path)
{
    QByteArray name;
    const Folder folder = Folder::openParent(QFile::decodeName(path), &name);
    if (!folder.isOpen()) {
        release();
        return Take::Unavailable;
    }
    return take(folder, name);
}

HeldLock::Take HeldLock::take(const Folder &folder, const QByteArray &name)
{
    // Lets go of any lock already held, even when this take then fails.
    release();
    // Not inherited by the programs this one starts: a restarted program must find it free.
    const int fd = ::openat(folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Take::Unavailable;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        ::close(fd);
        return Take::Unavailable;
    }
    int r;
    // A signal may interrupt flock (EINTR), so it is retried; Busy comes only from EWOULDBLOCK.
    do
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        // errno is read before close, which may change it.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Take::Busy : Take::Unavailable;
    }
    m_fd = fd;
    return Take::Held;
}

void HeldLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
