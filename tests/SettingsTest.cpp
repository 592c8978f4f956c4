#include "TestSupport.h"

#include "AdminCheck.h"
#include "DiskFaults.h"
#include "FileOps.h"
#include "Form1.h"
#include "Settings.h"
#include "SkinManager.h"
#include "TextLines.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Tests count and index lines through this, e.g. value(6) is the warning period and value(5) the
// journal size.
QStringList guardLines(const QString &file)
{
    return fileLines(file);
}

// The program's shipped skins beside a temporary program.
void installSkins(const TempProgram &p)
{
    // The panel's skin box, the startup skin and the .qss files the tests compare against all come
    // from this copied folder.
    FileOps::CopyFiles(QStringLiteral(DRAVELIN_ASSETS) + QStringLiteral("/Skin"), p.path(QStringLiteral("Skin")));
}

// Leaves the application without a style sheet for the tests that follow.
struct ResetSkin
{
    // Clears the style sheet that the panel's skin choice sets application-wide, so later tests
    // start from the plain style.
    ~ResetSkin() { qApp->setStyleSheet(QString()); }
};

} // namespace

// Fields run in file order: password, skin, date-or-quarter, organisation, laboratory, journal
// size, warning days, FTP flag.
TEST(Settings, FileRoundTripKeepsEightLines)
{
    TempProgram p;
    const QString file = p.path(QStringLiteral("DBF/Guard.cat"));
    const SettingsValues v{QStringLiteral("pbkdf2-sha256$1$AAAA$BBBB"), QStringLiteral("Графит"),
                           Settings::DateOrQuarterLine, QStringLiteral("ООО \"Ромашка\""),
                           QStringLiteral("Лаборатория КИП"), QStringLiteral("1000"),
                           QStringLiteral("45"), QStringLiteral("FTPsave_Yes")};
    // Both write and read give a value that is false when they succeed, so each call is asserted
    // false.
    ASSERT_FALSE(Settings::write(file, v));
    // The bytes must be exactly these eight CRLF-terminated lines in field order, with nothing
    // added or reordered.
    EXPECT_EQ(readBytes(file), crlfLines({v.AdminPassword, v.SkinName, v.DateOrQuarter, v.OrgName, v.LabName,
                                          v.LogSizeLimit, v.WarnDays, v.FtpSaveOnExit}));
    SettingsValues back;
    ASSERT_FALSE(Settings::read(file, back));
    EXPECT_EQ(back.AdminPassword, v.AdminPassword);
    EXPECT_EQ(back.SkinName, v.SkinName);
    EXPECT_EQ(back.OrgName, v.OrgName);
    EXPECT_EQ(back.LabName, v.LabName);
    EXPECT_EQ(back.LogSizeLimit, v.LogSizeLimit);
    EXPECT_EQ(back.WarnDays, v.WarnDays);
    EXPECT_EQ(back.FtpSaveOnExit, v.FtpSaveOnExit);

    // An empty warning period reads as 30; the file keeps its empty line.
    writeBytes(file, crlfLines({"", "", "Date or Quarter", "", "", "", "", "FTPsave_No"}));
    SettingsValues emptyPeriod;
    ASSERT_FALSE(Settings::read(file, emptyPeriod));
    EXPECT_EQ(emptyPeriod.WarnDays, QStringLiteral("30"));
    EXPECT_EQ(guardLines(file).value(6), QString());
    // A missing file: no password, no skin, warning period 30.
    SettingsValues none;
    // A file in a folder that does not exist still reads as success and yields the defaults rather
    // than an error.
    ASSERT_FALSE(Settings::read(p.path(QStringLiteral("nowhere/Guard.cat")), none));
    EXPECT_TRUE(none.AdminPassword.isEmpty());
    EXPECT_TRUE(none.FtpSaveOnExit.isEmpty());
    EXPECT_EQ(none.WarnDays, QStringLiteral("30"));
}

// Line 1 stays byte for byte while the new password is the old one (the panel copies the old
// into the new box): a clear password as another program sharing the base writes it stays clear,
// so that program still takes it. Another new password is stored as a digest, none as an empty
// line.
TEST(Settings, SaveChecksOldPasswordAndKeepsOrHashesTheLine)
{
    enum Stored { None, Hashed, Clear };
    // Refused cases: typing "x" as the old password when none is stored, "Секрет" (other case) or
    // "" against a stored digest, and the prefix "секре" against a clear "секрет".
    enum Line { Refused, Kept, Digest, Empty };
    const struct {
        Stored stored;
        const char *typedOld;
        const char *typedNew;
        Line line;
    } cases[] = {
        {None, "", "", Kept},                 {None, "", "новый", Digest},         {None, "x", "x", Refused},
        {Hashed, "секрет", "секрет", Kept},   {Hashed, "Секрет", "Секрет", Refused}, {Hashed, "", "", Refused},
        {Clear, "секрет", "секрет", Kept},    {Clear, "секре", "секре", Refused},  {Hashed, "секрет", "", Empty},
        {Clear, "секрет", "новый", Digest},   {Clear, "секрет", "", Empty},        {Hashed, "секрет", "новый", Digest},
    };
    for (const auto &c : cases) {
        TempProgram p;
        const QString dbf = p.makeBase();
        const QString file = dbf + QStringLiteral("Guard.cat");
        // Hashed stores a digest of "секрет" and Clear stores "секрет" itself, so the same typed
        // old password is checked against both forms.
        const QString storedLine = c.stored == None     ? QString()
                                   : c.stored == Hashed ? AdminCheck::hashPassword(QStringLiteral("секрет"))
                                                        : QStringLiteral("секрет");
        writeBytes(file, crlfLines({storedLine, "", "Date or Quarter", "Old Org", "", "500", "", "FTPsave_No"}));
        const QByteArray before = readBytes(file);
        // Both folders point at the temporary base, so the save reads and writes this Guard.cat.
        p.session.DBFDir = dbf;
        p.session.LocDBFDir = dbf;
        // Fields: typed old, typed new, skin, organisation, laboratory, journal size, warning
        // days, FTP flag; true is expected as "FTPsave_Yes".
        const SettingsForm form{QString::fromUtf8(c.typedOld), QString::fromUtf8(c.typedNew), QStringLiteral("Графит"),
                                QStringLiteral("New Org"), QStringLiteral("Лаб"), QStringLiteral("1500"),
                                QStringLiteral("14"), true};
        const auto result = Settings::save(p.session, form);
        // Labels each failure with the case, e.g. "1 секрет -> новый" for a hashed line and a new
        // password.
        const std::string trace = std::to_string(c.stored) + ' ' + c.typedOld + " -> " + c.typedNew;
        // Whatever the outcome, the settings were read again with the 30-day default.
        EXPECT_EQ(p.session.WarnDays, QStringLiteral("30")) << trace;
        // A refused save gives WrongPassword and one box prompt, and leaves every byte of the file
        // as it was.
        if (c.line == Refused) {
            EXPECT_EQ(result, Settings::SaveResult::WrongPassword) << trace;
            EXPECT_EQ(p.prompts.log, QStringList{QStringLiteral("box: Дравелин | Введен не верный пароль")}) << trace;
            EXPECT_EQ(readBytes(file), before) << trace;
            continue;
        }
        EXPECT_EQ(result, Settings::SaveResult::Saved) << trace;
        EXPECT_EQ(p.prompts.log,
                  QStringList{QStringLiteral("message: Для вступления в силу изменений\rпрограмма будет перезапущена")})
            << trace;
        const QStringList lines = guardLines(file);
        ASSERT_EQ(lines.size(), 8) << trace;
        const QString typedNew = QString::fromUtf8(c.typedNew);
        switch (c.line) {
        case Kept:
            EXPECT_EQ(readBytes(file).left(before.indexOf('\n') + 1), before.left(before.indexOf('\n') + 1)) << trace;
            break;
        case Digest:
            // A new password must be stored as a digest that matches what was typed and never as
            // readable text.
            EXPECT_TRUE(AdminCheck::isHashed(lines[0])) << trace;
            EXPECT_TRUE(AdminCheck::matches(lines[0], typedNew)) << trace;
            EXPECT_FALSE(lines[0].contains(typedNew)) << trace;
            break;
        case Empty:
            EXPECT_TRUE(lines[0].isEmpty()) << trace;
            break;
        case Refused:
            break;
        }
        EXPECT_EQ(lines.mid(1), QStringList({"Графит", "Date or Quarter", "New Org", "Лаб", "1500", "14", "FTPsave_Yes"}))
            << trace;
    }
}

// Killed at any change the save makes on the disk, the settings file is the old one or the new
// one, never a part, and once the next start has run no temporary file of the save is left; a full
// disk at any of them leaves the old one, says so and does not restart.
TEST(Settings, KilledOrFullDiskLeavesTheOldFileOrTheNew)
{
    // The initial file holds a clear password, so the typed "секрет" passes the check on every
    // run.
    TempProgram p;
    const QString dbf = p.makeBase();
    p.session.DBFDir = p.session.LocDBFDir = dbf;
    const QString file = dbf + QStringLiteral("Guard.cat");
    writeBytes(file, crlfLines({"секрет", "", "Date or Quarter", "Old Org", "", "500", "", "FTPsave_No"}));
    // Captures the base folder so that each faulted run can start again from the same files.
    const FolderImage image(dbf);
    const auto &before = image.files();
    const SettingsForm form{QStringLiteral("секрет"), QStringLiteral("секрет"), QStringLiteral("Графит"),
                            QStringLiteral("New Org"), QString(), QString(), QStringLiteral("30"), false};
    // One undisturbed save produces the "new" state that faulted runs may end in.
    ASSERT_EQ(Settings::save(p.session, form), Settings::SaveResult::Saved);
    const auto after = snapshot(dbf);
    // Makes sure the save changes the folder; otherwise "old or new" would hold trivially.
    ASSERT_NE(after, before);
    auto result = Settings::SaveResult::Saved;
    // The first lambda resets the folder and prompts, the second is the save under test, and the
    // third judges each faulted run.
    atEveryChange(
        {DiskFaults::Mode::Kill, DiskFaults::Mode::Full},
        [&] {
            image.restore();
            p.prompts.log.clear();
        },
        [&] { result = Settings::save(p.session, form); },
        [&](const FaultRun &run) {
            const bool killed = run.mode == DiskFaults::Mode::Kill;
            if (killed) {
                // After a kill the next start is expected to report nothing to repair.
                EXPECT_EQ(nextStartRepairs(p.session), QStringList());
            }
            const auto now = snapshot(dbf);
            if (killed) {
                // A kill may land before or after the switch to the new file, but never between.
                EXPECT_TRUE(now == before || now == after);
                return;
            }
            // run.refused false means the full-disk fault came after every write had been done, so
            // the save counts as complete.
            if (!run.refused) { // the disk filled up after the last byte was written
                EXPECT_EQ(now, after);
                EXPECT_EQ(result, Settings::SaveResult::Saved);
                return;
            }
            // A refused write leaves the old file and one error prompt naming the file; there is
            // no restart message.
            EXPECT_EQ(now, before);
            EXPECT_EQ(result, Settings::SaveResult::Failed);
            ASSERT_EQ(p.prompts.log.size(), 1);
            EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: "))) << p.prompts.log[0].toStdString();
            EXPECT_TRUE(p.prompts.log[0].contains(QStringLiteral("Guard.cat"))) << p.prompts.log[0].toStdString();
        });
}

TEST(Settings, FailedSaveIsReportedWithoutRestartMessage)
{
    TempProgram p;
    const QString file = p.path(QStringLiteral("DBF/Guard.cat"));
    QFile::remove(file);
    // A folder at the file's path makes writing the file fail, which drives the Failed branch.
    QDir().mkpath(file); // a folder where the file should be
    p.session.DBFDir = p.path(QStringLiteral("DBF/"));
    // A default form is enough here; the failure comes from the file path, not from the values.
    const auto result = Settings::save(p.session, SettingsForm{});
    EXPECT_EQ(result, Settings::SaveResult::Failed);
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: ")));
}

// "Ø" cannot be written into the file, so the organisation name is refused.
TEST(Settings, TextsTheFileCannotHoldAreRefused)
{
    TempProgram p;
    p.session.DBFDir = p.path(QStringLiteral("DBF/"));
    const QString file = p.session.DBFDir + QStringLiteral("Guard.cat");
    const QByteArray before = readBytes(file);
    SettingsForm form;
    form.orgName = QStringLiteral("ООО «Ø-Прибор»");
    // The password goes into the file only as a digest, so its "Ø" is no obstacle.
    form.newPassword = QStringLiteral("ключ-Ø"); // stored hashed: any character will do
    EXPECT_EQ(Settings::save(p.session, form), Settings::SaveResult::Failed);
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: Знак \"Ø\" не может быть записан в базу")));
    // The refusal happens before anything touches the disk.
    EXPECT_EQ(readBytes(file), before);

    // With only the organisation changed, the same form saves, which shows the hashed "Ø" password
    // was never the problem.
    form.orgName = QStringLiteral("ООО «Прибор»");
    p.prompts.log.clear();
    EXPECT_EQ(Settings::save(p.session, form), Settings::SaveResult::Saved) << p.prompts.log.join('\n').toStdString();
}

class SettingsPanelFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installSkins(p);
        dbf = p.makeBase();
        file = dbf + QStringLiteral("Guard.cat");
        writeBytes(file, crlfLines({AdminCheck::hashPassword(QStringLiteral("секрет")), "Голубой", "Date or Quarter",
                                    "ООО Ромашка", "Лаборатория КИП", "1000", "", "FTPsave_Yes"}));
        w = std::make_unique<Form1>(p.session);
        w->FormCreate();
    }
    // A missing control is reported as a test failure but still returned, so the calling line then
    // fails on the null.
    template <typename T>
    T *c(const char *name)
    {
        T *t = w->ctl<T>(QString::fromLatin1(name));
        EXPECT_NE(t, nullptr) << name;
        return t;
    }
    // Opens the settings panel the same way the menu does.
    void G7() { w->findChild<QAction *>(QStringLiteral("G7"))->trigger(); }
    // Clears first so that no earlier text is kept, then types one character at a time.
    void typeOld(const QString &text)
    {
        c<QLineEdit>("sEdtOldPass")->clear();
        typeInto(c<QLineEdit>("sEdtOldPass"), text);
    }
    // Inserts one character at a time, as typing does, rather than setting the whole text at once.
    static void typeInto(QLineEdit *e, const QString &text)
    {
        for (QChar ch : text)
            e->insert(QString(ch));
    }

    // Declared first, so it is destroyed last, after the window has been destroyed.
    ResetSkin resetSkin;
    TempProgram p;
    QString dbf, file;
    std::unique_ptr<Form1> w;
};

TEST_F(SettingsPanelFlow, StartUpAppliesSkinAndCheckBox)
{
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(readBytes(p.path(QStringLiteral("Skin/Голубой.qss")))));
    EXPECT_EQ(w->findChild<SkinManager *>(QStringLiteral("sSkinManager1"))->skinName(), QStringLiteral("Голубой"));
    EXPECT_TRUE(c<QCheckBox>("ChBox_FTPsave")->isChecked());
    EXPECT_EQ(p.session.WarnDays, QStringLiteral("30"));
}

// Each skin chosen shows the panel whole, every label uncut.
TEST_F(SettingsPanelFlow, ChosenSkinShowsThePanelWhole)
{
    // The window must be shown and exposed before label widths and size hints mean anything.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    G7();
    auto *skins = c<QComboBox>("sSkinBox1");
    for (const char *skin : {"Голубой", "Песочный", "Графит", "Обычный"}) {
        SCOPED_TRACE(skin);
        skins->setCurrentText(QString::fromUtf8(skin));
        // setCurrentText emits no textActivated, so the test emits it to run the panel's skin
        // handler.
        emit skins->textActivated(QString::fromUtf8(skin));
        QApplication::processEvents();
        for (QLabel *l : c<QWidget>("sPanelSet")->findChildren<QLabel *>()) {
            if (l->isVisible()) {
                // A label narrower than its size hint would show cut-off text.
                EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
            }
        }
    }
}

TEST_F(SettingsPanelFlow, OpeningShowsEveryLineOfTheFile)
{
    // Leftovers of an earlier opening must not survive.
    c<QRadioButton>("sRB500")->setChecked(true);
    c<QCheckBox>("ChBox_FTPsave")->setChecked(false);
    // Each of these contradicts the file, so the opening must overwrite it.
    c<QLineEdit>("sEdtOldPass")->setText(QStringLiteral("typed"));
    G7();
    EXPECT_TRUE(c<QWidget>("sPanelSet")->isVisibleTo(w.get()));
    EXPECT_EQ(c<QLineEdit>("sEdOrg")->text(), QStringLiteral("ООО Ромашка"));
    EXPECT_EQ(c<QLineEdit>("sEdLab")->text(), QStringLiteral("Лаборатория КИП"));
    EXPECT_EQ(c<QLineEdit>("sEdit3")->text(), QStringLiteral("30"));
    auto *skins = c<QComboBox>("sSkinBox1");
    // Four entries, one for each of the four skins the previous test goes through.
    EXPECT_EQ(skins->count(), 4);
    EXPECT_EQ(skins->currentText(), QStringLiteral("Голубой"));
    EXPECT_FALSE(c<QRadioButton>("sRB500")->isChecked());
    EXPECT_TRUE(c<QRadioButton>("sRB1000")->isChecked());
    EXPECT_TRUE(c<QCheckBox>("ChBox_FTPsave")->isChecked());
    EXPECT_TRUE(c<QLineEdit>("sEdtOldPass")->text().isEmpty());
    EXPECT_TRUE(c<QLineEdit>("sEdtNewPass")->text().isEmpty());

    // A journal size that is none of the three and the FTP copy off: nothing checked.
    writeBytes(file, crlfLines({"", "", "Date or Quarter", "", "", "777", "12", "FTPsave_No"}));
    c<QPushButton>("CancelBtn")->click();
    EXPECT_FALSE(c<QWidget>("sPanelSet")->isVisibleTo(w.get()));
    G7();
    for (const char *rb : {"sRB500", "sRB1000", "sRB1500"})
        EXPECT_FALSE(c<QRadioButton>(rb)->isChecked()) << rb;
    EXPECT_FALSE(c<QCheckBox>("ChBox_FTPsave")->isChecked());
    EXPECT_EQ(c<QLineEdit>("sEdit3")->text(), QStringLiteral("12"));
    // An empty skin line matches no entry, so nothing is selected.
    EXPECT_EQ(skins->currentIndex(), -1);

    // Saving with nothing checked writes an empty journal size; all eight lines stay.
    c<QPushButton>("ButtonOK")->click();
    EXPECT_EQ(guardLines(file).size(), 8);
    EXPECT_EQ(guardLines(file).value(5), QString());
}

TEST_F(SettingsPanelFlow, RightOldPasswordSavesAndRestarts)
{
    const auto firstLine = [&] {
        const QByteArray bytes = readBytes(file);
        return bytes.left(bytes.indexOf('\n'));
    };
    const QByteArray passwordLine = firstLine();
    G7();
    typeOld(QStringLiteral("секрет"));
    // Typing the old password proposes it as the new one; both show stars.
    EXPECT_EQ(c<QLineEdit>("sEdtNewPass")->text(), QStringLiteral("секрет"));
    // Six stars for the six letters of "секрет": both boxes hide what they show.
    EXPECT_EQ(c<QLineEdit>("sEdtOldPass")->displayText(), QString(6, QLatin1Char('*')));
    EXPECT_EQ(c<QLineEdit>("sEdtNewPass")->displayText(), QString(6, QLatin1Char('*')));
    c<QLineEdit>("sEdOrg")->setText(QStringLiteral("АО Новая"));
    // The chosen skin applies at once and is the one saved.
    auto *skins = c<QComboBox>("sSkinBox1");
    skins->setCurrentText(QStringLiteral("Графит"));
    emit skins->textActivated(QStringLiteral("Графит"));
    // The skin applies at once, before ButtonOK is pressed.
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(readBytes(p.path(QStringLiteral("Skin/Графит.qss")))));
    c<QPushButton>("ButtonOK")->click();

    const QStringList lines = guardLines(file);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(firstLine(), passwordLine); // the password was kept: the same digest, byte for byte
    // "30" is written where the file had an empty line, because the panel showed the default and
    // saved it.
    EXPECT_EQ(lines.mid(1), QStringList({"Графит", "Date or Quarter", "АО Новая", "Лаборатория КИП", "1000", "30",
                                         "FTPsave_Yes"}));
    EXPECT_EQ(p.prompts.log.last(), QStringLiteral("message: Для вступления в силу изменений\rпрограмма будет перезапущена"));
    // The restart starts the program's own executable once.
    EXPECT_EQ(p.launcher.started, QStringList{p.session.ExecutablePath});
}

TEST_F(SettingsPanelFlow, WrongOldPasswordChangesNothing)
{
    const QByteArray before = readBytes(file);
    G7();
    typeOld(QStringLiteral("не тот"));
    c<QLineEdit>("sEdOrg")->setText(QStringLiteral("АО Новая"));
    c<QPushButton>("ButtonOK")->click();
    // A wrong old password gives the box prompt, empties both password boxes and keeps the panel
    // open.
    EXPECT_EQ(p.prompts.log.last(), QStringLiteral("box: Дравелин | Введен не верный пароль"));
    EXPECT_TRUE(c<QLineEdit>("sEdtOldPass")->text().isEmpty());
    EXPECT_TRUE(c<QLineEdit>("sEdtNewPass")->text().isEmpty());
    EXPECT_TRUE(c<QWidget>("sPanelSet")->isVisibleTo(w.get()));
    EXPECT_EQ(readBytes(file), before);
    // No restart follows a refused save.
    EXPECT_TRUE(p.launcher.started.isEmpty());
    EXPECT_EQ(p.session.WarnDays, QStringLiteral("30"));
}
