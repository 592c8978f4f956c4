// A run that only reads the base refuses every command that would write, whether or not the
// command's menu item or button could be reached: each handler is called directly here.
#include "TestSupport.h"

#include "ArchiveMenus.h"
#include "BaseController.h"
#include "BaseFolderMenus.h"
#include "DateEdit.h"
#include "EditorController.h"
#include "FileOps.h"
#include "Form1.h"
#include "FormPlaces.h"
#include "FtpPanel.h"
#include "JournalController.h"
#include "MoveController.h"
#include "PhotoController.h"
#include "ReadOnlyGuard.h"
#include "SettingsPanel.h"
#include "StringGrid.h"
#include "TableEditController.h"
#include "TablePanelController.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString Foreign = QStringLiteral("С базой работает LAB-2 petrov");
const QString Thermometer = QStringLiteral("1\tТермометр\tТТЖ\tT-1\tI-1\t\t0-100\t1\t1\t2019\t12\t10.01.2024\t10.01.2025\t");
const QString Manometer = QStringLiteral("1\tМанометр\tМП-100\tM-2\tI-2\t\t0-10\t0,1\t1,5\t2020\t12\t01.03.2023\t01.03.2024\t");

// Every file and folder under a folder, files with their bytes.
QMap<QString, QByteArray> everything(const QString &folder)
{
    QMap<QString, QByteArray> all;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        all.insert(path, QFileInfo(path).isDir() ? QByteArray("<folder>") : readBytes(path));
    }
    return all;
}

// A program folder with a drive D that holds a reserve copy and a base "Цех" no selection names.
struct Installation
{
    Installation()
    {
        drive = p.makeDrive();
        FileOps::CopyFiles(p.path(QStringLiteral("NulDBF")), drive + QStringLiteral("/Dravelin Bases/Цех/DBF"));
        reserveCopy = drive + QStringLiteral("/Dravelin Keeper/Test 01.03.2024-08.00.00");
        FileOps::CopyFiles(p.path(QStringLiteral("NulDBF")), reserveCopy + QStringLiteral("/DBF"));
        addListTables(reserveCopy + QStringLiteral("/DBF"));
        writeBytes(reserveCopy + QStringLiteral("/Photo/1.jpg"), "photo");
    }
    void start()
    {
        w = std::make_unique<Form1>(p.session);
        w->setTextWidth(sevenPerByte);
        w->FormCreate();
        chooser.picks.clear();
        w->findChild<ArchiveMenus *>()->setChooser(chooser.fn());
    }
    template <typename T>
    T *feature() const
    {
        T *t = w->findChild<T *>();
        EXPECT_NE(t, nullptr);
        return t;
    }
    void setText(const char *name, const QString &text) const
    {
        if (auto *box = w->ctl<QComboBox>(QString::fromLatin1(name)))
            box->setEditText(text);
        else
            w->ctl<QLineEdit>(QString::fromLatin1(name))->setText(text);
    }
    void page(const char *tab) const { w->PageC1()->setCurrentWidget(w->ctl(QString::fromLatin1(tab))); }

    TempProgram p;
    ScriptedChooser chooser;
    QString drive, reserveCopy;
    std::unique_ptr<Form1> w;
};

struct Command
{
    const char *what;
    std::function<void(Installation &)> run;
    QStringList shown; // what the prompts show
};

// What differs between two looks at a folder: the paths made, changed or gone.
QStringList changes(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList out;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            out.append(it.key());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            out.append(it.key());
    }
    return out;
}

// Runs every command in the read-only run t was started in: nothing under the program folder (the
// bases and the drive with them) changes, and the command says why.
void expectRefusals(Installation &t, const std::vector<Command> &commands)
{
    ASSERT_TRUE(t.p.session.readOnly());
    for (const Command &c : commands) {
        SCOPED_TRACE(c.what);
        const auto before = everything(t.p.dir());
        t.p.prompts.log.clear();
        t.p.prompts.answers = {Prompts::Yes, Prompts::Yes, Prompts::Yes};
        t.p.prompts.passwords = {QString(), QString()};
        c.run(t);
        EXPECT_EQ(t.p.prompts.log, c.shown);
        EXPECT_EQ(changes(before, everything(t.p.dir())), QStringList());
    }
}

const QString Usual = QStringLiteral("message: ") + ReadOnlyGuard::message();

} // namespace

TEST(ReadOnlyRun, EveryCommandThatWritesRefusesWhenCalledDirectly)
{
    // Another user holds the base; it has instruments, an object and an organisation, photos, an
    // operational archive, and a reserve copy on the drive.
    Installation t;
    const QString dbf = t.p.makeBase();
    const QString base = t.p.path(QStringLiteral("Bases/Test/"));
    addListTables(dbf);
    writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), crlfLines({InstrumentHeader, Thermometer, EmptyRow}));
    writeBytes(dbf + QStringLiteral("Приборы КИП и А на СПИСАНИЕ.dat"), crlfLines({InstrumentHeader, Manometer, EmptyRow}));
    writeBytes(dbf + QStringLiteral("Name.bin"), crlfLines({QStringLiteral("Аист"), QStringLiteral("Термометр")}));
    writeBytes(dbf + QStringLiteral("Object.bin"), crlfLines({QStringLiteral("Котельная")}));
    QStringList positions{InstrumentHeader, Manometer};
    for (int r = 2; r < 101; ++r)
        positions.append(EmptyRow);
    writeBytes(dbf + QStringLiteral("Котельная.dat"), crlfLines(positions));
    writeBytes(dbf + QStringLiteral("КотельнаяC.dat"), readBytes(dbf + QStringLiteral("MaskC.dat")));
    writeBytes(dbf + QStringLiteral("Vneshka.bin"), crlfLines({QStringLiteral("ЦСМ")}));
    writeBytes(dbf + QStringLiteral("ЦСМ.dat"), crlfLines({InstrumentHeader, Thermometer, EmptyRow}));
    writeBytes(dbf + QStringLiteral("Контрольные манометры.dat"), crlfLines({InstrumentHeader, Manometer, EmptyRow}));
    writeBytes(base + QStringLiteral("Photo/МП-100.jpg"), "photo");
    const QString archive = base + QStringLiteral("BackUp/01.03.2024 - 08.00.00");
    FileOps::CopyFiles(dbf, archive);
    writeBytes(base + QStringLiteral("Busy.txt"), crlfLines({Foreign}));
    t.p.network.address = QStringLiteral("10.0.0.5");
    t.start();

    // The object is open on its tab and a row of each table is chosen, as for a user's command.
    auto openObject = [](Installation &i) {
        i.page("TS5");
        i.setText("CmBox0", QStringLiteral("Котельная"));
        i.feature<ObjectsController>()->BtnLoadClick();
        i.w->grid(QStringLiteral("SG5"))->setRow(1);
    };
    t.w->grid(QStringLiteral("SG1"))->setRow(1);
    t.w->grid(QStringLiteral("SG4"))->setRow(1);

    const std::vector<Command> commands = {
        // Archives and reserve copies.
        {"new archive", [](Installation &i) { i.feature<ArchiveMenus>()->N18Click(); }, {Usual}},
        {"restore an archive",
         [&](Installation &i) {
             i.chooser.picks = {archive};
             i.feature<ArchiveMenus>()->N19Click();
         },
         {Usual}},
        {"delete an archive",
         [&](Installation &i) {
             i.chooser.picks = {archive};
             i.feature<ArchiveMenus>()->N21Click();
         },
         {Usual}},
        {"delete all archives", [](Installation &i) { i.feature<ArchiveMenus>()->DelBackUpClick(); }, {Usual}},
        {"new reserve copy",
         [](Installation &i) {
             i.p.prompts.folders = {i.drive};
             i.feature<ArchiveMenus>()->OpenCsDirClick();
         },
         {Usual}},
        {"restore a reserve copy",
         [](Installation &i) {
             i.p.prompts.folders = {i.drive};
             i.chooser.picks = {i.reserveCopy};
             i.feature<ArchiveMenus>()->J2Click();
         },
         {Usual}},
        {"delete a reserve copy",
         [](Installation &i) {
             i.p.prompts.folders = {i.reserveCopy};
             i.feature<ArchiveMenus>()->MenuDelReserveClick();
         },
         {Usual}},
        // The base itself, the settings, the FTP panel.
        {"settings",
         [](Installation &i) {
             i.feature<SettingsPanel>()->G7Click();
             i.setText("sEdOrg", QStringLiteral("ООО Другое"));
             i.feature<SettingsPanel>()->ButtonOKClick();
         },
         {Usual}},
        {"rename the base",
         [](Installation &i) {
             i.feature<BaseFolderMenus>()->N20Click();
             i.setText("EditNewName", QStringLiteral("Цех 2"));
             i.feature<BaseFolderMenus>()->BtnBRenClick();
         },
         {Usual}},
        {"switch editing off", [](Installation &i) { i.feature<BaseController>()->N4Click(); }, {Usual}},
        {"FTP settings", [](Installation &i) { i.feature<FtpPanel>()->BtnSetFtpClick(); },
         {Usual}},
        {"FTP panel", [](Installation &i) { i.feature<FtpPanel>()->ZipToFTPClick(); },
         {QStringLiteral("message: Нельзя резервировать на FTP Базу \"Только чтение\"")}},
        {"FTP send", [](Installation &i) { i.feature<FtpPanel>()->sBtnBothClick(); },
         {QStringLiteral("message: Нельзя резервировать на FTP Базу \"Только чтение\"")}},
        // The instrument editor and its catalogues.
        {"add",
         [](Installation &i) {
             i.setText("CmbName", QStringLiteral("Вольтметр"));
             i.setText("Edit2", QStringLiteral("V-1"));
             i.feature<EditorController>()->BtnAddClick();
         },
         {Usual}},
        {"edit",
         [](Installation &i) {
             i.page("TS1");
             i.w->grid(QStringLiteral("SG1"))->setRow(1);
             i.setText("CmbName", QStringLiteral("Термометр"));
             i.setText("Edit2", QStringLiteral("T-9"));
             i.feature<EditorController>()->BtnEditClick();
         },
         {Usual}},
        {"delete", [](Installation &i) { i.feature<EditorController>()->BtnDelClick(); }, {Usual}},
        {"write off", [](Installation &i) { i.feature<EditorController>()->BtnDelSpisClick(); }, {Usual}},
        {"catalogue +",
         [](Installation &i) {
             i.setText("CmbName", QStringLiteral("Вольтметр"));
             i.feature<EditorController>()->sButton1Click();
         },
         {Usual}},
        {"catalogue -",
         [](Installation &i) {
             i.setText("CmbName", QStringLiteral("Аист"));
             i.feature<EditorController>()->sButton2Click();
         },
         {Usual}},
        // Objects and organisations.
        {"new object",
         [](Installation &i) {
             i.setText("CmBox0", QStringLiteral("Насосная"));
             i.feature<ObjectsController>()->BtnAdd0Click();
         },
         {Usual}},
        {"rename an object",
         [](Installation &i) {
             i.setText("CmBox0", QStringLiteral("Котельная"));
             i.setText("EditRen", QStringLiteral("Котельная 2"));
             i.feature<ObjectsController>()->BtnRenClick();
         },
         {Usual}},
        {"delete an object",
         [](Installation &i) {
             i.setText("CmBox0", QStringLiteral("Котельная"));
             i.feature<ObjectsController>()->BtnDel0Click();
         },
         {Usual}},
        {"new organisation",
         [](Installation &i) {
             i.setText("CmBox_VS", QStringLiteral("Росстандарт"));
             i.feature<OrganisationsController>()->BtnAdd_VSClick();
         },
         {Usual}},
        {"rename an organisation",
         [](Installation &i) {
             i.setText("CmBox_VS", QStringLiteral("ЦСМ"));
             i.setText("EditRen_VS", QStringLiteral("ЦСМ 2"));
             i.feature<OrganisationsController>()->BtnRen_VSClick();
         },
         {Usual}},
        {"delete an organisation",
         [](Installation &i) {
             i.setText("CmBox_VS", QStringLiteral("ЦСМ"));
             i.feature<OrganisationsController>()->BtnDel_VSClick();
         },
         {Usual}},
        // Sorting, remarks, dates and moves.
        {"sort",
         [](Installation &i) {
             i.page("TS1");
             i.feature<TableEditController>()->sortClick(QStringLiteral("SG1"), QStringLiteral("Name"));
         },
         {Usual}},
        {"remark",
         [](Installation &i) {
             i.page("TS1");
             i.w->grid(QStringLiteral("SG1"))->setRow(1);
             i.setText("sEdit1", QStringLiteral("в ремонте"));
             i.feature<TableEditController>()->sButton11Click();
         },
         {Usual}},
        {"verification date",
         [&](Installation &i) {
             openObject(i);
             i.w->ctl<DateEdit>(QStringLiteral("sDateEdit2"))->setDate(QDate(2024, 3, 1));
             i.feature<TableEditController>()->sButton10Click();
         },
         {Usual}},
        {"control check",
         [&](Installation &i) {
             openObject(i);
             i.w->ctl<DateEdit>(QStringLiteral("sDateEdit3"))->setDate(QDate(2024, 3, 1));
             i.feature<TableEditController>()->controlCheckDone();
         },
         {Usual}},
        {"drop",
         [](Installation &i) {
             FormPlaces places(*i.w);
             places.grid(Place::Warehouse).setRow(1);
             MoveController(i.p.session, places).drop(Place::Warehouse, Place::Repair, 1);
         },
         {Usual}},
        // Photos and the journal keep their own words.
        {"delete all photos", [](Installation &i) { i.feature<PhotoController>()->N40Click(); },
         {QStringLiteral("message: База открыта только для чтения: фотографии не изменены.")}},
        {"clear the journal", [](Installation &i) { i.feature<JournalController>()->sButton14Click(); },
         {QStringLiteral("error: База открыта только для чтения: лог не очищен.")}},
    };
    expectRefusals(t, commands);
}

// Reader mode without a base: the program's own settings, and the bases on the drives, stay as
// they are; entering a base, which only writes this installation's choice, is still offered.
TEST(ReadOnlyRun, ReaderWithoutABaseMakesAndDeletesNoBase)
{
    Installation t;
    writeBytes(t.p.path(QStringLiteral("Reader.txt")), {});
    writeBytes(t.p.path(QStringLiteral("WorkDL.txt")), crlfLines({t.drive + QLatin1Char('/')}));
    writeBytes(t.p.path(QStringLiteral("L_BaseList.txt")),
               crlfLines({QStringLiteral("Новая"), QStringLiteral("Цех"), QString()}));
    t.start();
    ASSERT_FALSE(t.p.session.baseSelected());

    const std::vector<Command> commands = {
        {"make a base", [](Installation &i) { i.feature<BaseController>()->LD1Click(); },
         {QStringLiteral("ask: Дравелин мульти | База не создана, переименована, удалена\r"
                         "или облачный сервис не подключен.\r\"Нет\" - Обновить список баз"),
          Usual}},
        {"delete a base",
         [](Installation &i) {
             i.p.prompts.folders = {i.drive, i.drive + QStringLiteral("/Dravelin Bases/Цех")};
             i.feature<BaseFolderMenus>()->MenuDelBaseClick();
         },
         {Usual}},
        {"settings",
         [](Installation &i) {
             i.feature<SettingsPanel>()->G7Click();
             i.setText("sEdOrg", QStringLiteral("ООО Другое"));
             i.feature<SettingsPanel>()->ButtonOKClick();
         },
         {Usual}},
        {"delete a reserve copy",
         [](Installation &i) {
             i.p.prompts.folders = {i.reserveCopy};
             i.feature<ArchiveMenus>()->MenuDelReserveClick();
         },
         {Usual}},
    };
    expectRefusals(t, commands);
}
