#include "TestSupport.h"

#include "FileTransaction.h"
#include "SaveFile.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using FileTransaction::Fault;

// Puts a fault into the n-th step of the next commits (1: the record, 2 and 3: the files, then
// the removal of the record) or into every write of one file; clears it when the test ends.
class Faults
{
public:
    ~Faults() { FileTransaction::setHook({}); }
    void atStep(int n, Fault f)
    {
        FileTransaction::setHook([n, f, step = 0](const QString &) mutable { return ++step == n ? f : Fault::None; });
    }
    void onFile(const QString &name, Fault f, int times = 1000)
    {
        FileTransaction::setHook([name, f, times](const QString &path) mutable {
            return QFileInfo(path).fileName() == name && times-- > 0 ? f : Fault::None;
        });
    }
};

class Transaction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = tmp.path() + "/";
        writeBytes(dir + "A.dat", "old A\r\n");
        writeBytes(dir + "B.dat", "old B\r\n");
    }
    FileTransaction::Outcome commit()
    {
        return FileTransaction::commit(dir, {{dir + "A.dat", "new A\r\n"}, {dir + "B.dat", "new B, longer\r\n"}});
    }
    QByteArray a() const { return readBytes(dir + "A.dat"); }
    QByteArray b() const { return readBytes(dir + "B.dat"); }
    bool recordLeft() const { return QFileInfo::exists(dir + FileTransaction::recordName()); }

    QTemporaryDir tmp;
    QString dir;
    Faults faults;
};

} // namespace

// A crash before any step of a commit, then a start: both files are old or both are new, never
// one of each, and the record is gone.
TEST_F(Transaction, CrashAtEveryStepEndsAllOldOrAllNew)
{
    const struct {
        int step;
        bool isNew;
    } cases[] = {{1, false}, {2, true}, {3, true}, {4, true}, {5, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        SetUp();
        faults.atStep(c.step, Fault::Crash);
        EXPECT_TRUE(commit().stands);
        faults.atStep(0, Fault::None);
        EXPECT_EQ(recordLeft(), c.step > 1 && c.step < 5);
        EXPECT_FALSE(FileTransaction::recover(dir));
        EXPECT_EQ(a(), c.isNew ? "new A\r\n" : "old A\r\n");
        EXPECT_EQ(b(), c.isNew ? "new B, longer\r\n" : "old B\r\n");
        EXPECT_FALSE(recordLeft());
        EXPECT_FALSE(FileTransaction::recover(dir)); // a second start changes nothing
        EXPECT_EQ(a(), c.isNew ? "new A\r\n" : "old A\r\n");
    }
}

// A record cut off while it was written was made before any file changed: it is dropped.
TEST_F(Transaction, CutOffRecordIsDroppedAndTheFilesStayOld)
{
    faults.atStep(2, Fault::Crash);
    commit();
    const QByteArray whole = readBytes(dir + FileTransaction::recordName());
    for (qsizetype cut : {qsizetype(0), qsizetype(10), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        writeBytes(dir + FileTransaction::recordName(), whole.left(cut));
        EXPECT_FALSE(FileTransaction::recover(dir));
        EXPECT_FALSE(recordLeft());
        EXPECT_EQ(a(), "old A\r\n");
        EXPECT_EQ(b(), "old B\r\n");
    }
}

// Only files that still hold the old content are written: one saved again after the record
// was left keeps its later content.
TEST_F(Transaction, RecoveryLeavesAFileChangedSinceAlone)
{
    faults.atStep(3, Fault::Crash);
    commit();
    writeBytes(dir + "A.dat", "A edited later\r\n");
    EXPECT_FALSE(FileTransaction::recover(dir));
    EXPECT_EQ(a(), "A edited later\r\n");
    EXPECT_EQ(b(), "new B, longer\r\n");
}

TEST_F(Transaction, FailedWriteChangesNothingAndNamesTheFile)
{
    for (const char *name : {"A.dat", "B.dat", "Transaction.tmp"}) {
        SCOPED_TRACE(name);
        SetUp();
        faults.onFile(name, Fault::Failure, 1);
        const auto out = commit();
        EXPECT_FALSE(out.stands);
        ASSERT_TRUE(out.error);
        EXPECT_TRUE(out.error->contains(QDir::toNativeSeparators(dir + name))) << out.error->toStdString();
        EXPECT_EQ(a(), "old A\r\n");
        EXPECT_EQ(b(), "old B\r\n");
        EXPECT_FALSE(recordLeft());
    }
}

// The second file fails and the first cannot be put back: the change stands in the record, and
// the next commit (or start) finishes it before anything else.
TEST_F(Transaction, UnfinishedChangeIsFinishedBeforeTheNextOne)
{
    FileTransaction::setHook([n = 0](const QString &path) mutable {
        if (QFileInfo(path).fileName() == "B.dat" && n == 0)
            return ++n, Fault::Failure;
        if (QFileInfo(path).fileName() == "A.dat" && n == 1)
            return ++n, Fault::Failure; // putting A back fails too
        return Fault::None;
    });
    const auto out = commit();
    EXPECT_TRUE(out.stands);
    EXPECT_TRUE(out.error && out.error->contains("B.dat"));
    EXPECT_TRUE(recordLeft());
    EXPECT_EQ(a(), "new A\r\n");

    FileTransaction::setHook({});
    writeBytes(dir + "C.dat", "old C\r\n");
    EXPECT_TRUE(FileTransaction::commit(dir, {{dir + "C.dat", "new C\r\n"}}).stands);
    EXPECT_EQ(b(), "new B, longer\r\n");
    EXPECT_EQ(readBytes(dir + "C.dat"), "new C\r\n");
    EXPECT_FALSE(recordLeft());
}

// A change that appends a line to a journal: a crash at any step, a reader's line appended before
// the next start, and two starts in a row leave the journal with the line once exactly when the
// files are new.
TEST_F(Transaction, AppendIsMadeOnceWhateverTheCrash)
{
    const QByteArray old = "line 1\r\n", line = "moved\r\n", reader = "reader logged in\r\n";
    // Steps: the record, A, B, the append, the record's removal.
    for (const bool readerCame : {false, true}) {
        for (int step = 1; step <= 6; ++step) {
            SCOPED_TRACE(std::to_string(step) + (readerCame ? ", a reader came" : ""));
            SetUp();
            writeBytes(dir + "J.dat", old);
            faults.atStep(step, Fault::Crash);
            const auto out = FileTransaction::commit(
                dir, {{dir + "A.dat", "new A\r\n"},
                      {dir + "J.dat", line, FileTransaction::Change::Kind::Append},
                      {dir + "B.dat", "new B, longer\r\n"}});
            faults.atStep(0, Fault::None);
            EXPECT_TRUE(out.stands);
            if (readerCame) {
                ASSERT_FALSE(SaveFile::append(dir + "J.dat", reader, true));
            }
            EXPECT_FALSE(FileTransaction::recover(dir));
            EXPECT_FALSE(FileTransaction::recover(dir));

            const bool isNew = step > 1;
            EXPECT_EQ(a(), isNew ? "new A\r\n" : "old A\r\n");
            EXPECT_EQ(b(), isNew ? "new B, longer\r\n" : "old B\r\n");
            QByteArray journal = old;
            if (readerCame && step < 5)
                journal += reader; // came before the start made the append
            if (isNew)
                journal += line;
            if (readerCame && step >= 5)
                journal += reader;
            EXPECT_EQ(readBytes(dir + "J.dat"), journal);
            EXPECT_FALSE(recordLeft());
        }
    }
}

// A failed replace makes no append; an append that cannot be made (the file is missing and is
// not created, or the write fails) leaves the replaced files new and says which file lost it.
TEST_F(Transaction, AppendFollowsTheFilesAndItsFailureIsReported)
{
    const FileTransaction::Change journal{dir + "J.dat", "moved\r\n", FileTransaction::Change::Kind::Append};
    writeBytes(dir + "J.dat", "line 1\r\n");
    faults.onFile("B.dat", Fault::Failure);
    EXPECT_FALSE(FileTransaction::commit(dir, {{dir + "A.dat", "new A\r\n"}, journal, {dir + "B.dat", "new B\r\n"}}).stands);
    EXPECT_EQ(readBytes(dir + "J.dat"), "line 1\r\n");
    EXPECT_EQ(a(), "old A\r\n");

    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing journal" : "failing journal");
        SetUp();
        if (missing) {
            QFile::remove(dir + "J.dat");
            faults.atStep(0, Fault::None);
        } else {
            writeBytes(dir + "J.dat", "line 1\r\n");
            faults.onFile("J.dat", Fault::Failure);
        }
        const auto out = FileTransaction::commit(dir, {{dir + "A.dat", "new A\r\n"}, journal});
        EXPECT_TRUE(out.stands);
        EXPECT_FALSE(out.error);
        ASSERT_TRUE(out.appendError);
        EXPECT_TRUE(out.appendError->contains(QDir::toNativeSeparators(dir + "J.dat"))) << out.appendError->toStdString();
        EXPECT_EQ(a(), "new A\r\n");
        EXPECT_EQ(QFileInfo::exists(dir + "J.dat"), !missing);
        EXPECT_FALSE(recordLeft());
    }
}
