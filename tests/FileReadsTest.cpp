#include "TestSupport.h"

#include "FileReads.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Bytes that tell every position apart, so a piece moved to the wrong place shows.
QByteArray pattern(qsizetype size, char seed)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(seed + i * 7 + i / 251);
    return out;
}

} // namespace

// Files of every size read one after another: each one's bytes stay whole and in place while
// later files fill the memory behind them and move on to further blocks.
TEST(FileReads, EveryFileKeepsItsBytesWhileMoreAreRead)
{
    QTemporaryDir dir;
    const qsizetype sizes[] = {0, 1, 100, 300 << 10, 5 << 20, 9 << 20, 10, 4 << 20, 3};
    QList<QByteArray> contents;
    QStringList paths;
    for (qsizetype size : sizes) {
        paths.append(dir.path() + QStringLiteral("/Таблица %1.dat").arg(paths.size()));
        contents.append(pattern(size, char(paths.size())));
        writeBytes(paths.last(), contents.last());
    }
    FileReads reads;
    for (int round = 0; round < 2; ++round) {
        std::vector<const FileReads::File *> got;
        for (const QString &p : paths)
            got.push_back(&reads.read(p));
        for (qsizetype i = 0; i < paths.size(); ++i) {
            ASSERT_TRUE(got[size_t(i)]->found) << i;
            EXPECT_FALSE(got[size_t(i)]->failure) << i;
            EXPECT_TRUE(got[size_t(i)]->bytes == contents[i]) << "file " << i << ", round " << round;
        }
        // The next command reads again into the memory this one used.
        reads.clear();
    }
}

TEST(FileReads, SecondLookReadsNothingUntilCleared)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Котельная.dat");
    writeBytes(path, "old");
    FileReads reads;
    EXPECT_TRUE(reads.read(path).bytes == QByteArrayView("old"));
    const qint64 calls = reads.systemCalls();
    writeBytes(path, "new bytes");
    EXPECT_TRUE(reads.read(path).bytes == QByteArrayView("old")) << "one command sees one state of a file";
    EXPECT_EQ(reads.systemCalls(), calls);
    reads.clear();
    EXPECT_TRUE(reads.read(path).bytes == QByteArrayView("new bytes"));
}

// A missing file is no fault; one that exists but cannot be read is, and its name is told.
TEST(FileReads, MissingIsToldApartFromUnreadable)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Цех.dat");
    ASSERT_TRUE(QDir().mkpath(folder));
    FileReads reads;
    const struct {
        QString path;
        bool failure;
    } cases[] = {
        {dir.path() + QStringLiteral("/Нет.dat"), false},
        {dir.path() + QStringLiteral("/Нет/Нет.dat"), false},
        {folder, true},
    };
    for (const auto &c : cases) {
        const FileReads::File &f = reads.read(c.path);
        EXPECT_FALSE(f.found) << c.path.toStdString();
        ASSERT_EQ(bool(f.failure), c.failure) << c.path.toStdString();
        if (c.failure) {
            EXPECT_TRUE(f.failure->contains(QDir::toNativeSeparators(c.path))) << f.failure->toStdString();
        }
    }
}

// Tables planted in a base cannot make one command hold without end, nor stay in memory after
// it: a file past the command's bound is refused by name, the next command reads it, and clear()
// keeps no more than its bound.
TEST(FileReads, WhatOneCommandHoldsAndKeepsIsBounded)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths.append(dir.path() + QStringLiteral("/Объект %1.dat").arg(i));
        writeBytes(paths.last(), pattern(qsizetype(600) << 10, char(i)));
    }
    const qint64 kept = qint64(8) << 20;
    FileReads reads(qint64(1) << 20, kept);
    EXPECT_TRUE(reads.read(paths[0]).found);
    const FileReads::File &over = reads.read(paths[1]);
    EXPECT_FALSE(over.found);
    ASSERT_TRUE(over.failure);
    EXPECT_TRUE(over.failure->contains(QDir::toNativeSeparators(paths[1]))) << over.failure->toStdString();
    EXPECT_TRUE(reads.read(paths[0]).found) << "what was read stays";
    reads.clear();
    EXPECT_TRUE(reads.read(paths[1]).found);

    // A file far larger than a block takes a block of its own, which the next command does not get.
    const QString large = dir.path() + QStringLiteral("/Большой.dat");
    writeBytes(large, pattern(qsizetype(20) << 20, 'L'));
    FileReads wide(FileReads::DefaultTotal, kept);
    EXPECT_TRUE(wide.read(paths[0]).found);
    EXPECT_TRUE(wide.read(large).found);
    EXPECT_GT(wide.blockBytes(), kept);
    wide.clear();
    EXPECT_LE(wide.blockBytes(), kept);
    EXPECT_TRUE(wide.read(large).bytes == pattern(qsizetype(20) << 20, 'L'));
}
