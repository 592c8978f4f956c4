/*
 * Builds and reads zip packages entirely in memory with libzip. build opens an archive on an empty
 * buffer source, adds each entry as a deflated part that points at the caller's bytes, and lets
 * zip_close write the archive into that source. takeMemoryArchive then reads the buffer back and
 * drops the source. read opens a read-only archive over the package's bytes and copies out each
 * file entry in index order, skipping folder entries. The caller's entry bytes must outlive the
 * zip_close in build, because the parts are read only then.
 */
#include "ZipPackage.h"

#include <zip.h>

#include <algorithm>

namespace ZipPackage {
namespace {

QString zipErrorText(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

// Deflate level of every part: the fastest of zlib's levels. On the large tables of the exports
// the default level spends several times as long for a file only about a fifth smaller.
constexpr zip_uint32_t FastLevel = 1;

// The end is told once, by build itself, when the package's bytes are in hand.
void reportPacking(zip_t *, double done, void *progress)
{
    // libzip reports done as a fraction from 0 to 1, which is scaled to thousandths and held at
    // 999 (1.0 gives 999), so the full 1000 comes only from build once the bytes are read back.
    report(*static_cast<const Progress *>(progress), std::min(int(done * 1000), 999), 1000);
}

} // namespace

Error build(const std::vector<Entry> &entries, QByteArray *package, const Progress &progress)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!memory) {
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        return QStringLiteral("Не удалось создать архив документа: ") + text;
    }
    // The archive closes its source; keep ours to read the result back.
    zip_source_keep(memory);
    zip_t *archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    if (!archive) {
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        zip_source_free(memory);
        return QStringLiteral("Не удалось создать архив документа: ") + text;
    }
    zip_error_fini(&error);

    for (const Entry &e : entries) {
        // The part refers to the entry's bytes without copying or freeing them (freep 0), and they
        // are compressed only when zip_close runs, so the entries must stay alive until then.
        zip_source_t *part = zip_source_buffer(archive, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        zip_int64_t index = -1;
        if (part)
            index = zip_file_add(archive, e.name.toUtf8().constData(), part, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // A part that failed to be added is still ours and is freed here. Once added, the archive
        // owns it and zip_discard releases it, while the kept buffer source is dropped by hand.
        if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, FastLevel) < 0) {
            const QString text = QString::fromLocal8Bit(zip_strerror(archive));
            if (part && index < 0)
                zip_source_free(part);
            zip_discard(archive);
            zip_source_free(memory);
            return QStringLiteral("Не удалось записать часть документа ") + e.name + QStringLiteral(": ") + text;
        }
    }
    // The callback is registered after all parts are added, so it follows the compression that
    // zip_close does, about once each hundredth. The const_cast only carries the Progress through
    // libzip's void pointer.
    if (progress)
        zip_register_progress_callback_with_state(archive, 0.01, reportPacking, nullptr,
                                                  const_cast<Progress *>(&progress));
    if (zip_close(archive) < 0) {
        const QString text = QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        zip_source_free(memory);
        return QStringLiteral("Не удалось собрать документ: ") + text;
    }

    std::optional<QByteArray> out = takeMemoryArchive(memory);
    if (!out)
        return QStringLiteral("Не удалось прочитать собранный документ");
    *package = std::move(*out);
    report(progress, 1000, 1000);
    return std::nullopt;
}

// Opens the source, seeks to its end to learn the size, returns to the start and reads that many
// bytes in one call. A size of 0 skips the read and gives an empty array, and the source is freed
// whether or not the read succeeded.
std::optional<QByteArray> takeMemoryArchive(zip_source *memory)
{
    QByteArray bytes;
    bool ok = zip_source_open(memory) == 0;
    if (ok) {
        ok = zip_source_seek(memory, 0, SEEK_END) == 0;
        const zip_int64_t size = ok ? zip_source_tell(memory) : -1;
        ok = ok && size >= 0 && zip_source_seek(memory, 0, SEEK_SET) == 0;
        if (ok) {
            bytes.resize(qsizetype(size));
            ok = size == 0 || zip_source_read(memory, bytes.data(), zip_uint64_t(size)) == size;
        }
        zip_source_close(memory);
    }
    zip_source_free(memory);
    if (!ok)
        return std::nullopt;
    return bytes;
}

Error read(const QByteArray &package, std::vector<Entry> *entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *memory = zip_source_buffer_create(package.constData(), zip_uint64_t(package.size()), 0, &error);
    // On success the archive owns the source and zip_close frees it, so only a source left without
    // an archive is freed by hand.
    zip_t *archive = memory ? zip_open_from_source(memory, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        if (memory)
            zip_source_free(memory);
        return QStringLiteral("Файл не является документом Office: ") + text;
    }
    zip_error_fini(&error);

    std::vector<Entry> out;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) < 0)
            continue;
        const QString name = QString::fromUtf8(st.name);
        if (name.endsWith(QLatin1Char('/')))
            continue; // a folder entry
        zip_file_t *f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!f) {
            const QString text = QString::fromLocal8Bit(zip_strerror(archive));
            zip_close(archive);
            return QStringLiteral("Не удалось прочитать ") + name + QStringLiteral(": ") + text;
        }
        // The buffer is sized from the entry's stat and filled by one zip_fread, and a short read
        // fails the whole read rather than giving a partial entry.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (got != zip_int64_t(st.size)) {
            zip_close(archive);
            return QStringLiteral("Не удалось прочитать ") + name;
        }
        out.push_back({name, std::move(data)});
    }
    zip_close(archive);
    *entries = std::move(out);
    return std::nullopt;
}

} // namespace ZipPackage
