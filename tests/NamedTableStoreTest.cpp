/*
 * Tests drive ObjectStore and OrganisationStore against a temporary base folder that StoreFixture
 * builds before each test. They check the table files, the list files Object.bin and Vneshka.bin,
 * the journal History.dat, the fake panels and the prompt log after create, open, rename and
 * remove. Refusal tests compare a snapshot() taken before and after a command, which shows that
 * nothing on disk changed. Failure tests run each command while a FailingSave is in scope. Crash
 * tests install a FileTransaction hook that crashes at the n-th step, run recover, and require the
 * base to equal the snapshot from before or after the command.
 */
#include "GridPlaces.h"
#include "TestSupport.h"

#include "Catalogues.h"
#include "FailingSave.h"
#include "FileTransaction.h"
#include "InPlaceEdit.h"
#include "Cp1251.h"
#include "FileOps.h"
#include "InstrumentRow.h"
#include "MoveController.h"
#include "NameOrder.h"
#include "NamedTableStore.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// One instrument row with tab-separated fields. It starts with a tab, so its number field is
// empty; prefixed with "1", as for ЦСМ.dat, it becomes a numbered row. Its second field,
// "Расходомер", is what the drop in RenameCarriesTheOpenObjectAlong looks for.
const QString Instrument = QStringLiteral("\tРасходомер\tЭМИС\tF51\t-\t-\t0-10\t0,1\t1,5\t2020\t12\t01.01.2023\t01.06.2025\t");
// Every journal line these tests expect starts with this time stamp, so the program under test
// must write exactly this time.
const QString Stamp = QStringLiteral("15.03.2024 10:20:30");

// Builds an expected journal record: the stamp, a tab, the word, then 13 tabs and the description.
// That leaves twelve empty fields between word and description, so objectRecord("Объект",
// "Удаление …") must match the last History.dat line character for character.
QString objectRecord(const QString &word, const QString &description)
{
    return Stamp + QLatin1Char('\t') + word + QString(13, QLatin1Char('\t')) + description;
}

// Each test gets a fresh TempProgram with its own base. Both stores share its session and the one
// GridPlaces host, and each store has its own fake panel.
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every path below is dbf with a file name appended, so the folder returned here must
        // already end with a separator.
        dbf = p.makeBase();
        p.session.LocDBFDir = dbf;
        p.session.DBFDir = dbf;
        p.session.StartDateText = QStringLiteral("15.03.2024");
        // The journal starts as a copy of its mask, so lastJournalLine() returns whatever record
        // the command under test appended.
        FileOps::CopyFiles(dbf + "MaskHistory.dat", dbf + "History.dat");
        // The object list names Котёл and Насос, and the organisation list names БлокC and ЦСМ.
        // Both are written with CRLF line ends, as the stores read them.
        writeBytes(dbf + "Object.bin", crlfLines({"Котёл", "Насос"}));
        writeBytes(dbf + "Vneshka.bin", crlfLines({"БлокC", "ЦСМ"}));
        // Котёл.dat is the object template with row 2 replaced by an instrument. DeleteObject
        // therefore sees one instrument and refuses to delete it.
        QStringList boiler = fileLines(dbf + "MaskObj.dat");
        boiler[2] = Instrument;
        writeBytes(dbf + "Котёл.dat", crlfLines(boiler));
        // Row 2 of Котёл's parameter file holds a name; OpenWithoutParameterFileHidesTheColumn
        // expects it at Cells(0, 2) after opening Котёл.
        QStringList names = fileLines(dbf + "MaskC.dat");
        names[2] = QStringLiteral("Давление пара");
        writeBytes(dbf + "КотёлC.dat", crlfLines(names));
        // Насос keeps the bare templates with no instruments, so it is the object the delete,
        // rename-failure and crash tests can remove.
        FileOps::CopyFiles(dbf + "MaskObj.dat", dbf + "Насос.dat");
        FileOps::CopyFiles(dbf + "MaskC.dat", dbf + "НасосC.dat");
        // ЦСМ.dat has a header, one numbered instrument and an empty row. Deleting it is refused
        // with a count of 1, while the empty row alone, as in БлокC, counts as no instrument.
        writeBytes(dbf + "ЦСМ.dat", crlfLines({InstrumentHeader, "1" + Instrument, EmptyRow}));
        // The organisation БлокC has a name ending in C. An object named "Блок" would need a
        // parameter file БлокC.dat, which is this table, so CreateRefusesNamesThatClash expects
        // that clash.
        FileOps::CopyFiles(dbf + "Mask.dat", dbf + "БлокC.dat");
        // ШкафC.dat belongs to no list entry, yet creating an object "Шкаф" must still be refused
        // because its parameter file would overwrite it.
        writeBytes(dbf + "ШкафC.dat", "stray\r\n"); // a file of no object
        // Each list place gets its caption and a table copied from Mask.dat. This is why captions
        // such as "ОБЪЕКТЫ" and "Приборы КИП и А СКЛАД" count as existing or service names in the
        // refusal tests.
        for (Place pl : AllPlaces) {
            if (isList(pl)) {
                host.setCaption(pl, listCaption(pl));
                FileOps::CopyFiles(dbf + "Mask.dat", dbf + listCaption(pl) + ".dat");
            }
        }
        // The fake panels' entries mirror the two lists, and the tests pass them to create and
        // remove as the box's current contents.
        objPanel.entries = {"Котёл", "Насос"};
        orgPanel.entries = {"БлокC", "ЦСМ"};
    }

    // Compared before and after a command to show that no file in the data folder was added,
    // removed or changed.
    std::map<std::string, std::string> snapshot() const { return decodedFiles(dbf); }
    QString lastJournalLine() const { return fileLines(dbf + "History.dat").last(); }
    // All prompts shown so far, one per line, each prefixed with its kind, for example "message:
    // ", "ask: " or "error: ".
    QString log() const { return p.prompts.log.join(QLatin1Char('\n')); }

    TempProgram p;
    QString dbf;
    GridPlaces host;
    FakePanel objPanel, orgPanel;
    // Members are initialised in declaration order, so p, host and both panels already exist when
    // the stores take references to them here.
    ObjectStore objects{p.session, host, objPanel};
    OrganisationStore organisations{p.session, host, orgPanel};
};

} // namespace

// Creating an object copies both templates, inserts the name into the list in alphabet order,
// refreshes the panel, opens the new object, journals the creation and leaves no Temp.dat behind.
TEST_F(StoreFixture, CreateObjectFromTemplatesAndOpenIt)
{
    objects.create("Печь", objPanel.entries);

    EXPECT_EQ(readBytes(dbf + "Печь.dat"), readBytes(dbf + "MaskObj.dat"));
    EXPECT_EQ(readBytes(dbf + "ПечьC.dat"), readBytes(dbf + "MaskC.dat"));
    EXPECT_EQ(readBytes(dbf + "Object.bin"), crlfLines({"Котёл", "Насос", "Печь"}));
    EXPECT_EQ(objPanel.entries, QStringList({"Котёл", "Насос", "Печь"}));
    EXPECT_EQ(objPanel.count, 3);
    EXPECT_EQ(objPanel.boxText, "Печь");
    EXPECT_EQ(host.caption(Place::Object), "Печь");
    EXPECT_TRUE(objPanel.table && objPanel.params && objPanel.controlCheck);
    EXPECT_FALSE(objPanel.panel);
    EXPECT_EQ(host.grid(Place::Object).RowCount(), 101);
    EXPECT_TRUE(host.grid(Place::Object).Cells(ColNo, 0).isEmpty());
    EXPECT_EQ(lastJournalLine(), objectRecord("Объект", "Создание нового объекта \"Печь\""));
    EXPECT_FALSE(QFileInfo::exists(dbf + "Temp.dat"));
    EXPECT_EQ(log(), QString());
}

// An organisation gets only the Mask.dat table, with no C parameter file. "Альфа" sorts before
// БлокC, so it lands first in Vneshka.bin.
TEST_F(StoreFixture, CreateOrganisationFromTheListTemplate)
{
    organisations.create("Альфа", orgPanel.entries);

    EXPECT_EQ(readBytes(dbf + "Альфа.dat"), readBytes(dbf + "Mask.dat"));
    EXPECT_FALSE(QFileInfo::exists(dbf + "АльфаC.dat"));
    EXPECT_EQ(readBytes(dbf + "Vneshka.bin"), crlfLines({"Альфа", "БлокC", "ЦСМ"}));
    EXPECT_EQ(orgPanel.count, 3);
    EXPECT_EQ(host.caption(Place::Organisation), "Альфа");
    EXPECT_TRUE(host.grid(Place::Organisation).hasOption(StringGrid::goRowSelect));
    EXPECT_EQ(lastJournalLine(), objectRecord("Организация", "Создание новой организации \"Альфа\""));
}

// Object and organisation lists take the alphabet's order, as the catalogue boxes do: "Ё" stands
// with "Е", letter case does not count.
TEST_F(StoreFixture, ListsKeepTheAlphabeticalOrderOfTheCatalogues)
{
    // "Ё" is folded to "Е" and case is ignored, so "Емкость А", "ёмкость Б" and "Ёмкость В" are
    // ordered by their last letter alone.
    const QStringList mixed{"Ящик", "ёмкость Б", "Емкость А", "Ёмкость В", "азот", "Аргон", "Жом"};
    const QStringList alphabetical{"азот", "Аргон", "Емкость А", "ёмкость Б", "Ёмкость В", "Жом", "Ящик"};
    EXPECT_EQ(NameOrder::sorted(mixed), alphabetical);
    EXPECT_EQ(Catalogues::boxOrder(mixed), alphabetical);

    writeBytes(dbf + "Object.bin", crlfLines({"Котёл", "Насос", "Ящик"}));
    // create inserts the new name by the same order, so "Ёмкость" goes before "Котёл" even though
    // "Ё" comes last in code points.
    objects.create("Ёмкость", {"Котёл", "Насос", "Ящик"});
    EXPECT_EQ(readBytes(dbf + "Object.bin"), crlfLines({"Ёмкость", "Котёл", "Насос", "Ящик"}));
    EXPECT_EQ(objPanel.entries, QStringList({"Ёмкость", "Котёл", "Насос", "Ящик"}));
    // The unsorted list is rewritten in order. With "ё" read as "е", "ёлка" precedes "Ель" because
    // "к" comes before "ь", and ЦСМ stays before Юг.
    writeBytes(dbf + "Vneshka.bin", crlfLines({"ЦСМ", "ёлка", "Юг"}));
    organisations.create("Ель", orgPanel.entries);
    EXPECT_EQ(readBytes(dbf + "Vneshka.bin"), crlfLines({"ёлка", "Ель", "ЦСМ", "Юг"}));
}

// Names that would be bad file names, or whose files would land on other files of the base,
// are refused for both kinds; nothing in the data folder changes.
TEST_F(StoreFixture, CreateRefusesNamesThatClash)
{
    // The object and organisation messages differ in word order and in the closing period, so each
    // kind is checked against its own text.
    const QString objectExists = QStringLiteral("message: Объект или Организация с таким именем уже существует\rЗадайте другое имя");
    const QString orgExists = QStringLiteral("message: Организация или объект с таким именем уже существует\rЗадайте другое имя.");
    const QString badChars = QStringLiteral("message: Имя не может содержать символы \\ / : * ? \" < > | и управляющие символы.");
    // An empty orgMessage means organisations show the object text. The cases cover an empty name,
    // exact names of either kind, list captions and service files, and names equal to a file of
    // the base ignoring case. They also cover a name whose C parameter file is another entry's
    // table or a stray file, path-like names, forbidden and control characters, characters the
    // base's code page cannot hold, and a name whose file name is too long.
    struct Case {
        QString name;
        QString objectMessage, orgMessage; // start of what is shown
    } cases[] = {
        {"", "message: Нечего добавлять", "beep\nmessage: Нечего добавлять"},
        {"ЦСМ", objectExists, orgExists},       // an organisation's name
        {"Котёл", objectExists, orgExists},     // an object's name
        {"Приборы КИП и А СКЛАД", objectExists, orgExists},
        {"History", objectExists, orgExists},
        {"котёл", "message: Файл \"котёл.dat\" уже принадлежит объекту или организации \"Котёл\"", ""},
        {"ЦСМC", "message: Файл \"ЦСМC.dat\" уже принадлежит объекту или организации \"ЦСМ\"", ""},
        {"Блок", "message: Файл \"БлокC.dat\" уже принадлежит объекту или организации \"БлокC\"", ""},
        {"Шкаф", "message: Файл \"ШкафC.dat\" уже есть в папке базы.", ""},
        {"Temp", "message: Имя \"Temp\" занято служебным файлом базы \"Temp.dat\".", ""},
        {"tempn", "message: Имя \"tempn\" занято служебным файлом базы \"TempN.dat\".", ""},
        {"Вся база", "message: Имя \"Вся база\" занято служебным файлом базы", ""},
        {"ОБЪЕКТЫ", "message: Имя \"ОБЪЕКТЫ\" занято служебным файлом базы", ""},
        {"Внешние связи", "message: Имя \"Внешние связи\" занято служебным файлом базы", ""},
        {"..", "message: Имя \"..\" не может быть именем файла.", ""},
        {".", "message: Имя \".\" не может быть именем файла.", ""},
        {"../Котёл", badChars, ""},
        {"a\\b", badChars, ""},
        {"a:b", badChars, ""},
        {"a*b", badChars, ""},
        {"a?b", badChars, ""},
        {"a\"b", badChars, ""},
        {"a<b", badChars, ""},
        {"a>b", badChars, ""},
        {"a|b", badChars, ""},
        {"a\tb", badChars, ""},
        {QString::fromUtf8("Котёл\xe2\x80\x8b\x01"), badChars, ""},
        {QString::fromUtf8("\xe6\xb0\xb4\xe6\xb3\xb5\xe6\xb0\xb4"),
         QString::fromUtf8("message: Знаки \"\xe6\xb0\xb4\", \"\xe6\xb3\xb5\" не могут быть записаны в базу"), ""},
        {"Котёл Ø2", "message: Знак \"Ø\" не может быть записан в базу", ""},
        // Its parameter file would be 265 bytes long: no file system of a base holds such a name.
        {QString(130, QChar(u'Ж')), "message: Имя \"" + QString(130, QChar(u'Ж')) + "\" слишком длинное для имени файла.", ""},
    };
    // One snapshot serves every case, because each refused command must leave the folder exactly
    // as it was.
    const auto before = snapshot();
    for (const Case &c : cases) {
        for (bool asObject : {true, false}) {
            SCOPED_TRACE((c.name + (asObject ? " as object" : " as organisation")).toStdString());
            p.prompts.log.clear();
            if (asObject)
                objects.create(c.name, objPanel.entries);
            else
                organisations.create(c.name, orgPanel.entries);
            const QString expected = asObject || c.orgMessage.isEmpty() ? c.objectMessage : c.orgMessage;
            // Only the start is compared, since a message may continue after its first sentence.
            EXPECT_TRUE(log().startsWith(expected)) << log().toStdString();
            EXPECT_EQ(snapshot(), before);
        }
    }
}

// Renaming moves both files, re-sorts the list, and updates the box, the caption and the journal
// while clearing the rename field. The open object then follows to its new files.
TEST_F(StoreFixture, RenameCarriesTheOpenObjectAlong)
{
    const QByteArray table = readBytes(dbf + "Котёл.dat"), names = readBytes(dbf + "КотёлC.dat");
    objects.open("Котёл");
    ASSERT_EQ(host.caption(Place::Object), "Котёл");

    objects.rename("Котёл", "Печь");

    EXPECT_EQ(readBytes(dbf + "Печь.dat"), table);
    EXPECT_EQ(readBytes(dbf + "ПечьC.dat"), names);
    EXPECT_FALSE(QFileInfo::exists(dbf + "Котёл.dat"));
    EXPECT_FALSE(QFileInfo::exists(dbf + "КотёлC.dat"));
    EXPECT_FALSE(QFileInfo::exists(dbf + "Temp.dat"));
    EXPECT_EQ(readBytes(dbf + "Object.bin"), crlfLines({"Насос", "Печь"}));
    EXPECT_EQ(objPanel.boxText, "Печь");
    EXPECT_TRUE(objPanel.renameText.isEmpty());
    EXPECT_EQ(host.caption(Place::Object), "Печь");
    // The expected record has two spaces after "объекта", so it pins the exact journal text.
    EXPECT_EQ(lastJournalLine(), objectRecord("Объект", "Переименование объекта  \"Котёл\" в \"Печь\""));
    EXPECT_EQ(log(), "message: Объект \"Котёл\" переименован в \"Печь\"");

    // A later save of the open object goes to the new files.
    writeBytes(dbf + "Приборы КИП и А СКЛАД.dat", crlfLines({InstrumentHeader, "1" + Instrument, EmptyRow}));
    // A warehouse instrument is loaded and dropped onto row 5 of the open object. The save must
    // write Печь.dat and must not bring back Котёл.dat.
    TableFile::LoadGridFromFile(dbf + "Приборы КИП и А СКЛАД.dat", host.grid(Place::Warehouse));
    host.grid(Place::Warehouse).selectCell(1, 1);
    MoveController(p.session, host).drop(Place::Warehouse, Place::Object, 5);
    EXPECT_FALSE(QFileInfo::exists(dbf + "Котёл.dat"));
    // Field 1 of row 5 is the instrument's kind, because the instrument row starts with an empty
    // field.
    EXPECT_EQ(fileLines(dbf + "Печь.dat").value(5).section('\t', 1, 1), "Расходомер");
}

TEST_F(StoreFixture, RenameOrganisation)
{
    // ЦСМ was not open, so the organisation caption keeps its list caption, while the list is
    // rewritten with "Альфа" first and ЦСМ.dat is moved.
    organisations.rename("ЦСМ", "Альфа");
    EXPECT_EQ(readBytes(dbf + "Vneshka.bin"), crlfLines({"Альфа", "БлокC"}));
    EXPECT_TRUE(QFileInfo::exists(dbf + "Альфа.dat"));
    EXPECT_FALSE(QFileInfo::exists(dbf + "ЦСМ.dat"));
    EXPECT_EQ(host.caption(Place::Organisation), "ВНЕШНИЕ СВЯЗИ"); // it was not open
    EXPECT_EQ(lastJournalLine(), objectRecord("Организация", "Переименование организации  \"ЦСМ\" в \"Альфа\""));
    EXPECT_EQ(log(), "message: Организация \"ЦСМ\" переименована в \"Альфа\"");
}

TEST_F(StoreFixture, RenameRefusals)
{
    // The common refusal text covers a missing name, equal names, an organisation's table, a
    // missing table and a list's own table. The last three cases get past those checks and stop at
    // the name checks with their own messages.
    const QString refused = QStringLiteral(
        "message: ОШИБКА ПЕРЕИМЕНОВАНИЯ ОБЪЕКТОВ!\r\n\r\nОба поля должны быть заполнены,\r\nВы должны выбрать объект для "
        "переименования,\r\nВвести в нижнее поле его новое имя.\r\nИмена не должны совпадать.\r\nНовое имя должно "
        "отсутствовать в списке объектов.\r\nРереименование не состоялось");
    struct Case {
        QString from, to, message;
    } cases[] = {
        {"", "Печь", refused},
        {"Котёл", "", refused},
        {"Котёл", "Котёл", refused},
        {"Котёл", "ЦСМ", refused},                   // an organisation's table
        {"Печь", "Духовка", refused},                // no such table
        {"Приборы КИП и А СКЛАД", "Склад", refused}, // a table, but not an object
        {"Котёл", "котёл", "message: Файл \"котёл.dat\" уже принадлежит объекту или организации \"Котёл\""},
        {"Котёл", "Temp", "message: Имя \"Temp\" занято служебным файлом базы"},
        {"Котёл", "a/b", "message: Имя не может содержать символы"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from + " -> " + c.to).toStdString());
        // Each case takes its own snapshot, so a case that did change files cannot hide behind an
        // earlier one.
        const auto before = snapshot();
        p.prompts.log.clear();
        objects.rename(c.from, c.to);
        EXPECT_TRUE(log().startsWith(c.message)) << log().toStdString();
        EXPECT_EQ(snapshot(), before);
    }
    p.prompts.log.clear();
    // Organisations use their own heading and closing sentence, so both ends of the log are
    // checked.
    organisations.rename("Нет", "Альфа");
    EXPECT_TRUE(log().startsWith("message: ОШИБКА ПЕРЕИМЕНОВАНИЯ ОРГАНИЗАЦИИ!\r\n\r\n"));
    EXPECT_TRUE(log().endsWith("Переименование не состоялось"));
}

TEST_F(StoreFixture, DeleteObject)
{
    using B = Prompts::Button;
    // With an instrument on a position: refused with the count.
    p.prompts.answers = {B::Ok};
    // The first Ok answer confirms deleting Котёл, and the refusal then comes from its instrument
    // count.
    auto before = snapshot();
    objects.remove("Котёл", objPanel.entries);
    EXPECT_EQ(p.prompts.log.value(0), "ask: Подтверждение удаления объекта! | Объект \"Котёл\"\rбудет удален из базы безвозратно");
    // The confirmation's default button is Cancel, so pressing Enter deletes nothing.
    EXPECT_EQ(p.prompts.defaults.value("Подтверждение удаления объекта!"), B::Cancel); // Enter deletes nothing
    EXPECT_EQ(p.prompts.log.value(1), "message: Таблица содержит 1 прибора(ов).\r\nНельзя удалить таблицу с приборами.\r\n"
                                      "Выведите все приборы из таблицы и удалите пустую.");
    EXPECT_EQ(snapshot(), before);

    // Cancel opens the object and deletes nothing.
    p.prompts.log.clear();
    // No Ok is queued for this call, so nothing is deleted, but the object is opened.
    objects.remove("Насос", objPanel.entries);
    EXPECT_EQ(host.caption(Place::Object), "Насос");
    EXPECT_EQ(snapshot(), before);

    // A wrong administrator password stops it.
    writeBytes(dbf + "Guard.cat", crlfLines({"secret"}));
    before = snapshot();
    p.prompts.answers = {B::Ok};
    p.prompts.passwords = {QStringLiteral("Secret")};
    objects.remove("Насос", objPanel.entries);
    EXPECT_EQ(snapshot(), before);

    // The right one deletes it.
    p.prompts.log.clear();
    p.prompts.answers = {B::Ok};
    p.prompts.passwords = {QStringLiteral("secret")};
    objects.remove("Насос", objPanel.entries);
    EXPECT_FALSE(QFileInfo::exists(dbf + "Насос.dat"));
    EXPECT_FALSE(QFileInfo::exists(dbf + "НасосC.dat"));
    EXPECT_EQ(readBytes(dbf + "Object.bin"), crlfLines({"Котёл"}));
    EXPECT_EQ(objPanel.count, 1);
    // After the deletion the object caption returns to its list caption, and the panel is shown
    // instead of the table and parameter column.
    EXPECT_EQ(host.caption(Place::Object), "ОБЪЕКТЫ");
    EXPECT_FALSE(objPanel.table || objPanel.params);
    EXPECT_TRUE(objPanel.panel);
    EXPECT_EQ(p.prompts.log.last(), "message: Объект \"Насос\"\r удален из базы");
    EXPECT_EQ(lastJournalLine(), objectRecord("Объект", "Удаление объекта \"Насос\""));
}

TEST_F(StoreFixture, DeleteOrganisation)
{
    p.prompts.answers = {Prompts::Ok};
    organisations.remove("ЦСМ", orgPanel.entries);
    // The organisation message has two spaces before the count, so contains() is checked against
    // that exact text.
    EXPECT_TRUE(log().contains("message: Таблица содержит  1 прибора(ов).")) << log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(dbf + "ЦСМ.dat"));

    p.prompts.log.clear();
    p.prompts.answers = {Prompts::Ok};
    // БлокC.dat is a copy of Mask.dat, whose last empty row is not counted, so the deletion goes
    // ahead.
    organisations.remove("БлокC", orgPanel.entries); // the empty last row is no instrument
    EXPECT_FALSE(QFileInfo::exists(dbf + "БлокC.dat"));
    EXPECT_EQ(readBytes(dbf + "Vneshka.bin"), crlfLines({"ЦСМ"}));
    EXPECT_EQ(p.prompts.log.last(), "message: Организация\"БлокC\" удалена из базы");
    EXPECT_EQ(lastJournalLine(), objectRecord("Организация", "Удаление организации \"БлокC\""));
}

// Open, rename and delete act only on names of their list: a list's own table typed into the
// box is neither shown as an object nor deleted.
TEST_F(StoreFixture, NamesOutsideTheListAreNotTouched)
{
    // "Приборы КИП и А СКЛАД" is a list's own table file in the base but not an entry of either
    // list.
    const QString warehouse = QStringLiteral("Приборы КИП и А СКЛАД");
    const auto before = snapshot();
    objects.open(warehouse);
    EXPECT_EQ(host.caption(Place::Object), "ОБЪЕКТЫ");
    EXPECT_EQ(host.grid(Place::Object).Cells(ColName, 0), QString());
    // The refused open leaves the caption and the grid as they were and keeps the panel shown.
    EXPECT_EQ(log(), "message: Объект " + warehouse + " не существует\r\nСначала нужно создать объект");
    EXPECT_TRUE(objPanel.panel);

    p.prompts.log.clear();
    p.prompts.answers = {Prompts::Ok};
    objects.remove(warehouse, objPanel.entries);
    organisations.remove(warehouse, orgPanel.entries);
    // Each store reports once that the name is not in its list, and neither reaches the
    // confirmation that would remove files.
    EXPECT_EQ(log(), "message: Объекта \"" + warehouse + "\" нет в списке объектов.\nmessage: Организации \"" + warehouse
                         + "\" нет в списке организаций.");
    EXPECT_EQ(snapshot(), before);
}

// The names of the object opened before neither stay beside the positions of one without its
// parameter file nor go into a file of its name.
TEST_F(StoreFixture, OpenWithoutParameterFileHidesTheColumn)
{
    // InPlaceEdit watches the object's parameter column, so the test can check whether it writes a
    // parameter file for an object without one.
    RegistryFiles numbers(p.session);
    InPlaceEdit edits(p.session, numbers);
    edits.watchParameterColumn(objPanel.paramColumn);
    objects.open("Котёл");
    ASSERT_TRUE(objPanel.params);
    ASSERT_EQ(objPanel.paramColumn.Cells(0, 2), "Давление пара");
    // Removing Насос's parameter file leaves it an object with only a table.
    QFile::remove(dbf + "НасосC.dat");
    objects.open("Насос");
    EXPECT_EQ(host.caption(Place::Object), "Насос");
    EXPECT_TRUE(objPanel.table);
    EXPECT_FALSE(objPanel.params);
    // Opening Насос clears Котёл's parameter names and sizes the column to the new grid's row
    // count.
    EXPECT_EQ(objPanel.paramColumn.Cells(0, 2), QString());
    EXPECT_EQ(objPanel.paramColumn.RowCount(), host.grid(Place::Object).RowCount());
    objPanel.paramColumn.setCells(0, 2, QStringLiteral("Уровень"));
    // The saved parameter must not create the missing file, so the next line checks that
    // НасосC.dat is still absent.
    edits.saveParameter(objPanel.paramColumn, dbf + "НасосC.dat");
    EXPECT_FALSE(QFileInfo::exists(dbf + "НасосC.dat"));
}

TEST_F(StoreFixture, ReadOnlyWritesNothing)
{
    // In a read-only run every command is refused before it writes. Two Ok answers are queued for
    // the two deletions.
    p.session.readOnlyRun = true;
    const auto before = snapshot();
    p.prompts.answers = {Prompts::Ok, Prompts::Ok};
    objects.create("Печь", objPanel.entries);
    organisations.create("Альфа", orgPanel.entries);
    objects.rename("Насос", "Печь");
    objects.remove("Насос", objPanel.entries);
    organisations.remove("БлокC", orgPanel.entries);
    EXPECT_EQ(snapshot(), before);
    // The log holds five lines for the five commands.
    EXPECT_EQ(p.prompts.log.size(), 5);
}

// A file that cannot be written stops the whole change: the list and the tables stay as they
// were (new tables gone again, removed ones back), nothing is journalled and the user is told
// what failed instead of hearing of success. Before, a rename whose list could not be written
// lost the object.
TEST_F(StoreFixture, ChangesWhoseFilesCannotBeWrittenLeaveTheBaseAsItWas)
{
    // failing names the file FailingSave makes unwritable, and told is the start of the single
    // error line expected.
    struct Case
    {
        const char *what;
        std::function<void()> command;
        QString failing;
        QString told; // the start of the error shown
    } cases[] = {
        {"create, list", [&] { objects.create("Печь", objPanel.entries); }, "Object.bin", "Объект \"Печь\" не создан."},
        {"create, parameter table", [&] { objects.create("Печь", objPanel.entries); }, "ПечьC.dat",
         "Объект \"Печь\" не создан."},
        {"create organisation, list", [&] { organisations.create("Альфа", orgPanel.entries); }, "Vneshka.bin",
         "Организация \"Альфа\" не создана."},
        {"rename, list", [&] { objects.rename("Котёл", "Печь"); }, "Object.bin", "Объект \"Котёл\" не переименован."},
        {"rename, new table", [&] { objects.rename("Котёл", "Печь"); }, "ПечьC.dat",
         "Объект \"Котёл\" не переименован."},
        {"rename organisation, list", [&] { organisations.rename("ЦСМ", "Альфа"); }, "Vneshka.bin",
         "Организация \"ЦСМ\" не переименована."},
        {"delete, list",
         [&] {
             // The Ok answers the deletion's confirmation, so the command reaches the list write
             // that fails.
             p.prompts.answers = {Prompts::Ok};
             objects.remove("Насос", objPanel.entries);
         },
         "Object.bin", "Объект \"Насос\" не удален."},
        {"delete organisation, list",
         [&] {
             p.prompts.answers = {Prompts::Ok};
             organisations.remove("БлокC", orgPanel.entries);
         },
         "Vneshka.bin", "Организация \"БлокC\" не удалена."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = snapshot();
        p.prompts.log.clear();
        {
            // FailingSave lives only in this block, so the snapshot and the next case can write
            // again.
            const FailingSave full(c.failing);
            c.command();
        }
        EXPECT_EQ(snapshot(), before);
        // Exactly one error must be shown, naming both the command and the failing file, and no
        // success message may appear.
        const QStringList errors = p.prompts.log.filter(QRegularExpression("^error: "));
        ASSERT_EQ(errors.size(), 1) << log().toStdString();
        EXPECT_TRUE(errors[0].startsWith("error: " + c.told)) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(c.failing)) << errors[0].toStdString();
        EXPECT_TRUE(p.prompts.log.filter(QRegularExpression("^message: .*(переименован|удален)")).isEmpty())
            << log().toStdString();
    }
    // The names still open: nothing was lost.
    for (const QString name : {"Котёл", "Насос"}) {
        p.prompts.log.clear();
        EXPECT_TRUE(objects.open(name).opened) << name.toStdString() << log().toStdString();
    }
}

// A list is written by other people: an entry that is no plain name ("../x", a path, a control
// character) is never shown, opened, renamed or deleted, so no file outside the data folder is
// read, copied or removed through it.
TEST_F(StoreFixture, ListEntriesThatAreNoPlainNamesAreNeverActedOn)
{
    // Three planted entries: a parent-relative name, an absolute path, and a name with a control
    // character.
    const QStringList planted{"../Чужой", "/tmp/Чужой", QString::fromUtf8("Ко\x01тёл")};
    writeBytes(dbf + "Object.bin", crlfLines(QStringList{"Котёл", "Насос"} + planted));
    // A valid object table is placed one folder above the base, where "../Чужой" would reach it if
    // the name were used as a path.
    const QString outside = QDir::cleanPath(dbf + "../Чужой.dat");
    writeBytes(outside, readBytes(dbf + "MaskObj.dat"));
    QStringList entries;
    // entries() returns false here and fills the box list with only the two usable names.
    ASSERT_FALSE(objects.entries(entries));
    EXPECT_EQ(entries, QStringList({"Котёл", "Насос"}));
    QStringList refused;
    // usableNames splits the file's lines and returns the refused ones in list order.
    EXPECT_EQ(NamedTableStore::usableNames(fileLines(dbf + "Object.bin"), &refused), QStringList({"Котёл", "Насос"}));
    EXPECT_EQ(refused, planted);

    const auto before = snapshot();
    // Open, remove and rename must each refuse every planted name. The base and the outside file
    // must stay unchanged, and no rename success may be shown.
    for (const QString &name : planted) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(objects.open(name).opened);
        p.prompts.answers = {Prompts::Ok};
        objects.remove(name, objPanel.entries);
        objects.rename(name, "Печь");
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_TRUE(p.prompts.log.filter("переименован в").isEmpty());
    }
    // A list rewritten by a change keeps the entries it cannot use, and the box never shows them.
    objects.create("Печь", objPanel.entries);
    EXPECT_EQ(objPanel.entries, QStringList({"Котёл", "Насос", "Печь"}));
    for (const QString &name : planted)
        EXPECT_TRUE(fileLines(dbf + "Object.bin").contains(name)) << name.toStdString();
}

// A crash at any step of a create, rename or delete of an object, or of the deletion of an
// organisation, and the next start's finishing, leave the base as it was before the command or as
// the command leaves it, journal record included: never a list naming a missing table, a table no
// list names, or a record of what did not happen.
TEST_F(StoreFixture, CrashAtAnyStepLeavesTheBaseBeforeOrAfterTheCommand)
{
    // Reset clears the hook at scope exit, even when an ASSERT returns from the test early.
    struct Reset
    {
        ~Reset() { FileTransaction::setHook({}); }
    } reset;
    // The pristine copy lets every run, crashing or not, start from the same base.
    const QString pristine = p.path("pristine");
    ASSERT_TRUE(FileOps::CopyFiles(dbf, pristine));
    const auto restore = [&] {
        ASSERT_TRUE(FileOps::DeleteFolder(dbf));
        ASSERT_TRUE(FileOps::CopyFiles(pristine, dbf));
    };
    const struct
    {
        const char *what;
        std::function<void()> command;
    } cases[] = {
        {"create", [&] { objects.create("Печь", {"Котёл", "Насос"}); }},
        {"rename", [&] { objects.rename("Котёл", "Печь"); }},
        {"delete",
         [&] {
             p.prompts.answers = {Prompts::Ok};
             objects.remove("Насос", {"Котёл", "Насос"});
         }},
        {"delete organisation",
         [&] {
             p.prompts.answers = {Prompts::Ok};
             organisations.remove("БлокC", {"БлокC", "ЦСМ"});
         }},
    };
    for (const auto &c : cases) {
        // One run without a hook gives the after snapshot, which must differ from before, or the
        // case would test nothing.
        restore();
        const auto before = snapshot();
        c.command();
        const auto after = snapshot();
        ASSERT_NE(after, before) << c.what;
        bool crashed = true;
        int step = 1;
        // Each pass crashes at the step-th hook call. The loop ends after the first pass in which
        // the command made fewer hook calls than step, so that pass also checks recovery after a
        // clean run.
        for (; crashed; ++step) {
            SCOPED_TRACE(std::string(c.what) + ", crash at step " + std::to_string(step));
            restore();
            crashed = false;
            // The hook counts every call in n and returns Crash only on call number step, so
            // crashed records whether the command was cut.
            FileTransaction::setHook([&crashed, step, n = 0](const QString &) mutable {
                if (++n != step)
                    return FileTransaction::Fault::None;
                crashed = true;
                return FileTransaction::Fault::Crash;
            });
            c.command();
            FileTransaction::setHook({});
            // recover must return false, and the base must then equal one of the two snapshots.
            EXPECT_FALSE(FileTransaction::recover(dbf));
            const auto now = snapshot();
            EXPECT_TRUE(now == before || now == after);
        }
        // With h hook calls, passes crash at steps 1 to h and end cleanly at h+1, leaving step at
        // h+2. For example, three calls leave step at 5, so this requires at least three steps.
        EXPECT_GT(step, 4) << c.what << ": the record, the files and the record's removal are steps a crash can cut";
    }
}
