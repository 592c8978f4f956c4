#include "EditorFixture.h"
#include "GridPlaces.h"

#include "AdminCheck.h"
#include "BaseDeletion.h"
#include "Catalogues.h"
#include "FileOps.h"
#include "FileTransaction.h"
#include "FtpLogin.h"
#include "InPlaceEdit.h"
#include "InstrumentEditor.h"
#include "InstrumentRemoval.h"
#include "InstrumentRow.h"
#include "NamedTableStore.h"
#include "SaveFile.h"
#include "Settings.h"
#include "TextLines.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <map>

namespace {

// A disk on which reading one file fails part-way, as on a network mount that drops: every
// read, or only the first `failures` reads. It opens and writes as usual, so a command that
// wrote the file back from a failed read would show.
class FailingReads : public SaveFile::FileLayer
{
public:
    FailingReads(const QString &path, int failures)
        : m_target(QFileInfo(path).canonicalFilePath())
        , m_left(failures)
        , m_use(*this)
    {
    }
    int openAt(int dir, const char *name, int flags, mode_t mode) override
    {
        const int fd = FileLayer::openAt(dir, name, flags, mode);
        if (fd >= 0 && (flags & O_ACCMODE) == O_RDONLY && !(flags & O_DIRECTORY)
            && QFileInfo(QFile::decodeName(pathOf(dir, name))).canonicalFilePath() == m_target)
            m_fds.insert(fd);
        return fd;
    }
    ssize_t read(int fd, void *data, size_t size) override
    {
        if (m_fds.contains(fd) && m_left != 0) {
            if (m_left > 0)
                --m_left;
            errno = EIO;
            return -1;
        }
        return FileLayer::read(fd, data, size);
    }
    int close(int fd) override
    {
        m_fds.remove(fd);
        return FileLayer::close(fd);
    }
    int sync(int) override { return 0; }

private:
    QString m_target;
    int m_left; // -1: every read fails
    QSet<int> m_fds;
    SaveFile::ScopedFileLayer m_use;
};

const QString Row = QStringLiteral("1|Манометр|МП-100|F1|I1|-|0-10|0,1|1,5|2020|12|01.01.2024|01.01.2025|");

// A selected base with one instrument in the warehouse, its numbers registered, the catalogues,
// an object and an organisation, and a drive D whose bases folder lists the bases A and B.
struct Base : ListFixture
{
    Base()
        : ListFixture({Row})
    {
        setLines(QStringLiteral("NumberFaq.bin"), {"F1", "T-2", "T-3"});
        setLines(QStringLiteral("NumberInv.bin"), {"I1"});
        setLines(QStringLiteral("Klass.bin"), {"1,5", "0,5", "1,0", "2,5", "0,25", "4,0"});
        setLines(QStringLiteral("Object.bin"), {"Котёл"});
        FileOps::CopyFiles(dbf + "MaskObj.dat", dbf + "Котёл.dat");
        FileOps::CopyFiles(dbf + "MaskC.dat", dbf + "КотёлC.dat");
        setLines(QStringLiteral("Vneshka.bin"), {"ЦСМ"});
        FileOps::CopyFiles(dbf + "Mask.dat", dbf + "ЦСМ.dat");
        p.session.LocBaseName = QStringLiteral("Test");
        grid.setRow(1);

        drive = p.makeDrive();
        for (const char *name : {"A", "B"})
            FileOps::CopyFiles(p.dir() + QStringLiteral("NulDBF"), bases() + QString::fromLatin1(name) + QStringLiteral("/DBF"));
        writeBytes(bases() + QStringLiteral("L_BaseList.txt"), crlfLines({"A", "B", "Новая база-3"}));
    }
    QString bases() const { return drive + QStringLiteral("/Dravelin Bases/"); }

    QString drive;
};

EditorFields newInstrument()
{
    EditorFields f;
    f.name = QStringLiteral("Манометр");
    f.model = QStringLiteral("МП-160");
    f.faqN = QStringLiteral("X-5");
    f.techAttr = QStringLiteral("0-16");
    f.klass = QStringLiteral("0,6");
    f.year = QStringLiteral("2023");
    return f;
}

} // namespace

// No command writes a list back from a read that failed: every read of the list failing, or for
// the commands that write in one transaction only the first, the list keeps its bytes and the
// user learns which file could not be read.
TEST(UnreadList, IsNeverWrittenBackAndTheErrorNamesIt)
{
    using Act = std::function<void(Base &)>;
    const struct
    {
        const char *name;
        QString file; // in the data folder, or "drive:" + a file of the drive's bases folder
        bool firstReadOnly;
        Act act;
        QStringList alsoUnchanged; // files of the data folder the refused command leaves alone
    } cases[] = {
        {"CataloguePlus", "Klass.bin", false, [](Base &b) { Catalogues(b.p.session).plus(Catalogues::Klass, "0,6"); }, {}},
        {"CatalogueMinus", "Klass.bin", false,
         [](Base &b) {
             b.p.prompts.answers = {Prompts::Yes};
             Catalogues(b.p.session).minus(Catalogues::Klass, "0,5");
         },
         {}},
        {"AddTakesItsClassToTheCatalogue", "Klass.bin", false,
         [](Base &b) {
             EditorFields f = newInstrument();
             (void)InstrumentEditor(b.p.session, b.grid, b.table).add(f);
         },
         {}},
        {"AddChecksItsNumber", "NumberFaq.bin", false,
         [](Base &b) {
             EditorFields f = newInstrument();
             (void)InstrumentEditor(b.p.session, b.grid, b.table).add(f);
         },
         {"Приборы КИП и А СКЛАД.dat", "History.dat"}},
        {"EditorNumberChange", "NumberFaq.bin", false,
         [](Base &b) {
             b.p.prompts.answers = {Prompts::Yes};
             EditorFields f;
             f.faqN = QStringLiteral("X-5");
             (void)InstrumentEditor(b.p.session, b.grid, b.table).edit(f);
         },
         {"Приборы КИП и А СКЛАД.dat", "History.dat"}},
        {"EditorNumberChangeFirstRead", "NumberFaq.bin", true,
         [](Base &b) {
             b.p.prompts.answers = {Prompts::Yes};
             EditorFields f;
             f.faqN = QStringLiteral("X-5");
             (void)InstrumentEditor(b.p.session, b.grid, b.table).edit(f);
         },
         {"Приборы КИП и А СКЛАД.dat", "History.dat"}},
        {"InPlaceNumberChange", "NumberFaq.bin", false,
         [](Base &b) {
             RegistryFiles numbers(b.p.session);
             InPlaceEdit edit(b.p.session, numbers);
             ASSERT_TRUE(edit.press(b.grid, true, ColFaqN, 1));
             b.grid.setCells(ColFaqN, 1, QStringLiteral("X-5"));
             edit.end(b.grid, b.table);
         },
         {}},
        {"InstrumentDeletionFirstRead", "NumberFaq.bin", true,
         [](Base &b) {
             b.p.prompts.answers = {Prompts::Yes};
             InstrumentRemoval(b.p.session).run(InstrumentRemoval::Command::Delete, b.grid, b.table);
         },
         {"Приборы КИП и А СКЛАД.dat", "History.dat"}},
        {"ObjectCreate", "Object.bin", false,
         [](Base &b) {
             GridPlaces host;
             FakePanel panel;
             ObjectStore(b.p.session, host, panel).create("Бак", {"Котёл"});
         },
         {"History.dat"}},
        {"ObjectCreateFirstRead", "Object.bin", true,
         [](Base &b) {
             GridPlaces host;
             FakePanel panel;
             ObjectStore(b.p.session, host, panel).create("Бак", {"Котёл"});
         },
         {"History.dat"}},
        {"OrganisationCreate", "Vneshka.bin", false,
         [](Base &b) {
             GridPlaces host;
             FakePanel panel;
             OrganisationStore(b.p.session, host, panel).create("Завод", {"ЦСМ"});
         },
         {"History.dat"}},
        {"OrganisationCreateFirstRead", "Vneshka.bin", true,
         [](Base &b) {
             GridPlaces host;
             FakePanel panel;
             OrganisationStore(b.p.session, host, panel).create("Завод", {"ЦСМ"});
         },
         {"History.dat"}},
        {"BaseDeletion", "drive:L_BaseList.txt", false,
         [](Base &b) {
             b.p.session.LocBaseName.clear();
             b.p.prompts.folders = {b.drive, b.bases() + "A"};
             BaseDeletion(b.p.session).run();
             EXPECT_TRUE(QFileInfo(b.bases() + "A").isDir());
         },
         {}},
        {"SettingsSave", "Guard.cat", false,
         [](Base &b) {
             SettingsForm form;
             form.orgName = QStringLiteral("ООО \"Ромашка\"");
             EXPECT_EQ(Settings::save(b.p.session, form), Settings::SaveResult::Failed);
         },
         {}},
        {"AdministratorCheck", "Guard.cat", false,
         [](Base &b) {
             b.p.prompts.answers = {Prompts::Yes};
             EXPECT_FALSE(InstrumentRemoval(b.p.session).run(InstrumentRemoval::Command::Delete, b.grid, b.table));
             EXPECT_FALSE(b.p.prompts.log.contains(QStringLiteral("password")));
         },
         {"Приборы КИП и А СКЛАД.dat", "NumberFaq.bin", "History.dat"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Base b;
        const bool onDrive = c.file.startsWith(QStringLiteral("drive:"));
        const QString file = onDrive ? b.bases() + c.file.mid(6) : b.dbf + c.file;
        // Settings with a password: an unread check must not let anybody pass.
        if (c.file == QStringLiteral("Guard.cat"))
            writeBytes(file, crlfLines({AdminCheck::hashPassword(QStringLiteral("secret"), 1), QString(), "Date or Quarter"}));
        const QByteArray before = readBytes(file);
        std::map<QString, QByteArray> others;
        for (const QString &name : c.alsoUnchanged)
            others[name] = readBytes(b.dbf + name);
        {
            FailingReads disk(file, c.firstReadOnly ? 1 : -1);
            c.act(b);
        }
        EXPECT_EQ(readBytes(file), before);
        for (const auto &[name, bytes] : others)
            EXPECT_EQ(readBytes(b.dbf + name), bytes) << name.toStdString();
        const QStringList errors = b.p.prompts.log.filter(QRegularExpression(QStringLiteral("^error: ")));
        EXPECT_FALSE(errors.filter(QDir::toNativeSeparators(file)).isEmpty()) << b.shown().join('\n').toStdString();
    }
}

// A transaction writes a file only while it holds what its change was made from: a list read
// before someone else wrote it is not written over that write.
TEST(UnreadList, TransactionRefusesAFileChangedSinceItWasRead)
{
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("Object.bin"));
    const QString table = dir.filePath(QStringLiteral("Бак.dat"));
    writeBytes(list, crlfLines({"Котёл"}));
    const TextLines::Read read = TextLines::read(list);
    writeBytes(list, crlfLines({"Котёл", "Насос"})); // another user's object

    const FileTransaction::Outcome out = FileTransaction::commit(
        dir.path(), {{table, "table\r\n"},
                     {list, crlfLines({"Бак", "Котёл"}), FileTransaction::Change::Kind::Replace, FileTransaction::basisOf(read)}});

    EXPECT_FALSE(out.stands);
    ASSERT_TRUE(out.error);
    EXPECT_TRUE(out.error->contains(QDir::toNativeSeparators(list))) << out.error->toStdString();
    EXPECT_EQ(readBytes(list), crlfLines({"Котёл", "Насос"}));
    EXPECT_FALSE(QFileInfo::exists(table));

    // The same change made from what the file holds now stands.
    const TextLines::Read again = TextLines::read(list);
    EXPECT_TRUE(FileTransaction::commit(dir.path(), {{list, crlfLines({"Бак", "Котёл", "Насос"}),
                                                      FileTransaction::Change::Kind::Replace, FileTransaction::basisOf(again)}})
                    .stands);
}

// The TLS marks of every server stay as they are when they cannot be read: the log-in is refused
// (whether this server spoke TLS before is not known) instead of the file being written anew
// with this server alone.
TEST(UnreadList, FtpTlsMarksAreNotWrittenOverAndTheLogInIsRefused)
{
    TempProgram p;
    const QString marks = p.path(FtpLogin::marksFileName());
    writeBytes(marks, crlfLines({"ftp.example.org:21", "backup.example.org:990"}));
    FailingReads disk(marks, -1);
    FtpClient client;

    const Error e = FtpLogin::connect(client, FtpAccount{QStringLiteral("127.0.0.1"), 1, "u", "p"}, p.dir(), p.prompts,
                                     QStringLiteral("копию базы"));

    ASSERT_TRUE(e);
    EXPECT_TRUE(e->contains(QDir::toNativeSeparators(marks))) << e->toStdString();
    EXPECT_EQ(readBytes(marks), crlfLines({"ftp.example.org:21", "backup.example.org:990"}));
}
