/*
 * Tests InstrumentEditor's add and edit on warehouse lists set up by ListFixture. Each case writes
 * the table, the factory and inventory registries and some catalogues, then runs the command. It
 * then compares the grid rows, the table file bytes, the registries, the catalogue files, the
 * journal records, the prompts log and the fields left in the form with what the case expects.
 * Rows are written as 14 cells joined by "|". The fault test repeats both commands at every disk
 * change and transaction step and checks the folder is either whole before or whole after.
 */
#include "EditorFixture.h"

#include "Catalogues.h"
#include "DiskFaults.h"
#include "InstrumentEditor.h"
#include "InstrumentRow.h"
#include "ListRows.h"
#include "NumberRegistry.h"
#include "SaveFile.h"
#include "TableFile.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

// 14 empty cells joined by 13 bars: the list's empty last row as gridRows shows it.
const QString EmptyRow = QString(13, QLatin1Char('|'));
// The registry file names come from NumberRegistry itself, so the tests follow them.
const QString Faq = NumberRegistry::factoryFile();
const QString Inv = NumberRegistry::inventoryFile();

// One thermometer in the warehouse, its numbers registered.
const QString Thermometer = QStringLiteral("1|Термометр|ТТЖ|T-1|I-1|555|0-100|1|1|2019|12|10.01.2023|10.01.2024|старое");
// The second instrument of the edit tests, with GRSI empty, registered as M-2 and I-2.
const QString Manometer = QStringLiteral("2|Манометр|МП-100|M-2|I-2||0-10|0,1|1,5|2020|12|01.03.2023|01.03.2024|");

EditorFields sensor()
{
    // Numbers, GRSI, division, date and interval are left empty; RequiredYearMissing shows that
    // the year is one of the required fields.
    return EditorFields{.name = "Датчик", .model = "АИР-20", .techAttr = "0-1 МПа", .klass = "0,5", .year = "2022",
                        .remark = "у Петрова"};
}

QString added(const QString &cells)
{
    // An add's journal record: Stamp, "Добавлен", then the row's cells after its number.
    return Stamp + QStringLiteral("|Добавлен|") + cells;
}

// ---------------------------------------------------------------------------------------------
// Adding

struct AddCase
{
    const char *name;
    EditorFields fields;
    // The new row as gridRows shows it; an empty row means refused, and then nothing may change.
    QString newRow;        // empty: refused, nothing may change
    QStringList faqAfter;  // registries after the command
    QStringList invAfter;
    QStringList shown;     // prompts
    EditorFields fieldsAfter;
};

void PrintTo(const AddCase &c, std::ostream *os)
{
    *os << c.name;
}

EditorFields with(EditorFields f, const std::function<void(EditorFields &)> &change)
{
    // f is a copy, so every case starts from its own fresh sensor().
    change(f);
    return f;
}

// The confirmation for sensor(); it ends with the catalogue line because the catalogues took its
// texts.
const QString AddedSensor = QStringLiteral("message: Датчик\r\nАИР-20\r\n0-1 МПа\r\nДобавлен в базу\r\nКаталог параметров обновлён");

std::vector<AddCase> addCases()
{
    const QStringList faq{"T-1"}, inv{"I-1"};
    // One thermometer stands in row 1, so an accepted add becomes row 2. Without a date, the
    // interval and both verification dates stay empty. A "-" typed as a number leaves the cell
    // empty and registers nothing. A dash typed as GRSI also stays in the form afterwards, while
    // the numbers are cleared.
    return {
        {"OnlyRequiredFields", sensor(), "2|Датчик|АИР-20||||0-1 МПа||0,5|2022||||у Петрова", faq, inv, {AddedSensor},
         sensor()},
        {"DashNumbers", with(sensor(), [](EditorFields &f) { f.faqN = f.invN = f.grsi = "-"; }),
         "2|Датчик|АИР-20||||0-1 МПа||0,5|2022||||у Петрова", faq, inv, {AddedSensor},
         with(sensor(), [](EditorFields &f) { f.grsi = "-"; })},
        {"NumbersAndVerification",
         with(sensor(),
              [](EditorFields &f) {
                  // With a date and no interval, the interval column gets 12, and 10.01.2024 plus
                  // 12 months gives the end 10.01.2025.
                  f.faqN = "D-7";
                  f.invN = "I-9";
                  f.grsi = "12345-09";
                  f.delen = "0,01";
                  f.date = "10.01.2024";
              }),
         "2|Датчик|АИР-20|D-7|I-9|12345-09|0-1 МПа|0,01|0,5|2022|12|10.01.2024|10.01.2025|у Петрова",
         {"T-1", "D-7"}, {"I-1", "I-9"}, {AddedSensor},
         with(sensor(), [](EditorFields &f) {
             f.delen = "0,01";
             f.date = "10.01.2024";
         })},
        {"NumberKeptAsTheFileHoldsIt", with(sensor(), [](EditorFields &f) { f.faqN = "D\t7"; }),
         "2|Датчик|АИР-20|D 7|||0-1 МПа||0,5|2022||||у Петрова", {"T-1", "D 7"}, inv, {AddedSensor}, sensor()},
        {"RegisteredFactoryNumber", with(sensor(), [](EditorFields &f) { f.faqN = "T-1", f.invN = "I-9"; }), "", faq,
         inv, {"message: Прибор с заводским номером T-1\r\nуже имеется в базе"}, sensor()},
        {"RegisteredInventoryNumber", with(sensor(), [](EditorFields &f) { f.faqN = "D-7", f.invN = "I-1"; }), "",
         faq, inv, {"message: Прибор с инвентарным номером I-1\r\nуже имеется в базе"}, sensor()},
        {"ManometerAcrossMonthEnd",
         with(sensor(),
              [](EditorFields &f) {
                  // For a manometer, 31.08.2023 plus 12 months ends on 31.08.2024. The remark is
                  // prefixed with a plan six months on, clamped to 29.02.2024.
                  f.name = "Манометр";
                  f.date = "31.08.2023";
              }),
         "2|Манометр|АИР-20||||0-1 МПа||0,5|2022|12|31.08.2023|31.08.2024|КП план: 29.02.2024.  у Петрова", faq, inv,
         {"message: Манометр\r\nАИР-20\r\n0-1 МПа\r\nДобавлен в базу\r\nКаталог параметров обновлён"},
         with(sensor(), [](EditorFields &f) {
             f.name = "Манометр";
             f.date = "31.08.2023";
         })},
        {"ManometerWithIntervalZeroKeepsPlan",
         with(sensor(),
              [](EditorFields &f) {
                  // The lower-case name is still a manometer. Interval 0 leaves the verification
                  // columns and the form's date empty, but the plan remark stays.
                  f.name = "манометр";
                  f.date = "31.08.2023";
                  f.interval = "0";
              }),
         "2|манометр|АИР-20||||0-1 МПа||0,5|2022||||КП план: 29.02.2024.  у Петрова", faq, inv,
         {"message: манометр\r\nАИР-20\r\n0-1 МПа\r\nДобавлен в базу\r\nКаталог параметров обновлён"},
         with(sensor(), [](EditorFields &f) { f.name = "манометр"; })},
        {"LongerNameIsNoManometer",
         with(sensor(),
              [](EditorFields &f) {
                  // 30.11.2023 plus 3 months is clamped to 29.02.2024; the longer name gets no
                  // plan remark.
                  f.name = "Манометр МП";
                  f.date = "30.11.2023";
                  f.interval = "3";
              }),
         "2|Манометр МП|АИР-20||||0-1 МПа||0,5|2022|3|30.11.2023|29.02.2024|у Петрова", faq, inv,
         {"message: Манометр МП\r\nАИР-20\r\n0-1 МПа\r\nДобавлен в базу\r\nКаталог параметров обновлён"},
         with(sensor(), [](EditorFields &f) {
             f.name = "Манометр МП";
             f.date = "30.11.2023";
             f.interval = "3";
         })},
        {"CharactersTheTableCannotHold", with(sensor(), [](EditorFields &f) { f.model = "Ø100 ≈"; }), "", faq, inv,
         {"error: Знаки \"Ø\", \"≈\" не могут быть записаны в базу: в кодировке её файлов (Windows-1251) их нет.\r"
          "Замените их другими и повторите."},
         with(sensor(), [](EditorFields &f) { f.model = "Ø100 ≈"; })},
        {"QuestionMarkTypedIsKept", with(sensor(), [](EditorFields &f) { f.model = "АИР-?"; }),
         "2|Датчик|АИР-?||||0-1 МПа||0,5|2022||||у Петрова", faq, inv,
         {"message: Датчик\r\nАИР-?\r\n0-1 МПа\r\nДобавлен в базу\r\nКаталог параметров обновлён"},
         with(sensor(), [](EditorFields &f) { f.model = "АИР-?"; })},
        {"RequiredYearMissing", with(sensor(), [](EditorFields &f) { f.year.clear(); }), "", faq, inv,
         {"beep", "message: Не все данные введены..."}, with(sensor(), [](EditorFields &f) { f.year.clear(); })},
        {"IntervalNotWholeNumber",
         with(sensor(),
              [](EditorFields &f) {
                  // Interval "12a" is not a whole number: one error, nothing written, and the form
                  // keeps every field.
                  f.faqN = "D-7";
                  f.date = "10.01.2024";
                  f.interval = "12a";
              }),
         "", faq, inv, {"error: Интервал поверки \"12a\" не является целым числом месяцев."},
         with(sensor(), [](EditorFields &f) {
             f.faqN = "D-7";
             f.date = "10.01.2024";
             f.interval = "12a";
         })},
    };
}

class AddInstrument : public ::testing::TestWithParam<AddCase>
{
};

TEST_P(AddInstrument, GridFileRegistriesCataloguesAndJournal)
{
    const AddCase &c = GetParam();
    // One thermometer row. The registries hold its numbers, and Name.bin already holds the
    // sensor's name first.
    ListFixture f({Thermometer});
    f.setLines(Faq, {"T-1"});
    f.setLines(Inv, {"I-1"});
    f.setLines(QStringLiteral("Name.bin"), {"Датчик", "Термометр"});
    // The table's bytes before the command, for the refused cases.
    const QByteArray before = f.fileBytes();

    InstrumentEditor editor(f.p.session, f.grid, f.table);
    EditorFields fields = c.fields;
    const auto result = editor.add(fields);

    // The confirmation is shown by the window once it is brought up to date.
    QStringList shown = f.shown();
    // The window shows the confirmation, so the test appends it as the window would.
    if (result.added)
        shown.append(QStringLiteral("message: ") + result.confirmation);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(f.lines(Faq), c.faqAfter);
    EXPECT_EQ(f.lines(Inv), c.invAfter);
    // The whole form is compared, so what the command clears and what it keeps are both checked.
    EXPECT_EQ(fields, c.fieldsAfter);
    if (c.newRow.isEmpty()) {
        EXPECT_FALSE(result.added);
        EXPECT_EQ(f.gridRows(), QStringList({Thermometer, EmptyRow}));
        EXPECT_EQ(f.fileBytes(), before);
        EXPECT_TRUE(f.journal().isEmpty());
        // A refused add writes no catalogue: Model.bin stays without lines.
        EXPECT_EQ(f.lines(QStringLiteral("Model.bin")), QStringList());
        return;
    }
    EXPECT_TRUE(result.added);
    EXPECT_EQ(result.row, 2);
    EXPECT_EQ(f.gridRows(), QStringList({Thermometer, c.newRow, EmptyRow}));
    EXPECT_EQ(f.fileBytes(), ListFixture::tableBytes({Thermometer, c.newRow}));
    // One journal record, holding the new row's cells after its number.
    EXPECT_EQ(f.journal(), QStringList({added(c.newRow.section(QLatin1Char('|'), 1))}));
    // Every text of the instrument stands once, last, in its catalogue.
    const std::pair<QString, QString> catalogues[] = {
        {"Name.bin", c.fields.name},         {"Model.bin", c.fields.model}, {"TechAttr.bin", c.fields.techAttr},
        {"Klass.bin", c.fields.klass},       {"Year.bin", c.fields.year},   {"Delen.bin", c.fields.delen}};
    // Name.bin began as "Датчик", "Термометр". After the add, "Датчик" stands once and last, so it
    // was moved to the end rather than added a second time.
    for (const auto &[file, text] : catalogues) {
        const QStringList lines = f.lines(file);
        if (text.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << file.toStdString();
            continue;
        }
        EXPECT_EQ(lines.count(text), 1) << file.toStdString();
        EXPECT_EQ(lines.value(lines.size() - 1), text) << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Editor, AddInstrument, ::testing::ValuesIn(addCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A catalogue that cannot be read stops the add before anything is written: it is never
// written back from a failed read, and no other file takes half of the add.
TEST(AddInstrumentCatalogues, UnreadableCatalogueStopsTheAdd)
{
    ListFixture f({Thermometer});
    f.setLines(QStringLiteral("Name.bin"), {"Термометр"});
    const QString model = f.dbf + QStringLiteral("Model.bin");
    SaveFile::remove(model);
    // A folder now stands under the catalogue's name, so the catalogue cannot be read as a file.
    writeBytes(model + QStringLiteral("/inside"), "x"); // a folder under the catalogue's name
    const auto before = snapshot(f.dbf);

    EditorFields fields = sensor();
    const auto result = InstrumentEditor(f.p.session, f.grid, f.table).add(fields);

    EXPECT_FALSE(result.added);
    ASSERT_EQ(f.shown().size(), 1);
    const std::string shown = f.shown()[0].toStdString();
    EXPECT_TRUE(f.shown()[0].startsWith(QStringLiteral("error: Прибор не добавлен.\r\n"))) << shown;
    EXPECT_TRUE(f.shown()[0].contains(QStringLiteral("Model.bin"))) << shown;
    // Not one file of the base changed, the other catalogues included.
    EXPECT_EQ(snapshot(f.dbf), before);
    EXPECT_EQ(f.gridRows(), QStringList({Thermometer, EmptyRow}));
    EXPECT_EQ(fields, sensor()); // kept for another try
}

// A missing catalogue stays missing: the add stands without it, and says the catalogues were
// updated only when one of them took the texts.
TEST(AddInstrumentCatalogues, MissingCataloguesStayMissing)
{
    const struct
    {
        const char *name;
        QStringList missing;
        // told: whether the confirmation reports the catalogues updated. That holds while at least
        // one catalogue took the texts, and not when all six are missing.
        bool told;
    } cases[] = {
        {"two missing", {"Model.bin", "Year.bin"}, true},
        {"all missing", {"Name.bin", "Model.bin", "TechAttr.bin", "Delen.bin", "Klass.bin", "Year.bin"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f({Thermometer});
        for (const QString &file : c.missing)
            SaveFile::remove(f.dbf + file);
        EditorFields fields = with(sensor(), [](EditorFields &e) { e.delen = "0,01"; });
        const auto result = InstrumentEditor(f.p.session, f.grid, f.table).add(fields);

        ASSERT_TRUE(result.added);
        EXPECT_TRUE(f.shown().isEmpty());
        EXPECT_EQ(result.confirmation.endsWith(QStringLiteral("\r\nКаталог параметров обновлён")), c.told)
            << result.confirmation.toStdString();
        const std::pair<QString, QString> catalogues[] = {
            {"Name.bin", "Датчик"}, {"Model.bin", "АИР-20"}, {"TechAttr.bin", "0-1 МПа"},
            {"Delen.bin", "0,01"},  {"Klass.bin", "0,5"},    {"Year.bin", "2022"}};
        for (const auto &[file, text] : catalogues) {
            if (c.missing.contains(file))
                EXPECT_FALSE(QFileInfo::exists(f.dbf + file)) << file.toStdString();
            else
                EXPECT_EQ(f.lines(file), QStringList({text})) << file.toStdString();
        }
    }
}

TEST(AddInstrument, FailedSaveRegistersNothingAndSaysSo)
{
    ListFixture f({Thermometer});
    f.setLines(Faq, {"T-1"});
    f.setLines(Inv, {"I-1"});
    // A table file that cannot be written: its folder does not exist.
    InstrumentEditor editor(f.p.session, f.grid, f.dbf + QStringLiteral("gone/warehouse.dat"));
    EditorFields fields = with(sensor(), [](EditorFields &e) { e.faqN = "D-7"; });

    EXPECT_FALSE(editor.add(fields).added);

    ASSERT_EQ(f.p.prompts.log.size(), 1);
    EXPECT_TRUE(f.p.prompts.log[0].startsWith(
        QStringLiteral("error: Прибор не добавлен.\r\n")));
    EXPECT_EQ(f.gridRows(), QStringList({Thermometer, EmptyRow}));
    EXPECT_EQ(f.lines(Faq), QStringList({"T-1"}));
    EXPECT_TRUE(f.journal().isEmpty());
    // No catalogue took the name: Name.bin stays empty.
    EXPECT_EQ(f.lines(QStringLiteral("Name.bin")), QStringList());
    EXPECT_EQ(fields.faqN, QStringLiteral("D-7")); // kept for another try
}

TEST(AddInstrument, MissingRegistryProtectsNothingAndStaysMissing)
{
    ListFixture f({});
    SaveFile::remove(f.dbf + Faq);
    InstrumentEditor editor(f.p.session, f.grid, f.table);
    // With the factory registry missing, the same D-7 is accepted twice, and no registry file is
    // created.
    for (int i = 0; i < 2; ++i) {
        EditorFields fields = with(sensor(), [](EditorFields &e) { e.faqN = "D-7"; });
        EXPECT_TRUE(editor.add(fields).added);
    }
    EXPECT_EQ(f.grid.Cells(ColFaqN, 1), QStringLiteral("D-7"));
    EXPECT_EQ(f.grid.Cells(ColFaqN, 2), QStringLiteral("D-7"));
    EXPECT_FALSE(QFileInfo::exists(f.dbf + Faq));
}

TEST(AddInstrument, RefusedInReadOnlyMode)
{
    ListFixture f({});
    f.p.session.readOnlyRun = true;
    const QByteArray before = f.fileBytes();
    InstrumentEditor editor(f.p.session, f.grid, f.table);
    EditorFields fields = sensor();
    EXPECT_FALSE(editor.add(fields).added);
    EXPECT_EQ(f.fileBytes(), before);
    // Two rows: the header and the empty last row, as ListFixture gives for no instruments.
    EXPECT_EQ(f.grid.RowCount(), 2);
    EXPECT_TRUE(f.journal().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Editing

struct EditCase
{
    const char *name;
    int row;
    // One answer per question, taken in order.
    std::vector<Prompts::Button> answers;
    EditorFields fields;
    InstrumentEditor::EditOutcome outcome;
    QStringList rowsAfter; // empty: nothing may change
    QStringList faqAfter;
    QStringList invAfter;
    QStringList shown;
    EditorFields fieldsAfter;
};

void PrintTo(const EditCase &c, std::ostream *os)
{
    *os << c.name;
}

const QString EditCaption = QStringLiteral("ask: Подтверждение редактирования!");
const QString IntervalCaption = QStringLiteral("ask: Введены новые данные поверки прибора!");
// The blank line is part of the registry; a change that rewrites it, as in
// NewFactoryNumberReplacesOld, leaves M-2 and then T-10 appended, with T-1 and the blank gone.
const QStringList FaqBefore{"T-1", "", "M-2"};
const QStringList InvBefore{"I-1", "I-2"};

EditorFields numbers(const char *faq, const char *inv)
{
    return EditorFields{.faqN = faq, .invN = inv};
}

std::vector<EditCase> editCases()
{
    using O = InstrumentEditor::EditOutcome;
    // Changing 12 to 24 asks a second question. Yes saves interval 24 and the end 10.01.2023 plus
    // 24 months, 10.01.2025; No keeps the interval and dates but saves the other fields. A "-" as
    // inventory number empties the cell and removes I-1.
    const auto Yes = Prompts::Yes, No = Prompts::No;
    // The form after a saved or declined edit. A refusal for a number clears the numbers but keeps
    // the other fields; a failure keeps everything.
    const EditorFields cleared = EditorFields::cleared();
    // The row's own T-1 counts as registered. An inventory number refused together with T-10
    // leaves T-10 unregistered. Interval 0 empties the interval and both dates, even with a date
    // picked. 05.03.2024 plus 6 months gives 05.09.2024. A manometer's new remark gets the plan
    // prefix.
    return {
        {"IntervalQuestionYes", 1, {Yes, Yes}, EditorFields{.interval = "24"}, O::Saved,
         {"1|Термометр|ТТЖ|T-1|I-1|555|0-100|1|1|2019|24|10.01.2023|10.01.2025|старое", Manometer}, FaqBefore,
         InvBefore, {EditCaption, IntervalCaption}, cleared},
        {"IntervalQuestionNo", 1, {Yes, No}, EditorFields{.name = "Термометр ТЛ", .interval = "24"}, O::Saved,
         {"1|Термометр ТЛ|ТТЖ|T-1|I-1|555|0-100|1|1|2019|12|10.01.2023|10.01.2024|старое", Manometer}, FaqBefore,
         InvBefore, {EditCaption, IntervalCaption}, cleared},
        {"DashTakesInventoryNumber", 1, {Yes}, numbers("", "-"), O::Saved,
         {"1|Термометр|ТТЖ|T-1||555|0-100|1|1|2019|12|10.01.2023|10.01.2024|старое", Manometer}, FaqBefore, {"I-2"},
         {EditCaption}, cleared},
        {"NewFactoryNumberReplacesOld", 1, {Yes}, numbers("T-10", ""), O::Saved,
         {"1|Термометр|ТТЖ|T-10|I-1|555|0-100|1|1|2019|12|10.01.2023|10.01.2024|старое", Manometer}, {"M-2", "T-10"},
         InvBefore, {EditCaption}, cleared},
        {"FieldsLeftEmptyChangeNothing", 1, {Yes},
         EditorFields{.grsi = "-", .techAttr = "0-150", .delen = "2", .klass = "2,5", .year = "2018",
                      .remark = "новое"},
         O::Saved, {"1|Термометр|ТТЖ|T-1|I-1||0-150|2|2,5|2018|12|10.01.2023|10.01.2024|новое", Manometer},
         FaqBefore, InvBefore, {EditCaption}, cleared},
        {"RegisteredFactoryNumberRefused", 1, {Yes}, EditorFields{.name = "Новое", .faqN = "M-2", .invN = "I-7"},
         O::Refused, {}, FaqBefore, InvBefore,
         {EditCaption, "beep", "message: Прибор с заводским номером M-2\r\nуже имеется в базе"},
         EditorFields{.name = "Новое"}},
        {"OwnNumberCountsAsRegistered", 1, {Yes}, numbers("T-1", ""), O::Refused, {}, FaqBefore, InvBefore,
         {EditCaption, "beep", "message: Прибор с заводским номером T-1\r\nуже имеется в базе"}, EditorFields{}},
        {"RefusedInventoryNumberKeepsFactoryRegistry", 1, {Yes}, numbers("T-10", "I-2"), O::Refused, {}, FaqBefore,
         InvBefore, {EditCaption, "beep", "message: Прибор с инвентарным номером I-2\r\nуже имеется в базе"},
         EditorFields{}},
        {"IntervalZeroClearsVerification", 1, {Yes}, EditorFields{.interval = "0"}, O::Saved,
         {"1|Термометр|ТТЖ|T-1|I-1|555|0-100|1|1|2019||||старое", Manometer}, FaqBefore, InvBefore, {EditCaption},
         cleared},
        {"IntervalZeroWinsOverPickedDate", 1, {Yes}, EditorFields{.interval = "0", .date = "05.03.2024"}, O::Saved,
         {"1|Термометр|ТТЖ|T-1|I-1|555|0-100|1|1|2019||||старое", Manometer}, FaqBefore, InvBefore, {EditCaption},
         cleared},
        {"PickedDateSetsNewEnd", 1, {Yes}, EditorFields{.interval = "6", .date = "05.03.2024"}, O::Saved,
         {"1|Термометр|ТТЖ|T-1|I-1|555|0-100|1|1|2019|6|05.03.2024|05.09.2024|старое", Manometer}, FaqBefore,
         InvBefore, {EditCaption}, cleared},
        {"ManometerGetsPlanRemark", 2, {Yes}, EditorFields{.date = "31.08.2023", .remark = "у КИП"}, O::Saved,
         {Thermometer, "2|Манометр|МП-100|M-2|I-2||0-10|0,1|1,5|2020|12|31.08.2023|31.08.2024|КП план: 29.02.2024.  у КИП"},
         FaqBefore, InvBefore, {EditCaption}, cleared},
        {"Declined", 1, {No}, EditorFields{.name = "Новое", .faqN = "T-10"}, O::Declined, {}, FaqBefore, InvBefore,
         {EditCaption}, cleared},
        {"BadIntervalChangesNothing", 1, {Yes}, EditorFields{.name = "Новое", .interval = "x"}, O::Failed, {},
         FaqBefore, InvBefore, {EditCaption, "error: Интервал поверки \"x\" не является целым числом месяцев."},
         EditorFields{.name = "Новое", .interval = "x"}},
    };
}

class EditInstrument : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(EditInstrument, GridFileRegistriesAndJournal)
{
    const EditCase &c = GetParam();
    ListFixture f({Thermometer, Manometer});
    f.setLines(Faq, FaqBefore);
    f.setLines(Inv, InvBefore);
    const QByteArray before = f.fileBytes();
    // The row's cells before the edit, for the journal's entering record.
    const QStringList rowBefore = f.gridRows().value(c.row - 1).split(QLatin1Char('|'));
    // Selecting the whole row picks the instrument to edit.
    f.grid.setSelection(QRect(0, c.row, 14, 1));
    f.p.prompts.answers.assign(c.answers.begin(), c.answers.end());

    InstrumentEditor editor(f.p.session, f.grid, f.table);
    EditorFields fields = c.fields;
    EXPECT_EQ(editor.edit(fields), c.outcome);

    EXPECT_EQ(f.shown(), c.shown);
    EXPECT_EQ(f.lines(Faq), c.faqAfter);
    EXPECT_EQ(f.lines(Inv), c.invAfter);
    EXPECT_EQ(fields, c.fieldsAfter);
    if (c.rowsAfter.isEmpty()) {
        EXPECT_EQ(f.gridRows(), QStringList({Thermometer, Manometer, EmptyRow}));
        EXPECT_EQ(f.fileBytes(), before);
        EXPECT_TRUE(f.journal().isEmpty());
        return;
    }
    EXPECT_EQ(f.gridRows(), c.rowsAfter + QStringList{EmptyRow});
    EXPECT_EQ(f.fileBytes(), ListFixture::tableBytes(c.rowsAfter));
    // Two records: entering with the old cells and leaving with the new, both without the row
    // number.
    EXPECT_EQ(f.journal(),
              QStringList({Stamp + "|Вход в редактор|" + rowBefore.mid(1).join('|'),
                           Stamp + "|Вых. из редактора|" + c.rowsAfter[c.row - 1].section(QLatin1Char('|'), 1)}));
}

INSTANTIATE_TEST_SUITE_P(Editor, EditInstrument, ::testing::ValuesIn(editCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The empty last row asks nothing and adds nothing: the table is rewritten unchanged, and only a
// leaving record with empty cells is journaled.
TEST(EditInstrument, EmptyLastRowOnlySavesAndJournalsEmptyRecord)
{
    ListFixture f({Thermometer});
    f.grid.setSelection(QRect(0, 2, 14, 1));
    InstrumentEditor editor(f.p.session, f.grid, f.table);
    EditorFields fields{.name = "Новое", .faqN = "N-1"};

    EXPECT_EQ(editor.edit(fields), InstrumentEditor::EditOutcome::Saved);

    EXPECT_TRUE(f.p.prompts.log.isEmpty());
    EXPECT_EQ(f.gridRows(), QStringList({Thermometer, EmptyRow}));
    EXPECT_EQ(f.fileBytes(), ListFixture::tableBytes({Thermometer}));
    EXPECT_EQ(f.journal(), QStringList({Stamp + "|Вых. из редактора" + EmptyRow}));
    EXPECT_EQ(fields, EditorFields::cleared());
}

TEST(EditInstrument, QuestionsReadAsTheUsersKnowThem)
{
    ListFixture f({Thermometer});
    f.grid.setSelection(QRect(0, 1, 14, 1));
    f.p.prompts.answers = {Prompts::Yes, Prompts::No};
    InstrumentEditor editor(f.p.session, f.grid, f.table);
    // The thermometer's interval is 12, so 24 brings the second question, whose text names both
    // values.
    EditorFields fields{.interval = "24"};
    editor.edit(fields);

    ASSERT_EQ(f.p.prompts.log.size(), 2);
    EXPECT_EQ(f.p.prompts.log[0],
              QStringLiteral("ask: Подтверждение редактирования! | Ячейки каталога, оставленные пустыми,\r\n"
                             " не внесут изменений в таблицу!\r\nДля удаления из таблицы\r\n"
                             "заводского или инвентарного номеров\r\nвведите в поле ввода номера знак минус.\r\r\n"
                             "Продолжить?"));
    EXPECT_EQ(f.p.prompts.log[1],
              QStringLiteral("ask: Введены новые данные поверки прибора! | Внимание!\r\nВы изменяете:\r\n"
                             "Межповерочный интервал прибора c 12 до 24 мес.\r\nи дату окончания поверки прибора.\r\n"
                             "\rДля сохранения в таблице данных о поверке\r\n"
                             "задайте тот же Интервал поверки (12 мес.), \r\n"
                             "\rа для удаления из таблицы данных о поверке\r\nустановите Интервал в \"0\".\r\n"
                             "\r    \"Да\" - Так нужно.       \"Нет\" - Не менять."));
}

TEST(EditInstrument, FailedSaveLeavesRowAndRegistries)
{
    ListFixture f({Thermometer});
    f.setLines(Faq, {"T-1"});
    f.grid.setSelection(QRect(0, 1, 14, 1));
    f.p.prompts.answers = {Prompts::Yes};
    InstrumentEditor editor(f.p.session, f.grid, f.dbf + QStringLiteral("gone/warehouse.dat"));
    EditorFields fields = numbers("T-10", "");

    EXPECT_EQ(editor.edit(fields), InstrumentEditor::EditOutcome::Failed);

    // Prompt 0 is the confirmation question; the save's error follows it.
    EXPECT_TRUE(f.p.prompts.log.value(1).startsWith(
        QStringLiteral("error: Изменения не внесены.\r\n")));
    EXPECT_EQ(f.gridRows(), QStringList({Thermometer, EmptyRow}));
    EXPECT_EQ(f.lines(Faq), QStringList({"T-1"}));
    EXPECT_TRUE(f.journal().isEmpty());
}

TEST(EditInstrument, CharactersTheTableCannotHoldAreRefusedBeforeTheQuestion)
{
    ListFixture f({Thermometer});
    const QByteArray before = f.fileBytes();
    f.grid.setSelection(QRect(0, 1, 14, 1));
    f.p.prompts.answers = {Prompts::Yes};
    InstrumentEditor editor(f.p.session, f.grid, f.table);
    EditorFields fields = with(numbers("", ""), [](EditorFields &e) { e.remark = "Ø 16 мм"; });

    EXPECT_EQ(editor.edit(fields), InstrumentEditor::EditOutcome::Failed);

    // The only prompt is the error, so the confirmation question was never asked.
    ASSERT_EQ(f.p.prompts.log.size(), 1);
    EXPECT_TRUE(f.p.prompts.log[0].startsWith(QStringLiteral("error: Знак \"Ø\" не может быть записан в базу")));
    EXPECT_EQ(f.gridRows(), QStringList({Thermometer, EmptyRow}));
    EXPECT_EQ(f.fileBytes(), before);
    EXPECT_EQ(fields.remark, QStringLiteral("Ø 16 мм")); // kept for the user to correct
    EXPECT_TRUE(f.journal().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Faults

// An add is one transaction of the table, both registries, the six catalogues and its journal
// record; an edit of the table, both registries and its records. Killed before any change it
// makes on the disk, the command is afterwards there whole or not at all, once the next start
// has run. A full disk from any change on, or a step of the transaction that fails alone, shows
// one fault and no "done": the command did not happen, or it stands (finished by the next start,
// or without the journal records the journal could not take).
TEST(InstrumentFaults, AddAndEditStandWholeAtEveryChange)
{
    ListFixture f({Thermometer, Manometer});
    f.setLines(Faq, {"T-1", "M-2"});
    f.setLines(Inv, {"I-1", "I-2"});
    // Every catalogue holds "0,01", "АИР-20" and "прежний", so the add moves or appends a text in
    // all six and every one of them changes.
    for (const char *file : {"Name.bin", "Model.bin", "TechAttr.bin", "Delen.bin", "Klass.bin", "Year.bin"})
        f.setLines(QString::fromLatin1(file), {"0,01", "АИР-20", "прежний"});
    const FolderImage image(f.dbf);
    const auto &before = image.files();
    const ListRows::Snapshot original(f.grid);
    // One editor serves every run; reset restores only the folder, the grid and the log.
    const InstrumentEditor editor(f.p.session, f.grid, f.table);

    struct Result
    {
        bool changed = false;
        QString confirmation;
    };
    const struct
    {
        const char *what;
        std::function<Result()> run;
        // The start of the error expected when the command did not happen.
        QString notDone;
        // The least number of transaction steps expected: 12 for an add, 6 for an edit.
        int steps;
    } cases[] = {
        {"add",
         [&] {
             EditorFields fields = with(sensor(), [](EditorFields &e) {
                 e.faqN = "D-7";
                 e.invN = "I-9";
                 e.delen = "0,01";
             });
             const auto added = editor.add(fields);
             return Result{added.added, added.confirmation};
         },
         "error: Прибор не добавлен.\r\n", 12},
        {"edit",
         [&] {
             f.grid.setSelection(QRect(0, 1, 14, 1));
             f.p.prompts.answers = {Prompts::Yes};
             EditorFields fields = numbers("T-10", "-");
             return Result{editor.edit(fields) == InstrumentEditor::EditOutcome::Saved, {}};
         },
         "error: Изменения не внесены.\r\n", 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool adds = QByteArrayView(c.what) == "add";
        Result result;
        const auto reset = [&] {
            image.restore();
            original.restore(f.grid);
            f.p.prompts.log.clear();
        };
        const auto command = [&] { result = c.run(); };
        reset();
        command();
        // An undisturbed run must succeed and change the folder, giving the "whole after" state.
        ASSERT_TRUE(result.changed);
        const auto after = snapshot(f.dbf);
        ASSERT_NE(after, before);
        // The table, both registries and History.dat must each differ after the command.
        for (const QString &file : {f.table, f.dbf + Faq, f.dbf + Inv, f.dbf + QStringLiteral("History.dat")})
            EXPECT_NE(after.value(QFileInfo(file).fileName()), before.value(QFileInfo(file).fileName()));
        if (adds) {
            for (const char *file : {"Name.bin", "Model.bin", "TechAttr.bin", "Delen.bin", "Klass.bin", "Year.bin"})
                EXPECT_NE(after.value(QString::fromLatin1(file)), before.value(QString::fromLatin1(file))) << file;
        }
        // The state of a command that stood but whose journal records could not be written.
        auto withoutRecords = after;
        withoutRecords[QStringLiteral("History.dat")] = before.value(QStringLiteral("History.dat"));

        // What the command told and left, after the next start on a sound disk.
        const auto check = [&](bool killed, bool mustTell) {
            // Only the error prompts count as telling; questions and confirmations do not.
            QStringList told;
            for (const QString &line : f.p.prompts.log) {
                if (line.startsWith(QLatin1String("error: ")))
                    told.append(line);
            }
            EXPECT_EQ(nextStartRepairs(f.p.session), QStringList());
            const auto now = snapshot(f.dbf);
            if (killed) {
                EXPECT_TRUE(now == before || now == after);
                return;
            }
            const QString shown = f.p.prompts.log.join('\n');
            // With no error, and none required, the command stood whole; only an add yields a
            // confirmation.
            if (told.isEmpty() && !mustTell) {
                EXPECT_TRUE(result.changed);
                EXPECT_EQ(!result.confirmation.isEmpty(), adds);
                EXPECT_EQ(now, after);
                return;
            }
            // Otherwise exactly one error and no confirmation. Not changed means before; a missing
            // journal record means the state without records; anything else means whole after.
            ASSERT_EQ(told.size(), 1) << shown.toStdString();
            EXPECT_TRUE(result.confirmation.isEmpty()) << "no \"done\" after a fault";
            if (!result.changed) {
                EXPECT_TRUE(told[0].startsWith(c.notDone)) << shown.toStdString();
                EXPECT_EQ(now, before);
            } else if (told[0].contains(QStringLiteral("Запись в журнал не сделана"))) {
                EXPECT_EQ(now, withoutRecords);
            } else {
                EXPECT_EQ(now, after);
            }
        };
        const int runs = atEveryChange({DiskFaults::Mode::Kill, DiskFaults::Mode::Full}, reset, command,
                                       [&](const FaultRun &run) {
                                           const bool killed = run.mode == DiskFaults::Mode::Kill;
                                           // A full-disk run that reports a refused write must
                                           // have told the user; a kill tells nothing.
                                           check(killed, !killed && run.refused);
                                       });
        // Two modes, each with at least one run per step.
        EXPECT_GE(runs, 2 * c.steps);
        EXPECT_GE(atEveryTransactionStep(FileTransaction::Fault::Failure, reset, command, [&] { check(false, false); }),
                  c.steps)
            << "the record, the table, the registries, the catalogues of an add, the journal record and the record's "
               "removal are steps of one transaction";
    }
}

TEST(InstrumentEditor, ControlCheckPlanAndManometerNames)
{
    // The plan date is six months on, clamped to the month's end: 31.08.2023 gives 29.02.2024 and
    // 15.01.2024 gives 15.07.2024. Two spaces follow the date, and then the remark, even when it
    // is empty.
    EXPECT_EQ(InstrumentEditor::controlCheckPlan(QDate(2023, 8, 31), QStringLiteral("x")),
              QStringLiteral("КП план: 29.02.2024.  x"));
    EXPECT_EQ(InstrumentEditor::controlCheckPlan(QDate(2024, 1, 15), QString()), QStringLiteral("КП план: 15.07.2024.  "));
    // The name is matched ignoring case but in full: a trailing space or a longer word is not a
    // manometer.
    EXPECT_TRUE(InstrumentEditor::isManometer(QStringLiteral("МАНОМЕТР")));
    EXPECT_FALSE(InstrumentEditor::isManometer(QStringLiteral("Манометр ")));
    EXPECT_FALSE(InstrumentEditor::isManometer(QStringLiteral("Мановакуумметр")));
}

} // namespace
