#include "TestSupport.h"

#include "BaseSelection.h"
#include "DataFolderCheck.h"
#include "OperationalArchives.h"
#include "ReserveCopies.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// A copy is whole when it holds the files every base has. The table of an object or organisation
// that a list names is not one of them: lists may name one whose table is gone, and a faithful copy
// of such a base lacks it too.
TEST(DataFolderCheck, CopyIsWholeWithTheFilesEveryBaseHas)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    addListTables(dbf);
    writeBytes(dbf + QStringLiteral("Object.bin"),
               crlfLines({QStringLiteral("Котёл"), QStringLiteral("../Котёл"), QStringLiteral("/etc/passwd")}));
    writeBytes(dbf + QStringLiteral("Vneshka.bin"), crlfLines({QStringLiteral("ЦСМ")}));
    EXPECT_EQ(DataFolderCheck::missingFiles(dbf), QStringList());

    const QString outside = p.dir() + QStringLiteral("elsewhere.bin");
    writeBytes(outside, "list");
    const struct {
        const char *file;
        bool link; // a link in the file's place instead of the file
    } cases[] = {
        {"Object.bin", false},    {"Vneshka.bin", true},   {"Name.bin", false},    {"Delen.bin", false},
        {"Guard.cat", true},      {"Mask.dat", false},     {"MaskGraph.dat", false}, {"NumberFaq.bin", false},
        {"NumberInv.bin", false}, {"Приборы КИП и А на СПИСАНИЕ.dat", false},
    };
    for (const auto &c : cases) {
        const QString file = QString::fromUtf8(c.file);
        SCOPED_TRACE(c.file);
        const QByteArray bytes = readBytes(dbf + file);
        ASSERT_TRUE(QFile::remove(dbf + file));
        if (c.link) {
            ASSERT_TRUE(QFile::link(outside, dbf + file));
        }
        EXPECT_EQ(DataFolderCheck::missingFiles(dbf), QStringList{file});
        QFile::remove(dbf + file);
        writeBytes(dbf + file, bytes);
    }
}

namespace {

// A base whose lists name an object and an organisation without their tables, as a base may be
// left after a crash or by hand; the list tables as the first start makes them.
struct BaseWithListedTablesMissing
{
    BaseWithListedTablesMissing()
    {
        dbf = p.makeBase();
        EXPECT_FALSE(BaseSelection::read(p.session));
        base = p.session.BaseDir;
        addListTables(dbf);
        writeBytes(dbf + QStringLiteral("Object.bin"), crlfLines({QStringLiteral("Пустой"), QStringLiteral("Котельная")}));
        writeBytes(dbf + QStringLiteral("Котельная.dat"), readBytes(dbf + QStringLiteral("MaskObj.dat")));
        writeBytes(dbf + QStringLiteral("КотельнаяC.dat"), readBytes(dbf + QStringLiteral("MaskC.dat")));
        writeBytes(dbf + QStringLiteral("Vneshka.bin"), crlfLines({QStringLiteral("ЦСМ")}));
        writeBytes(base + QStringLiteral("Photo/1.jpg"), "photo");
    }
    TempProgram p;
    ScriptedChooser chooser;
    QString dbf, base;
};

} // namespace

// The archive of such a base, made at start-up or by the menu, and its reserve copy restore it as
// it was; a copy that lacks a list table is still refused, and the base stays as it is.
TEST(DataFolderCheck, CopiesOfABaseListingTablesItLacksRestore)
{
    for (bool reserve : {false, true}) {
        SCOPED_TRACE(reserve ? "reserve copy" : "operational archive");
        BaseWithListedTablesMissing b;
        OperationalArchives archives(b.p.session, b.chooser.fn());
        ReserveCopies copies(b.p.session, b.chooser.fn());
        const QString drive = b.p.makeDrive();
        QString copy, copyData;
        if (reserve) {
            b.p.prompts.folders = {drive};
            copies.make();
            copy = drive + QStringLiteral("/Dravelin Keeper/Test 15.03.2024-10.20.30");
            copyData = copy + QStringLiteral("/DBF");
        } else {
            ASSERT_FALSE(archives.BackUpBase());
            copy = b.base + QStringLiteral("BackUp/15.03.2024 - 10.20.30");
            copyData = copy;
        }
        const auto original = snapshot(b.dbf);
        ASSERT_EQ(snapshot(copyData), original);
        ASSERT_FALSE(QFile::exists(copyData + QStringLiteral("/Пустой.dat")));
        auto restore = [&] {
            b.p.prompts.log.clear();
            b.p.prompts.folders = {drive};
            b.chooser.picks = {copy};
            return reserve ? copies.restore() : archives.restore();
        };

        writeBytes(b.dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), "changed after the copy");
        EXPECT_EQ(restore(), OperationalArchives::Outcome::Restart) << b.p.prompts.log.join(u'\n').toStdString();
        EXPECT_EQ(b.p.prompts.log.last(),
                  QStringLiteral("message: База успешно восстановлена из архива.\r\nПрограмма будет перезапущена."));
        EXPECT_EQ(snapshot(b.dbf), original);

        // Without a list table the copy is not whole.
        const QString list = QStringLiteral("Приборы КИП и А в РЕМОНТ.dat");
        ASSERT_TRUE(QFile::remove(copyData + QLatin1Char('/') + list));
        const auto before = snapshot(b.base);
        EXPECT_EQ(restore(), OperationalArchives::Outcome::Stay);
        EXPECT_TRUE(b.p.prompts.log.last().endsWith(list + (reserve ? QString() : QStringLiteral(".\rБаза не изменена."))))
            << b.p.prompts.log.last().toStdString();
        EXPECT_EQ(snapshot(b.base), before);
    }
}
