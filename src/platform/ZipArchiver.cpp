/*
 * Packs a folder into a zip archive and unpacks a zip archive held in memory into a folder, both
 * through libzip. zipFolder brackets pack with progress reports; pack adds every entry below the
 * folder, in sorted path order, to an archive built in a memory buffer, then writes the bytes out
 * with SaveFile. unzip checks every entry's path, link mode and claimed size before writing
 * anything, then makes folders with makeFolders and streams each file through extract, which
 * counts the real bytes against the same bound. failureText turns libzip errors into Russian
 * messages.
 */
#include "ZipArchiver.h"
#include "ZipPackage.h"

#include "SaveFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <vector>

namespace ZipArchiver {
namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// What went wrong with an archive: in Russian for the faults a user meets, then libzip's own words.
QString failureText(zip_error_t *error)
{
    const QString library = QString::fromLocal8Bit(zip_error_strerror(error));
    QString cause;
    // Codes not listed here give libzip's text alone, without the Russian cause.
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP: cause = QStringLiteral("это не архив zip"); break;
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
        cause = QStringLiteral("архив повреждён");
        break;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        cause = QStringLiteral("архив сжат или зашифрован способом, который программа не знает");
        break;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        cause = QStringLiteral("архив защищён паролем");
        break;
    case ZIP_ER_MEMORY: cause = QStringLiteral("не хватило памяти"); break;
    default: return library;
    }
    return cause + QStringLiteral(" (") + library + QLatin1Char(')');
}

QString archiveError(zip_t *archive)
{
    return failureText(zip_get_error(archive));
}

// One archive entry that passed unzip's checks; mode comes from the high 16 bits of the external
// attributes.
struct Member
{
    zip_uint64_t index = 0;
    QString path; // inside the target folder, "/" separated
    bool folder = false;
    unsigned mode = 0; // Unix mode when the archive was made on Unix
};

// Where an entry would land, or an empty string when it would land outside the folder.
QString entryPath(QString name)
{
    // Backslashes count as separators, so a part such as "..\" is caught below. Absolute paths and
    // drive forms like "C:x" are refused, and "dir//file.txt" becomes "dir/file.txt".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return {};
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    for (const QString &p : parts) {
        if (p == QLatin1String("..") || p.contains(QLatin1Char(':')))
            return {};
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace

namespace {

// Progress counts in thousandths, so libzip's share 0.25 is reported as 250 of 1000.
constexpr int Thousandths = 1000;

void packed(zip_t *, double share, void *user)
{
    report(*static_cast<const Progress *>(user), int(share * Thousandths), Thousandths);
}

Error pack(const QString &folder, const QString &archive, const QString &prefix, const Progress &progress);

} // namespace

Error zipFolder(const QString &folder, const QString &archive, const QString &prefix, const Progress &progress)
{
    // Progress starts at 0 and ends at full whatever pack returns, errors included.
    report(progress, 0, Thousandths);
    const Error e = pack(folder, archive, prefix, progress);
    report(progress, Thousandths, Thousandths);
    return e;
}

namespace {

Error pack(const QString &folder, const QString &archive, const QString &prefix, const Progress &progress)
{
    const QDir root(folder);
    if (!root.exists())
        return QStringLiteral("Нет папки %1").arg(native(folder));

    QStringList paths;
    // Hidden and System make dot files and special entries listed as well; Subdirectories descends
    // into every level.
    QDirIterator it(root.absolutePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // Sorting fixes the entry order; a folder's path is a prefix of its contents' paths, so it
    // comes before them.
    std::sort(paths.begin(), paths.end());

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The archive starts empty in a memory buffer; nothing touches the target path until SaveFile
    // writes it.
    zip_t *za = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &error) : nullptr;
    if (!za) {
        const QString text = failureText(&error);
        zip_error_fini(&error);
        // When opening fails the source is still ours and is freed here.
        if (memory)
            zip_source_free(memory);
        return QStringLiteral("Не удалось создать архив %1: %2").arg(native(archive), text);
    }
    zip_error_fini(&error);
    // The archive closes its source; keep ours to read the result back.
    zip_source_keep(memory);

    // Discards the unfinished archive and releases the reference kept on the memory source.
    auto fail = [&](const QString &text) -> Error {
        zip_discard(za);
        zip_source_free(memory);
        return QStringLiteral("Не удалось упаковать %1 в архив %2: %3").arg(native(folder), native(archive), text);
    };
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Symbolic links are skipped, neither the link nor what it points at is packed.
        if (info.isSymLink())
            continue;
        // The prefix is prepended as given, so "backup/" with folder/a/b.txt gives
        // "backup/a/b.txt"; a prefix without its own "/" runs into the first name.
        const QByteArray name = (prefix + root.relativeFilePath(path)).toUtf8();
        if (info.isDir()) {
            // Folders are added as entries of their own so empty folders survive.
            if (zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8) < 0)
                return fail(archiveError(za));
            continue;
        }
        zip_source_t *source = zip_source_file(za, QFile::encodeName(path).constData(), 0, -1);
        if (!source)
            return fail(native(path) + QStringLiteral(": ") + archiveError(za));
        // On failure the file source was not taken by the archive, so it is freed here.
        if (zip_file_add(za, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            return fail(native(path) + QStringLiteral(": ") + archiveError(za));
        }
    }
    // The files are read and compressed only now.
    if (progress)
        zip_register_progress_callback_with_state(za, 1.0 / Thousandths, packed, nullptr,
                                                  const_cast<Progress *>(&progress));
    // zip_close reads and compresses the files and writes the archive into the memory source.
    if (zip_close(za) < 0)
        return fail(archiveError(za));

    const std::optional<QByteArray> bytes = ZipPackage::takeMemoryArchive(memory);
    if (!bytes)
        return QStringLiteral("Не удалось собрать архив %1").arg(native(archive));
    // The error, if any, is SaveFile's.
    return SaveFile::write(archive, *bytes);
}

} // namespace

namespace {

// A bound for the user: whole megabytes where it is one, bytes otherwise.
QString sizeText(qint64 bytes)
{
    constexpr qint64 MiB = 1 << 20;
    // 104857600 gives "100 МБ"; 1000000 is not a whole number of megabytes and gives "1000000
    // байт".
    if (bytes >= MiB && bytes % MiB == 0)
        return QStringLiteral("%1 МБ").arg(bytes / MiB);
    return QStringLiteral("%1 байт").arg(bytes);
}

// Makes the folders of `relative` below `root` one by one; each one that exists already must be a
// real folder, not a link to somewhere else.
Error makeFolders(const QString &root, const QString &relative)
{
    // Folders are made with owner-only permissions. An existing one is accepted only when lstat,
    // which does not follow links, shows a real folder, so a link at any level stops the
    // unpacking.
    QString path = root;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(path);
        if (::mkdir(name.constData(), S_IRWXU) == 0)
            continue;
        struct stat st;
        if (errno != EEXIST || ::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return QStringLiteral("Не удалось создать папку %1").arg(native(path));
    }
    return std::nullopt;
}

// Streams one entry into a new file. `total` counts the bytes of every file so far.
Error extract(zip_t *za, const Member &m, const QString &path, const QString &name, qint64 maxTotal, qint64 &total)
{
    zip_file_t *f = zip_fopen_index(za, m.index, 0);
    if (!f)
        return QStringLiteral("Не удалось прочитать %1 из архива %2: %3").arg(m.path, name, archiveError(za));
    // The files of an unpacked archive are no table or settings file: they are written once, in
    // a fresh folder, and never replaced in place, so the save helper's atomic swap buys nothing.
    const mode_t mode = (m.mode & 0111) ? S_IRWXU : (S_IRUSR | S_IWUSR);
    // O_NOFOLLOW refuses a link as the last part of the path and O_NONBLOCK keeps a FIFO from
    // blocking the open; fstat below then insists on a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        zip_fclose(f);
        return QStringLiteral("Не удалось записать файл %1: %2").arg(native(path), SaveFile::reasonOf(error));
    }
    Error result;
    struct stat st;
    // fchmod is needed because open applies its mode only when it creates the file, and then minus
    // the umask.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        result = QStringLiteral("Не удалось записать файл %1: это не обычный файл").arg(native(path));
    else if (::fchmod(fd, mode) != 0)
        result = QStringLiteral("Не удалось записать файл %1: %2").arg(native(path), SaveFile::reasonOf(errno));
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (!result) {
        const zip_int64_t got = zip_fread(f, buffer.data(), zip_uint64_t(buffer.size()));
        if (got < 0) {
            result = QStringLiteral("Не удалось прочитать %1 из архива %2: %3")
                         .arg(m.path, name, failureText(zip_file_get_error(f)));
            break;
        }
        if (got == 0)
            break;
        // total counts decompressed bytes over all files, so an entry that claims less than it
        // holds is stopped once the real sum passes maxTotal.
        total += got;
        if (total > maxTotal) {
            result = QStringLiteral("Архив %1 не распакован: его файлы занимают больше %2").arg(name, sizeText(maxTotal));
            break;
        }
        // Short writes are continued from where they stopped and EINTR is retried; a write of 0
        // bytes counts as a failure.
        for (zip_int64_t done = 0; done < got && !result;) {
            const ssize_t n = ::write(fd, buffer.constData() + done, size_t(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                result = QStringLiteral("Не удалось записать файл %1: %2").arg(native(path), SaveFile::reasonOf(errno));
            else
                done += n;
        }
    }
    // A close failure is reported only when nothing failed before it.
    if (::close(fd) != 0 && !result)
        result = QStringLiteral("Не удалось записать файл %1: %2").arg(native(path), SaveFile::reasonOf(errno));
    zip_fclose(f);
    return result;
}

} // namespace

Error unzip(const QByteArray &archive, const QString &name, const QString &folder, qint64 maxTotal, QStringList *written)
{
    zip_error_t error;
    zip_error_init(&error);
    // freep 0: libzip reads the QByteArray's bytes in place and never frees them; they stay valid
    // until zip_close below.
    zip_source_t *memory = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t *za = memory ? zip_open_from_source(memory, ZIP_RDONLY, &error) : nullptr;
    if (!za) {
        const QString text = failureText(&error);
        zip_error_fini(&error);
        if (memory)
            zip_source_free(memory);
        return QStringLiteral("Не удалось открыть архив %1: %2").arg(name, text);
    }
    zip_error_fini(&error);
    const QString target = QDir(folder).absolutePath();

    // Every entry is checked before the first one is written.
    std::vector<Member> members;
    qint64 claimed = 0;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // ZIP_FL_ENC_GUESS gives the name in UTF-8 whatever its stored encoding; a missing name
        // becomes empty and is refused below.
        const char *raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString entry = raw ? QString::fromUtf8(raw) : QString();
        Member m;
        m.index = zip_uint64_t(i);
        m.path = entryPath(entry);
        m.folder = entry.endsWith(QLatin1Char('/')) || entry.endsWith(QLatin1Char('\\'));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Only entries made on Unix carry a mode; others keep 0 and are written rw for the owner.
        if (zip_file_get_external_attributes(za, m.index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX)
            m.mode = attributes >> 16;
        const QString landing = QDir::cleanPath(target + QLatin1Char('/') + m.path);
        // Comparing against target plus "/" keeps a target "/tmp/out" from accepting
        // "/tmp/outside"; entries whose mode marks a link are refused too.
        if (m.path.isEmpty() || !landing.startsWith(target + QLatin1Char('/')) || S_ISLNK(m.mode)) {
            zip_close(za);
            return QStringLiteral("Архив %1 не распакован: элемент \"%2\" указывает за пределы папки %3")
                .arg(name, entry, native(target));
        }
        // What the archive claims is known before anything is written; what it really holds is
        // counted while it is written.
        zip_stat_t st;
        zip_stat_init(&st);
        // Each claimed size is capped at maxTotal + 1 before adding, and the check follows every
        // addition, so the sum never grows near the qint64 limit: with maxTotal 100 an entry
        // claiming 2^63 adds 101 and stops the unpacking.
        if (!m.folder && zip_stat_index(za, m.index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            claimed += qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(maxTotal) + 1));
        if (claimed > maxTotal) {
            zip_close(za);
            return QStringLiteral("Архив %1 не распакован: его файлы занимают больше %2").arg(name, sizeText(maxTotal));
        }
        members.push_back(m);
    }

    Error result;
    if (!QDir().mkpath(target))
        result = QStringLiteral("Не удалось создать папку %1").arg(native(target));
    qint64 total = 0;
    for (const Member &m : members) {
        if (result)
            break;
        const QString path = target + QLatin1Char('/') + m.path;
        // "a/b/c.txt" needs "a/b"; a top-level file gives ".", which becomes empty so no folder is
        // made.
        const QString inside = m.folder ? m.path : QFileInfo(m.path).path();
        if ((result = makeFolders(target, inside == QLatin1String(".") ? QString() : inside)))
            break;
        if (m.folder)
            continue;
        if ((result = extract(za, m, path, name, maxTotal, total)))
            break;
        // A path is listed only after its file was written in full.
        if (written)
            written->append(path);
    }
    // Closing the read-only archive also frees the memory source.
    zip_close(za);
    return result;
}

} // namespace ZipArchiver
