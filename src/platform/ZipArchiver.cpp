#include "ZipArchiver.h"
#include "ZipPackage.h"

#include "SaveFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <vector>

namespace ZipArchiver {
namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The archive's own words for what went wrong.
QString archiveError(zip_t *archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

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

constexpr int Thousandths = 1000;

void packed(zip_t *, double share, void *user)
{
    report(*static_cast<const Progress *>(user), int(share * Thousandths), Thousandths);
}

Error pack(const QString &folder, const QString &archive, const QString &prefix, const Progress &progress);

} // namespace

Error zipFolder(const QString &folder, const QString &archive, const QString &prefix, const Progress &progress)
{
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
    QDirIterator it(root.absolutePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    std::sort(paths.begin(), paths.end());

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *za = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &error) : nullptr;
    if (!za) {
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        if (memory)
            zip_source_free(memory);
        return QStringLiteral("Не удалось создать архив %1: %2").arg(native(archive), text);
    }
    zip_error_fini(&error);
    // The archive closes its source; keep ours to read the result back.
    zip_source_keep(memory);

    auto fail = [&](const QString &text) -> Error {
        zip_discard(za);
        zip_source_free(memory);
        return QStringLiteral("Не удалось упаковать %1 в архив %2: %3").arg(native(folder), native(archive), text);
    };
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isSymLink())
            continue;
        const QByteArray name = (prefix + root.relativeFilePath(path)).toUtf8();
        if (info.isDir()) {
            if (zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8) < 0)
                return fail(archiveError(za));
            continue;
        }
        zip_source_t *source = zip_source_file(za, QFile::encodeName(path).constData(), 0, -1);
        if (!source)
            return fail(native(path) + QStringLiteral(": ") + archiveError(za));
        if (zip_file_add(za, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            return fail(native(path) + QStringLiteral(": ") + archiveError(za));
        }
    }
    // The files are read and compressed only now.
    if (progress)
        zip_register_progress_callback_with_state(za, 1.0 / Thousandths, packed, nullptr,
                                                  const_cast<Progress *>(&progress));
    if (zip_close(za) < 0)
        return fail(archiveError(za));

    const std::optional<QByteArray> bytes = ZipPackage::takeMemoryArchive(memory);
    if (!bytes)
        return QStringLiteral("Не удалось собрать архив %1").arg(native(archive));
    return SaveFile::write(archive, *bytes);
}

} // namespace

Error unzip(const QString &archive, const QString &folder, QStringList *written)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return QStringLiteral("Не удалось открыть архив %1: %2").arg(native(archive), text);
    }
    const QString target = QDir(folder).absolutePath();

    // Every entry is checked before the first one is written.
    std::vector<Member> members;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        Member m;
        m.index = zip_uint64_t(i);
        m.path = entryPath(name);
        m.folder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, m.index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX)
            m.mode = attributes >> 16;
        const QString landing = QDir::cleanPath(target + QLatin1Char('/') + m.path);
        if (m.path.isEmpty() || !landing.startsWith(target + QLatin1Char('/')) || S_ISLNK(m.mode)) {
            zip_close(za);
            return QStringLiteral("Архив %1 не распакован: элемент \"%2\" указывает за пределы папки %3")
                .arg(native(archive), name, native(target));
        }
        members.push_back(m);
    }

    Error result;
    for (const Member &m : members) {
        const QString path = target + QLatin1Char('/') + m.path;
        if (m.folder) {
            if (!QDir().mkpath(path)) {
                result = QStringLiteral("Не удалось создать папку %1").arg(native(path));
                break;
            }
            continue;
        }
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            result = QStringLiteral("Не удалось создать папку %1").arg(native(QFileInfo(path).absolutePath()));
            break;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        zip_file_t *f = zip_stat_index(za, m.index, 0, &st) == 0 ? zip_fopen_index(za, m.index, 0) : nullptr;
        if (!f) {
            result = QStringLiteral("Не удалось прочитать %1 из архива %2: %3").arg(m.path, native(archive), archiveError(za));
            break;
        }
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = st.size ? zip_fread(f, data.data(), st.size) : 0;
        zip_fclose(f);
        if (got != zip_int64_t(st.size)) {
            result = QStringLiteral("Не удалось прочитать %1 из архива %2").arg(m.path, native(archive));
            break;
        }
        if ((result = SaveFile::write(path, data)))
            break;
        // A program packed on Unix stays runnable.
        if (m.mode & 0111) {
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser
                                            | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        }
        if (written)
            written->append(path);
    }
    zip_close(za);
    return result;
}

} // namespace ZipArchiver
