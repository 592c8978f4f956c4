#pragma once

#include <QByteArray>

class Folder;

// A lock this run holds on a file or folder for as long as the object lives (flock): anyone else
// who asks for it, another run or another part of this one, is refused until it is let go, and a
// run that ends in any way, a crash included, lets it go. Never taken through a link.
class HeldLock
{
public:
    enum class Take {
        Held,        // this object holds it now
        Busy,        // someone else holds it
        Unavailable, // missing, not a plain file or folder, or its file system has no locks
    };

    HeldLock() = default;
    ~HeldLock() { release(); }
    HeldLock(HeldLock &&other) noexcept;
    HeldLock &operator=(HeldLock &&other) noexcept;
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

    // No link is followed, on the way to the entry as at it.
    Take take(const QByteArray &path);
    Take take(const Folder &folder, const QByteArray &name);
    bool held() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};
