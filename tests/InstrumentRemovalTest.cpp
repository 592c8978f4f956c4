/*
 * Tests removing an instrument from the list by deleting it or writing it off, driving
 * InstrumentRemoval through a ListFixture whose prompts replay scripted answers and typed
 * passwords. Each case sets up the table, both number registries and the password file, selects
 * one grid row and runs the command. It then checks the grid, the table file, the factory and
 * inventory registries, the prompt log and the journal together. The last test injects a crash at
 * each file write and expects the next start's recovery to leave table and registries in
 * agreement.
 */
#include "EditorFixture.h"

#include "AdminCheck.h"
#include "FileTransaction.h"

#include "InstrumentEditor.h"
#include "InstrumentRemoval.h"
#include "NumberRegistry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Command = InstrumentRemoval::Command;

// Thirteen separators make one row of fourteen empty cells; the grid always ends with such a row
// after the data rows.
const QString EmptyRow = QString(13, QLatin1Char('|'));
const QString Faq = NumberRegistry::factoryFile();
const QString Inv = NumberRegistry::inventoryFile();

const QString First = QStringLiteral("1|Термометр|ТТЖ|T-1|I-1||0-100|1|1|2019|12|10.01.2023|10.01.2024|");
const QString Second = QStringLiteral("2|Манометр|МП-100|M-2|I-2||0-10|0,1|1,5|2020|12|01.03.2023|01.03.2024|ремонт");
// Third has an empty factory number, so removing it must leave the factory registry unchanged.
const QString Third = QStringLiteral("3|Датчик|АИР-20||I-3||0-1|||2021||||");

struct RemovalCase
{
    const char *name;
    Command command;
    QStringList rows;
    // Grid row to select; data starts at row 1, so a row just past the data is the trailing empty
    // row.
    int row;
    std::vector<Prompts::Button> answers;
    QString password;                           // the administrator's, "" for none
    std::deque<std::optional<QString>> typed;   // what the prompt gets
    bool removed;
    QStringList rowsAfter;
    // Expected registry contents after the run, byte for byte as CRLF lines.
    QByteArray faqAfter, invAfter;
    // Expected prompt log in order: the question, the password prompt, then any message.
    QStringList shown;
    // Expected journal line: Stamp, the action word, then the removed row without its leading
    // number (section from field 1).
    QString journal;                            // the one record, when removed
};

// Lets gtest print a case by its name alone instead of dumping every field.
void PrintTo(const RemovalCase &c, std::ostream *os)
{
    *os << c.name;
}

const QString Question = QStringLiteral("ask: Удаление прибора!");
const QByteArray FaqBefore = crlfLines({"T-1", "", "M-2"});
// Three inventory numbers against two instruments in some cases, so a removal drops only the
// matching line; deleting Third drops I-3 and keeps the rest.
const QByteArray InvBefore = crlfLines({"I-1", "I-2", "I-3"});

std::vector<RemovalCase> removalCases()
{
    const auto Yes = Prompts::Yes, No = Prompts::No;
    return {
        {"DeleteMiddleRenumbersAndFreesNumbers", Command::Delete, {First, Second, Third}, 2, {Yes}, "", {}, true,
         {First, "2|Датчик|АИР-20||I-3||0-1|||2021||||"}, crlfLines({"T-1", ""}), crlfLines({"I-1", "I-3"}),
         {Question}, Stamp + "|Удалён|" + Second.section('|', 1)},
        {"WriteOffWithPassword", Command::WriteOff, {First, Second}, 1, {Yes}, "секрет", {QString("секрет")}, true,
         {"1|Манометр|МП-100|M-2|I-2||0-10|0,1|1,5|2020|12|01.03.2023|01.03.2024|ремонт"}, crlfLines({"", "M-2"}),
         crlfLines({"I-2", "I-3"}), {Question, "password"}, Stamp + "|Списан|" + First.section('|', 1)},
        {"WithoutFactoryNumberLeavesItsRegistry", Command::Delete, {Third}, 1, {Yes}, "", {}, true, {},
         FaqBefore, crlfLines({"I-1", "I-2"}), {Question}, Stamp + "|Удалён|" + Third.section('|', 1)},
        {"RefusedByNo", Command::Delete, {First, Second}, 1, {No}, "", {}, false, {}, FaqBefore, InvBefore, {Question}, ""},
        {"RefusedByWrongPassword", Command::WriteOff, {First}, 1, {Yes}, "секрет", {QString("Секрет")}, false, {}, FaqBefore,
         InvBefore, {Question, "password", "message: " + AdminCheck::wrongPasswordMessage()}, ""},
        {"RefusedByCancelledPrompt", Command::WriteOff, {First}, 1, {Yes}, "секрет", {std::nullopt}, false, {}, FaqBefore,
         InvBefore, {Question, "password"}, ""},
        {"EmptyLastRowAsksNothing", Command::Delete, {First}, 2, {Yes}, "", {}, false, {}, FaqBefore, InvBefore, {}, ""},
    };
}

class RemoveInstrument : public ::testing::TestWithParam<RemovalCase>
{
};

TEST_P(RemoveInstrument, GridFileRegistriesAndJournal)
{
    const RemovalCase &c = GetParam();
    // Delete is run from the storeroom list and WriteOff from the write-off list, so the fixture
    // is built with the matching caption.
    const QString caption = c.command == Command::Delete ? QStringLiteral("Приборы КИП и А СКЛАД")
                                                         : QStringLiteral("Приборы КИП и А на СПИСАНИЕ");
    ListFixture f(c.rows, caption);
    writeBytes(f.dbf + Faq, FaqBefore);
    writeBytes(f.dbf + Inv, InvBefore);
    // The first line of this file carries the case's administrator password; WriteOffWithPassword
    // and the wrong-password and cancelled-prompt cases put "секрет" there.
    writeBytes(f.dbf + QStringLiteral("Guard.cat"), crlfLines({c.password, "", "Date or Quarter"}));
    const QByteArray before = f.fileBytes();
    // Selects all fourteen columns of the chosen row, as a whole-row click would.
    f.grid.setSelection(QRect(0, c.row, 14, 1));
    f.p.prompts.answers.assign(c.answers.begin(), c.answers.end());
    f.p.prompts.passwords = c.typed;

    const bool removed = InstrumentRemoval(f.p.session).run(c.command, f.grid, f.table);

    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(f.shown(), c.shown);
    EXPECT_EQ(readBytes(f.dbf + Faq), c.faqAfter);
    EXPECT_EQ(readBytes(f.dbf + Inv), c.invAfter);
    // A refused run must leave everything untouched: grid rows plus the empty row, the table file
    // byte for byte, and no journal record.
    if (!removed) {
        QStringList rows = c.rows;
        EXPECT_EQ(f.gridRows(), rows << EmptyRow);
        EXPECT_EQ(f.fileBytes(), before);
        EXPECT_TRUE(f.journal().isEmpty());
        return;
    }
    // After a removal the remaining rows are renumbered from 1, as in
    // DeleteMiddleRenumbersAndFreesNumbers where Third becomes row 2.
    EXPECT_EQ(f.gridRows(), QStringList(c.rowsAfter) << EmptyRow);
    EXPECT_EQ(f.fileBytes(), ListFixture::tableBytes(c.rowsAfter));
    EXPECT_EQ(f.journal(), QStringList({c.journal}));
}

// Names each instantiated test after its case so failures point at the scenario.
INSTANTIATE_TEST_SUITE_P(Editor, RemoveInstrument, ::testing::ValuesIn(removalCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RemoveInstrument, QuestionsOfBothCommands)
{
    // The two questions differ only in the full stop after "безвозвратно".
    EXPECT_EQ(InstrumentRemoval::question(Command::Delete),
              QStringLiteral("Прибор будет удалён безвозвратно.\r\nУдалить выделенный прибор?"));
    EXPECT_EQ(InstrumentRemoval::question(Command::WriteOff),
              QStringLiteral("Прибор будет удалён безвозвратно\r\nУдалить выделенный прибор?"));
}

TEST(RemoveInstrument, FailedSaveKeepsInstrumentAndNumbers)
{
    ListFixture f({First, Second});
    writeBytes(f.dbf + Faq, FaqBefore);
    f.grid.setSelection(QRect(0, 1, 14, 1));
    f.p.prompts.answers = {Prompts::Yes};

    // The table path lies in a folder that does not exist, so saving fails and the removal must be
    // rolled back.
    EXPECT_FALSE(InstrumentRemoval(f.p.session).run(Command::Delete, f.grid, f.dbf + QStringLiteral("gone/x.dat")));

    // Log entry 0 is the question; entry 1 must be the error.
    EXPECT_TRUE(f.p.prompts.log.value(1).startsWith(QStringLiteral("error: Прибор не удалён")));
    EXPECT_EQ(f.gridRows(), QStringList({First, Second, EmptyRow}));
    EXPECT_EQ(readBytes(f.dbf + Faq), FaqBefore);
    EXPECT_TRUE(f.journal().isEmpty());
}

TEST(RemoveInstrument, RegistryThatCannotBeRewrittenKeepsTheInstrument)
{
    ListFixture f({First});
    const QByteArray tableBefore = f.fileBytes();
    // A folder stands where the factory registry should be.
    QFile::remove(f.dbf + Faq);
    // A directory at the registry path makes its rewrite fail while the table itself could still
    // be saved.
    QDir().mkpath(f.dbf + Faq);
    writeBytes(f.dbf + Inv, InvBefore);
    f.grid.setSelection(QRect(0, 1, 14, 1));
    f.p.prompts.answers = {Prompts::Yes};

    EXPECT_FALSE(InstrumentRemoval(f.p.session).run(Command::Delete, f.grid, f.table));

    // Table and registries change together or not at all: the number must not stay registered
    // for an instrument that is gone.
    EXPECT_TRUE(f.p.prompts.log.value(1).startsWith(QStringLiteral("error: Прибор не удалён.")));
    // On failure the whole prompt log is printed to show what was reported.
    EXPECT_TRUE(f.p.prompts.log.value(1).contains(Faq)) << f.p.prompts.log.join('\n').toStdString();
    EXPECT_EQ(readBytes(f.dbf + Inv), InvBefore);
    EXPECT_EQ(f.fileBytes(), tableBefore);
    EXPECT_EQ(f.gridRows(), QStringList({First, EmptyRow}));
    EXPECT_TRUE(f.journal().isEmpty());
}

TEST(RemoveInstrument, WrittenOffNumberIsFreeForANewInstrument)
{
    ListFixture f({First});
    // The registry holds only T-1, so adding an instrument with the same factory number would be
    // refused unless the deletion had freed it.
    writeBytes(f.dbf + Faq, crlfLines({"T-1"}));
    f.grid.setSelection(QRect(0, 1, 14, 1));
    f.p.prompts.answers = {Prompts::Yes};
    ASSERT_TRUE(InstrumentRemoval(f.p.session).run(Command::Delete, f.grid, f.table));

    EditorFields fields;
    fields.name = "Термометр";
    fields.model = "ТТЖ";
    fields.faqN = "T-1";
    fields.techAttr = "0-100";
    fields.klass = "1";
    fields.year = "2019";
    EXPECT_TRUE(InstrumentEditor(f.p.session, f.grid, f.table).add(fields).added);
    // The number appears exactly once: freed by the deletion, then registered again by the add.
    EXPECT_EQ(f.lines(Faq), QStringList({"T-1"}));
}

TEST(RemoveInstrument, RefusedInReadOnlyMode)
{
    ListFixture f({First});
    // In read-only mode the command stops before any question, and the grid keeps its header, one
    // data row and the empty row.
    f.p.session.readOnlyRun = true;
    f.grid.setSelection(QRect(0, 1, 14, 1));
    f.p.prompts.answers = {Prompts::Yes};
    EXPECT_FALSE(InstrumentRemoval(f.p.session).run(Command::Delete, f.grid, f.table));
    EXPECT_TRUE(f.p.prompts.log.isEmpty());
    EXPECT_EQ(f.grid.RowCount(), 3);
}

} // namespace

// Killed at any step of its writes (the intent record, the table, either registry, the journal
// record, the intent record's removal), a deletion is afterwards whole or undone once the next
// start has run: a number stays registered only while its instrument is in the table, and the
// journal records the deletion exactly when it happened.
TEST(RemoveInstrument, CrashAtAnyStepLeavesTableAndRegistriesInAgreement)
{
    // Clears the fault hook when the test ends, so later tests never run with crashes injected.
    struct Cleared
    {
        ~Cleared() { FileTransaction::setHook({}); }
    } cleared;
    // Steps 1 to 6 match the six writes listed above, from the intent record to its removal.
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        ListFixture f({First, Second});
        writeBytes(f.dbf + Faq, FaqBefore);
        writeBytes(f.dbf + Inv, InvBefore);
        const QByteArray tableBefore = f.fileBytes();
        f.grid.setSelection(QRect(0, 1, 14, 1));
        f.p.prompts.answers = {Prompts::Yes};
        // The hook counts write calls and returns Crash on the step-th one only.
        FileTransaction::setHook([step, n = 0](const QString &) mutable {
            return ++n == step ? FileTransaction::Fault::Crash : FileTransaction::Fault::None;
        });
        // Its result is ignored: the run is cut short by the injected crash.
        InstrumentRemoval(f.p.session).run(Command::Delete, f.grid, f.table);
        FileTransaction::setHook({});

        // Stands in for the next start, which must finish or undo the interrupted deletion; its
        // result is expected false at every step.
        EXPECT_FALSE(FileTransaction::recover(f.dbf));
        // A crash on the intent record itself leaves nothing to redo, so the deletion is undone;
        // from step 2 on the intent record exists and recovery completes it.
        const bool removed = step > 1;
        // Second becomes row 1 by replacing its single-digit number "2" with "1".
        EXPECT_EQ(f.fileBytes(), removed ? ListFixture::tableBytes({"1" + Second.mid(1)}) : tableBefore);
        EXPECT_EQ(readBytes(f.dbf + Faq), removed ? crlfLines({"", "M-2"}) : FaqBefore);
        EXPECT_EQ(readBytes(f.dbf + Inv), removed ? crlfLines({"I-2", "I-3"}) : InvBefore);
        EXPECT_EQ(f.journal(), removed ? QStringList{Stamp + "|Удалён|" + First.section('|', 1)} : QStringList());
    }
}
