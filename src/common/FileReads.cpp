#include "FileReads.h"

#include "LargeBuffer.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qsizetype BlockSize = qsizetype(8) << 20;
// Room asked for a file of unknown size before the first read: most tables are smaller.
constexpr qsizetype FirstRoom = qsizetype(256) << 10;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

const FileReads::File &FileReads::read(const QString &path)
{
    auto it = m_files.constFind(path);
    if (it == m_files.cend())
        it = m_files.insert(path, readFile(path));
    return *it;
}

void FileReads::clear()
{
    m_files.clear();
    for (Block &b : m_blocks)
        b.used = 0;
    m_current = 0;
}

// At least `want` free bytes after the `got` bytes of the file being read at the end of the
// current block. When the block is too full, the file moves on to the next block (one kept from
// an earlier command, or a new one), so that its bytes stay in one piece.
char *FileReads::room(qsizetype got, qsizetype want)
{
    if (!m_blocks.empty()) {
        Block &b = m_blocks[m_current];
        if (b.bytes.size() - b.used >= want)
            return b.bytes.data() + b.used;
    }
    const size_t next = m_blocks.empty() ? 0 : m_current + 1;
    if (next == m_blocks.size() || m_blocks[next].bytes.size() < got + want) {
        Block fresh;
        fresh.bytes = LargeBuffer::allocate(std::max(BlockSize, 2 * (got + want)));
        m_blocks.insert(m_blocks.begin() + qsizetype(next), std::move(fresh));
    }
    Block &to = m_blocks[next];
    if (got > 0) {
        Block &from = m_blocks[m_current];
        std::memcpy(to.bytes.data(), from.bytes.constData() + from.used - got, size_t(got));
        from.used -= got;
    }
    to.used = got;
    m_current = next;
    return to.bytes.data() + to.used;
}

FileReads::File FileReads::readFile(const QString &path)
{
    File f;
    // Without a stat or a buffer of the library's own: open, read to the end, close.
    ++m_systemCalls;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            f.failure = QStringLiteral("Не удалось открыть файл %1: %2").arg(native(path), qt_error_string(error));
        return f;
    }
    qsizetype got = 0; // bytes of this file at the end of the current block
    for (;;) {
        char *at = room(got, FirstRoom);
        Block &b = m_blocks[m_current];
        const qsizetype free = b.bytes.size() - b.used;
        ++m_systemCalls;
        const ssize_t n = ::read(fd, at, size_t(free));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            f.failure = QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(path), qt_error_string(errno));
            b.used -= got;
            break;
        }
        if (n == 0) {
            f.found = true;
            f.bytes = QByteArrayView(b.bytes.constData() + b.used - got, got);
            break;
        }
        b.used += n;
        got += n;
    }
    ++m_systemCalls;
    ::close(fd);
    return f;
}
