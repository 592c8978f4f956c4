#include "TestSupport.h"
#include "ZipArchiver.h"
#include "ZipPackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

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
    ASSERT_EQ(ZipArchiver::unzip(archive, target, &written), std::nullopt);
    EXPECT_EQ(filesUnder(target + QStringLiteral("/Reserv")), filesUnder(source));
    EXPECT_EQ(written.size(), 4);
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Reserv/Empty")).isDir());
    // A program packed on Unix can be started after unpacking.
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Reserv/setup/Dravel_Setup.exe")).isExecutable());
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/Reserv/History.dat")).isExecutable());

    // Unpacking again replaces the files.
    writeBytes(target + QStringLiteral("/Reserv/History.dat"), "changed");
    ASSERT_EQ(ZipArchiver::unzip(archive, target), std::nullopt);
    EXPECT_EQ(filesUnder(target + QStringLiteral("/Reserv")), filesUnder(source));

    EXPECT_NE(ZipArchiver::zipFolder(dir.filePath(QStringLiteral("missing")), archive), std::nullopt);
    EXPECT_NE(ZipArchiver::unzip(source + QStringLiteral("/History.dat"), target), std::nullopt) << "not an archive";
}

// An archive with an entry that would land outside the target folder is refused whole: not
// even its harmless entries are written.
TEST(ZipArchiver, EntriesOutsideTheFolderAreRefused)
{
    for (const char *bad : {"../evil.txt", "/tmp/evil.txt", "setup/../../evil.txt", "..\\evil.txt", "C:/evil.txt",
                            "setup/..", "C:evil.txt"}) {
        SCOPED_TRACE(bad);
        QTemporaryDir dir;
        QByteArray package;
        ASSERT_EQ(ZipPackage::build({{QStringLiteral("good.txt"), "fine"}, {QString::fromLatin1(bad), "evil"}}, &package),
                  std::nullopt);
        const QString archive = dir.filePath(QStringLiteral("update.zip"));
        writeBytes(archive, package);
        const QString target = dir.filePath(QStringLiteral("Downloads/inner"));
        QDir().mkpath(target);

        const Error e = ZipArchiver::unzip(archive, target);
        ASSERT_NE(e, std::nullopt);
        EXPECT_TRUE(e->contains(QString::fromLatin1(bad))) << e->toStdString();
        EXPECT_TRUE(filesUnder(dir.path() + QStringLiteral("/Downloads")).empty());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("evil.txt"))));
    }
}
