#pragma once

#include "SaveFile.h"

#include <cerrno>
#include <fcntl.h>

// A disk that dies, or fails once, at the n-th call that changes it (a file or folder made, a
// write, a cut, a rename, a link, a removal), counted from 1 while it is installed. Killed, that
// call and every later change fail without touching the disk, as if the program had died right
// before it; reads still work, so the rest of the dead program's command runs without effect.
// Failed, that one call fails as on a full disk and the rest go on. Counting alone, it tells how
// many such calls a command makes. Syncs are not made (they change nothing a test sees).
class StepFaults : public SaveFile::FileLayer
{
public:
    enum class Mode { Count, Kill, Fail };
    StepFaults(Mode mode, int at)
        : m_mode(mode)
        , m_at(at)
    {
    }
    int steps() const { return m_steps; }
    bool dead() const { return m_mode == Mode::Kill && m_steps >= m_at; }

    int openAt(int dir, const char *name, int flags, mode_t mode) override
    {
        if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) && refused())
            return -1;
        return FileLayer::openAt(dir, name, flags, mode);
    }
    ssize_t write(int fd, const void *data, size_t size) override
    {
        return refused() ? -1 : FileLayer::write(fd, data, size);
    }
    int truncate(int fd, off_t size) override { return refused() ? -1 : FileLayer::truncate(fd, size); }
    int sync(int) override { return dead() ? fail(EIO) : 0; }
    int syncFileSystem(int) override { return dead() ? fail(EIO) : 0; }
    int renameAt(int fromDir, const char *from, int toDir, const char *to) override
    {
        return refused() ? -1 : FileLayer::renameAt(fromDir, from, toDir, to);
    }
    int linkAt(int fromDir, const char *from, int toDir, const char *to) override
    {
        return refused() ? -1 : FileLayer::linkAt(fromDir, from, toDir, to);
    }
    int unlinkAt(int dir, const char *name, int flags) override
    {
        return refused() ? -1 : FileLayer::unlinkAt(dir, name, flags);
    }
    int makeFolderAt(int dir, const char *name, mode_t mode) override
    {
        return refused() ? -1 : FileLayer::makeFolderAt(dir, name, mode);
    }

private:
    static int fail(int err)
    {
        errno = err;
        return -1;
    }
    // Counts one change; true when it must not reach the disk (errno set).
    bool refused()
    {
        if (dead())
            return fail(EIO) != 0;
        ++m_steps;
        if (m_mode == Mode::Count || m_steps != m_at)
            return false;
        return fail(m_mode == Mode::Kill ? EIO : ENOSPC) != 0;
    }
    Mode m_mode;
    int m_at;
    int m_steps = 0;
};
