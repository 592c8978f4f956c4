#include "TestSupport.h"
#include "ZipArchiver.h"
#include "ZipPackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace {

// Relative path -> bytes of every file under a folder.
std::map<QString, QByteArray> filesUnder(const QString &folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(folder).relativeFilePath(path)] = readBytes(path);
    }
    return out;
}

} // namespace

// A folder packed and unpacked comes back byte for byte, under the prefix, with its empty
// sub-folders.
TEST(ZipArchiver, FolderRoundTrip)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("DBF"));
    writeBytes(source + QStringLiteral("/Приборы КИП и А СКЛАД.dat"), cp1251(QStringLiteral("№\tНаименование\r\n")));
    writeBytes(source + QStringLiteral("/History.dat"), QByteArray("\x00\x01\xff binary", 10));
    writeBytes(source + QStringLiteral("/Photo/Манометр МП-100.jpg"), QByteArray(70000, 'x'));
    QDir().mkpath(source + QStringLiteral("/Empty"));
    writeBytes(source + QStringLiteral("/setup/Dravel_Setup.exe"), "#!/bin/sh\n");
    QFile::setPermissions(source + QStringLiteral("/setup/Dravel_Setup.exe"),
                          QFile::permissions(source + QStringLiteral("/setup/Dravel_Setup.exe")) | QFileDevice::ExeOwner);
    const QString archive = dir.filePath(QStringLiteral("Base.zip"));

    ASSERT_EQ(ZipArchiver::zipFolder(source, archive, QStringLiteral("Reserv/")), std::nullopt);
    const QString target = dir.filePath(QStringLiteral("out"));
    QStringList written;
    constexpr qint64 Bound = 1 << 20;
    ASSERT_EQ(ZipArchiver::unzip(readBytes(archive), QStringLiteral("Base.zip"), target, Bound, &written), std::nullopt);
    EXPECT_EQ(filesUnder(target + QStringLiteral("/Reserv")), filesUnder(source));
    EXPECT_EQ(written.size(), 4);
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Reserv/Empty")).isDir());
    // A program packed on Unix can be started after unpacking.
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Reserv/setup/Dravel_Setup.exe")).isExecutable());
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/Reserv/History.dat")).isExecutable());

    // Unpacking again replaces the files.
    writeBytes(target + QStringLiteral("/Reserv/History.dat"), "changed");
    ASSERT_EQ(ZipArchiver::unzip(readBytes(archive), QStringLiteral("Base.zip"), target, Bound), std::nullopt);
    EXPECT_EQ(filesUnder(target + QStringLiteral("/Reserv")), filesUnder(source));

    EXPECT_NE(ZipArchiver::zipFolder(dir.filePath(QStringLiteral("missing")), archive), std::nullopt);
    // Not an archive: said in Russian first, then in libzip's words.
    EXPECT_EQ(ZipArchiver::unzip(readBytes(source + QStringLiteral("/History.dat")), QStringLiteral("History.dat"), target, Bound),
              Error(QStringLiteral("Не удалось открыть архив History.dat: это не архив zip (Not a zip archive)")));
}

// A package with "good.txt" and a symbolic link "setup/link" to a file outside.
QByteArray packageWithLink()
{
    zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    zip_source_keep(memory);
    zip_t *za = zip_open_from_source(memory, ZIP_TRUNCATE, nullptr);
    static const char good[] = "fine", target[] = "/etc/passwd";
    zip_file_add(za, "good.txt", zip_source_buffer(za, good, sizeof good - 1, 0), 0);
    const zip_int64_t link = zip_file_add(za, "setup/link", zip_source_buffer(za, target, sizeof target - 1, 0), 0);
    zip_file_set_external_attributes(za, zip_uint64_t(link), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
    zip_close(za);
    return ZipPackage::takeMemoryArchive(memory).value_or(QByteArray());
}

// An archive with an entry that would land outside the target folder, or that is a link, is
// refused whole: not even its harmless entries are written.
TEST(ZipArchiver, EntriesOutsideTheFolderAreRefused)
{
    std::vector<std::pair<QString, QByteArray>> cases;
    for (const char *bad : {"../evil.txt", "/tmp/evil.txt", "setup/../../evil.txt", "..\\evil.txt", "C:/evil.txt",
                            "setup/..", "C:evil.txt"}) {
        QByteArray package;
        EXPECT_EQ(ZipPackage::build({{QStringLiteral("good.txt"), "fine"}, {QString::fromLatin1(bad), "evil"}}, &package),
                  std::nullopt);
        cases.emplace_back(QString::fromLatin1(bad), package);
    }
    cases.emplace_back(QStringLiteral("setup/link"), packageWithLink());
    for (const auto &[bad, package] : cases) {
        SCOPED_TRACE(bad.toStdString());
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Downloads/inner"));
        QDir().mkpath(target);

        const Error e = ZipArchiver::unzip(package, QStringLiteral("update.zip"), target, 1 << 20);
        ASSERT_NE(e, std::nullopt);
        EXPECT_TRUE(e->contains(bad)) << e->toStdString();
        EXPECT_TRUE(filesUnder(dir.path() + QStringLiteral("/Downloads")).empty());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("evil.txt"))));
    }
}

// The files of an archive may take the bound together and no more: one over it is refused before
// its first file is written.
TEST(ZipArchiver, UnpackedTotalIsBounded)
{
    QByteArray package;
    ASSERT_EQ(ZipPackage::build({{QStringLiteral("a.bin"), QByteArray(600, '0')}, {QStringLiteral("b.bin"), QByteArray(600, '1')}},
                                &package),
              std::nullopt);
    for (const qint64 bound : {qint64(1200), qint64(1199)}) {
        SCOPED_TRACE(bound);
        QTemporaryDir dir;
        const Error e = ZipArchiver::unzip(package, QStringLiteral("big.zip"), dir.path(), bound);
        if (bound == 1200) {
            EXPECT_EQ(e, std::nullopt);
            continue;
        }
        ASSERT_NE(e, std::nullopt);
        EXPECT_EQ(*e, QStringLiteral("Архив big.zip не распакован: его файлы занимают больше 1199 байт"));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b.bin"))));
    }
}
