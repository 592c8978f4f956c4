// A journal record that cannot be written: every writer reports it once, naming the journal, and
// the command itself stands.
#include "EditorFixture.h"

#include "Form1.h"
#include "InstrumentEditor.h"
#include "InstrumentRow.h"
#include "RemarkEditor.h"
#include "SaveFile.h"
#include "TableFile.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString Thermometer = QStringLiteral("1|Термометр|ТТЖ|T-1|I-1|555|0-100|1|1|2019|12|10.01.2023|10.01.2024|старое");

// The journal cannot take a line: a folder stands where the file should be.
void blockJournal(const QString &dbf)
{
    SaveFile::remove(dbf + QStringLiteral("History.dat"));
    ASSERT_TRUE(QDir().mkdir(dbf + QStringLiteral("History.dat")));
}

int lossReports(const QStringList &log, const QString &journal)
{
    int n = 0;
    for (const QString &line : log)
        n += line.startsWith(QStringLiteral("error: Запись в журнал не сделана.\r\n"))
             && line.contains(QDir::toNativeSeparators(journal));
    return n;
}

} // namespace

// One or two records per command, one report each time; the table is saved all the same.
TEST(JournalLoss, CommandsStandAndSayItOnce)
{
    struct Case
    {
        const char *name;
        std::deque<Prompts::Button> answers;
        std::function<void(ListFixture &)> run;
        int changedCol, changedRow;
        QString changedTo;
    };
    const std::vector<Case> cases{
        {"add (one record)", {},
         [](ListFixture &f) {
             EditorFields fields;
             fields.name = QStringLiteral("Датчик");
             fields.model = QStringLiteral("АИР-20");
             fields.techAttr = QStringLiteral("0-1 МПа");
             fields.klass = QStringLiteral("0,5");
             fields.year = QStringLiteral("2022");
             EXPECT_TRUE(InstrumentEditor(f.p.session, f.grid, f.table).add(fields).added);
         },
         ColName, 2, QStringLiteral("Датчик")},
        {"edit (two records)", {Prompts::Yes},
         [](ListFixture &f) {
             f.grid.setSelection(QRect(0, 1, 14, 1));
             EditorFields fields;
             fields.grsi = QStringLiteral("777");
             EXPECT_EQ(InstrumentEditor(f.p.session, f.grid, f.table).edit(fields), InstrumentEditor::EditOutcome::Saved);
         },
         ColGRSI, 1, QStringLiteral("777")},
        {"remark (two records)", {Prompts::Yes},
         [](ListFixture &f) {
             f.grid.setSelection(QRect(0, 1, 14, 1));
             RemarkEditor(f.p.session).changeRemark(&f.grid, true, f.table, QStringLiteral("новое"));
         },
         ColRemark, 1, QStringLiteral("новое")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f({Thermometer});
        blockJournal(f.dbf);
        f.p.prompts.answers = c.answers;
        c.run(f);
        EXPECT_EQ(lossReports(f.p.prompts.log, f.dbf + QStringLiteral("History.dat")), 1) << f.p.prompts.log.join('\n').toStdString();
        StringGrid saved;
        ASSERT_FALSE(TableFile::LoadGridFromFile(f.table, saved));
        EXPECT_EQ(saved.Cells(c.changedCol, c.changedRow), c.changedTo);
    }
}

// At start-up: the log-in record, or the journal made from its template, cannot be written (a
// full disk). The base starts, and the user hears of it once.
TEST(JournalLoss, StartUpSaysItOnce)
{
    for (const bool noTemplate : {false, true}) {
        SCOPED_TRACE(noTemplate ? "journal not made from its template" : "log-in record not written");
        TempProgram p;
        const QString dbf = p.makeBase();
        if (noTemplate) {
            SaveFile::remove(dbf + QStringLiteral("History.dat"));
            SaveFile::remove(p.path(QStringLiteral("NulDBF/MaskHistory.dat")));
        } else {
            blockJournal(dbf);
        }
        Form1 w(p.session);
        w.FormCreate();
        EXPECT_EQ(lossReports(p.prompts.log, dbf + QStringLiteral("History.dat")), 1) << p.prompts.log.join('\n').toStdString();
        EXPECT_EQ(p.prompts.log.size(), 1);
        EXPECT_TRUE(p.session.baseSelected());
    }
}
