#include "FileReads.h"

#include "LargeBuffer.h"
#include "RegularFile.h"
#include "SaveFile.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

constexpr qsizetype BlockSize = qsizetype(8) << 20;
// The least room asked for before a read: most tables are smaller.
constexpr qsizetype FirstRoom = qsizetype(256) << 10;

} // namespace

FileReads::FileReads(qint64 totalLimit, qint64 keptLimit)
    : m_totalLimit(totalLimit)
    , m_keptLimit(keptLimit)
{
}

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
    m_folders.clear();
    m_held = 0;
    std::vector<Block> kept;
    qint64 keptBytes = 0;
    for (Block &b : m_blocks) {
        if (keptBytes + b.bytes.size() > m_keptLimit)
            continue; // freed with m_blocks
        keptBytes += b.bytes.size();
        b.used = 0;
        kept.push_back(std::move(b));
    }
    m_blocks = std::move(kept);
    m_current = 0;
}

qint64 FileReads::blockBytes() const
{
    qint64 sum = 0;
    for (const Block &b : m_blocks)
        sum += b.bytes.size();
    return sum;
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
    // Without a buffer of the library's own: open (only a regular file), read to the end, close.
    m_systemCalls += 2;
    qint64 size = 0;
    // The folder is walked to once per command: a tab switch reads hundreds of tables of one.
    QByteArray name;
    const QByteArray parent = Folder::parentOf(path, &name);
    auto [at, made] = m_folders.try_emplace(parent);
    OpenFolder &folder = at->second;
    if (made)
        folder.folder = Folder::open(parent, &folder.stopped);
    if (!folder.folder.isOpen()) {
        f.failure = RegularFile::refusedWay(path, folder.stopped);
        return f;
    }
    const int fd = RegularFile::openForReading(folder.folder, name, f.failure, &size);
    if (fd < 0)
        return f;
    SaveFile::FileLayer &sys = SaveFile::layer();
    // The bound of this file: its own, or what is left of the command's.
    const qint64 limit = std::min(RegularFile::DefaultLimit, std::max<qint64>(0, m_totalLimit - m_held));
    auto tooLarge = [&](qint64 bytes) {
        return bytes > RegularFile::DefaultLimit
            ? RegularFile::failure(path, "прочитать", EFBIG)
            : QStringLiteral("Не удалось прочитать файл %1: файлы базы, прочитанные вместе с ним, больше %2 МБ")
                  .arg(QDir::toNativeSeparators(path))
                  .arg(m_totalLimit >> 20);
    };
    if (size > limit) {
        f.failure = tooLarge(size);
        ++m_systemCalls;
        sys.close(fd);
        return f;
    }
    qsizetype got = 0; // bytes of this file at the end of the current block
    for (;;) {
        char *at = room(got, std::max(FirstRoom, qsizetype(size) - got + 1));
        Block &b = m_blocks[m_current];
        // One byte past the bound tells a file that grew past it from one that ends there.
        const qsizetype free = std::min(b.bytes.size() - b.used, qsizetype(limit) + 1 - got);
        ++m_systemCalls;
        const ssize_t n = sys.read(fd, at, size_t(free));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            f.failure = RegularFile::failure(path, "прочитать", errno);
            b.used -= got;
            break;
        }
        if (n == 0) {
            f.found = true;
            f.bytes = QByteArrayView(b.bytes.constData() + b.used - got, got);
            m_held += got;
            break;
        }
        b.used += n;
        got += n;
        if (got > limit) {
            f.failure = tooLarge(got);
            b.used -= got;
            break;
        }
    }
    ++m_systemCalls;
    sys.close(fd);
    return f;
}
