/*
 * Tests the catalogue "+" and "-" buttons and the number registry's file helpers. A table of cases
 * prepares a catalogue file and scripted prompt answers, then runs Catalogues::plus or minus. Each
 * case checks the result, the prompts shown, whether the file exists, its bytes, and that no
 * scratch file remains. Separate tests cover a rewrite that cannot replace the file and a
 * read-only session. The registry tests check exact whole-line lookup and the add and remove
 * rewrites.
 */
#include "EditorFixture.h"

#include "Catalogues.h"
#include "NumberRegistry.h"

#include "SaveFile.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// One table row: which button on which catalogue, with what text, the file before, the answers the
// prompts will give, and the expected file, return value and prompt log.
struct CatalogueCase
{
    const char *name;
    Catalogues::Kind kind;
    bool plus; // "+" or "-"
    QString text;
    std::optional<QByteArray> before; // none: the catalogue is missing
    std::vector<Prompts::Button> answers;
    QByteArray after; // the file afterwards (empty when still missing)
    bool changed;
    QStringList shown;
};

// Lets gtest identify a failing case by its name instead of dumping its fields.
void PrintTo(const CatalogueCase &c, std::ostream *os)
{
    *os << c.name;
}

// Logged each time minus asks before removing, so every case that reaches the question lists it in
// shown, whatever the answer.
const QString Confirm = QStringLiteral("ask: Подтверждение удаления из списка!");

std::vector<CatalogueCase> catalogueCases()
{
    using C = Catalogues;
    // The empty line shows that plus rewrites the file without blank lines, while minus keeps
    // them. MinusRemovesEveryEqualLine also shows that matching is case-sensitive, since "б"
    // survives.
    const QByteArray abc = crlfLines({"А", "Б", "", "В"});
    return {
        {"PlusMovesEntryToTheEnd", C::Model, true, "Б", abc, {}, crlfLines({"А", "В", "Б"}), true, {}},
        {"PlusAppendsNewEntry", C::Year, true, "2024", abc, {}, crlfLines({"А", "Б", "В", "2024"}), true, {}},
        {"PlusOnEmptyFile", C::Delen, true, "0,1", QByteArray(), {}, crlfLines({"0,1"}), true, {}},
        {"PlusEmptyTextOfNames", C::Name, true, "", abc, {}, abc, false, {"beep", "message: Нечего добавлять."}},
        {"PlusEmptyTextOfOthers", C::Klass, true, "", abc, {}, abc, false, {"beep", "message: Нечего добавлять"}},
        {"PlusMissingCatalogue", C::TechAttr, true, "0-10", std::nullopt, {}, QByteArray(), false, {}},
        // The file's code page has no "²": stored, it would read "?".
        {"PlusTextTheFileCannotHold", C::TechAttr, true, "0-10 кгс/см²", abc, {}, abc, false,
         {"error: Знак \"²\" не может быть записан в базу: в кодировке её файлов (Windows-1251) его нет.\r"
          "Замените его другим и повторите."}},
        {"MinusRemovesEveryEqualLine", C::Name, false, "Б", crlfLines({"Б", "А", "б", "", "Б"}), {Prompts::Yes},
         crlfLines({"А", "б", ""}), true, {Confirm}},
        {"MinusAnsweredNo", C::Name, false, "Б", abc, {Prompts::No}, abc, false, {Confirm}},
        {"MinusOnEmptyFileLeavesOneEmptyLine", C::Year, false, "2020", QByteArray(), {Prompts::Yes}, "\r\n", true,
         {Confirm}},
        {"MinusEmptyText", C::Model, false, "", abc, {}, abc, false, {"beep", "message: Нечего удалять"}},
        {"MinusMissingCatalogue", C::Klass, false, "1", std::nullopt, {}, QByteArray(), false, {}},
    };
}

class CatalogueButtons : public ::testing::TestWithParam<CatalogueCase>
{
};

TEST_P(CatalogueButtons, FileAndPrompts)
{
    const CatalogueCase &c = GetParam();
    ListFixture f({});
    const Catalogues catalogues(f.p.session);
    const QString file = catalogues.path(c.kind);
    // Clears any file a previous case left, so that a case with no before really starts without a
    // catalogue.
    SaveFile::remove(file);
    if (c.before)
        writeBytes(file, *c.before);
    // The prompts hand out these answers in order; cases that expect no question leave the queue
    // empty.
    f.p.prompts.answers.assign(c.answers.begin(), c.answers.end());

    const bool changed = c.plus ? catalogues.plus(c.kind, c.text) : catalogues.minus(c.kind, c.text);

    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(f.shown(), c.shown);
    // Neither button creates a missing catalogue or deletes an existing one, even "-" on an empty
    // file.
    EXPECT_EQ(QFileInfo::exists(file), c.before.has_value());
    EXPECT_EQ(readBytes(file), c.after);
    // No scratch file is left beside the catalogue.
    EXPECT_EQ(QDir(f.dbf).entryList({"*.tmp", "Temp*.dat", "*.bin.*"}, QDir::Files), QStringList());
}

// Names each generated test after its case's name field.
INSTANTIATE_TEST_SUITE_P(Editor, CatalogueButtons, ::testing::ValuesIn(catalogueCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CatalogueButtons, FailedRewriteIsReported)
{
    ListFixture f({});
    const Catalogues catalogues(f.p.session);
    // A catalogue that cannot be replaced: a folder stands under its name.
    const QString file = catalogues.path(Catalogues::Name);
    SaveFile::remove(file);
    // A non-empty folder under the catalogue's name cannot be replaced by the saved file. The file
    // written inside it proves that the failed save leaves the folder untouched.
    QDir().mkpath(file);
    writeBytes(file + QStringLiteral("/inside"), "x");

    EXPECT_FALSE(catalogues.plus(Catalogues::Name, QStringLiteral("Датчик")));

    // The failure is reported once, as an error, and plus returns false.
    ASSERT_EQ(f.p.prompts.log.size(), 1);
    EXPECT_TRUE(f.p.prompts.log[0].startsWith(QStringLiteral("error: ")));
    EXPECT_EQ(readBytes(file + QStringLiteral("/inside")), "x");
}

TEST(CatalogueButtons, RefusedInReadOnlyMode)
{
    ListFixture f({});
    // With readOnlyRun set, both buttons refuse even though a Yes answer is queued, and the file
    // keeps its bytes.
    f.p.session.readOnlyRun = true;
    const Catalogues catalogues(f.p.session);
    f.p.prompts.answers = {Prompts::Yes};
    writeBytes(catalogues.path(Catalogues::Name), crlfLines({"А"}));
    EXPECT_FALSE(catalogues.plus(Catalogues::Name, QStringLiteral("Б")));
    EXPECT_FALSE(catalogues.minus(Catalogues::Name, QStringLiteral("А")));
    EXPECT_EQ(readBytes(catalogues.path(Catalogues::Name)), crlfLines({"А"}));
}

// ---------------------------------------------------------------------------------------------

TEST(NumberRegistry, FindsWholeLinesExactly)
{
    ListFixture f({});
    const QString file = f.dbf + NumberRegistry::factoryFile();
    // The lines include an empty line, a leading blank and a case variant, so the lookup is tested
    // for trimming, case and prefix matches.
    writeBytes(file, crlfLines({"", " 17", "A-5", "a-6", "17"}));
    // Only exact whole lines match: " 17" and "17" differ, "a-5" does not find "A-5", "1" does not
    // match a longer line, and an empty number is not found despite the empty line.
    const struct
    {
        const char *number;
        std::optional<QString> found;
    } cases[] = {{"17", "17"}, {"A-5", "A-5"}, {"a-5", std::nullopt}, {"A-6", std::nullopt},
                 {"", std::nullopt}, {"1", std::nullopt}, {" 17", " 17"}};
    for (const auto &c : cases)
        EXPECT_EQ(NumberRegistry::FindUsedNumber(file, c.number).line, c.found) << c.number;
    // A missing registry file is not a failure; the number is simply not found.
    const NumberRegistry::Lookup missing = NumberRegistry::FindUsedNumber(f.dbf + QStringLiteral("missing.bin"), "17");
    EXPECT_EQ(missing.line, std::nullopt);
    EXPECT_FALSE(missing.failure);
}

TEST(NumberRegistry, AddAndRemove)
{
    ListFixture f({});
    const QString file = f.dbf + NumberRegistry::inventoryFile();
    using E = NumberRegistry::EmptyLines;
    // Keep leaves the file's empty lines in place when removing; Drop also deletes them.
    const struct
    {
        const char *name;
        QByteArray before;
        QString number;
        std::optional<E> remove; // none: add
        QByteArray after;
    } cases[] = {
        {"AddAppends", crlfLines({"1", "2"}), "3", std::nullopt, crlfLines({"1", "2", "3"})},
        {"AddToEmptyFile", QByteArray(), "3", std::nullopt, crlfLines({"3"})},
        {"AddAfterLastLineWithoutItsEnd", "1\r\nT-2", "X-5", std::nullopt, crlfLines({"1", "T-2", "X-5"})},
        {"RemoveEveryCopy", crlfLines({"5", "", "7", "5"}), "5", E::Keep, crlfLines({"", "7"})},
        {"RemoveDropsEmptyLinesForTheEditor", crlfLines({"5", "", "7", "5"}), "5", E::Drop, crlfLines({"7"})},
        {"RemoveAbsentRewritesUnchanged", crlfLines({"5", "", "7"}), "9", E::Keep, crlfLines({"5", "", "7"})},
        {"RemoveLeadingBlankDiffers", crlfLines({" 5", "5"}), "5", E::Keep, crlfLines({" 5"})},
    };
    for (const auto &c : cases) {
        // Each case rewrites the file first, so cases do not depend on one another.
        writeBytes(file, c.before);
        const Error e = c.remove ? NumberRegistry::RemoveUsedNumber(file, c.number, *c.remove)
                                 : NumberRegistry::AddUsedNumber(file, c.number);
        EXPECT_FALSE(e) << c.name;
        EXPECT_EQ(readBytes(file), c.after) << c.name;
    }
    // A missing registry stays missing.
    SaveFile::remove(file);
    // On a missing registry, add and remove return no error and do not create the file.
    EXPECT_FALSE(NumberRegistry::AddUsedNumber(file, "1"));
    EXPECT_FALSE(NumberRegistry::RemoveUsedNumber(file, "1", E::Keep));
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
