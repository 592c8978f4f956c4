/*
 * Checks the storage menus a window builds in FormCreate: for each storage kind, a drive command
 * whose text names the remembered drive, a submenu, and base items captioned from base list files.
 * Each test writes drive files and base lists into the program folder before building the window,
 * then finds actions by object name and checks their text, enabled and visible states. Prompts are
 * only logged, so a test can tell exactly which errors or messages appeared. Other tests cover a
 * selected base, an offline start, the drive command that restarts the program only after it has
 * written the drive file, and the search filter picked at start.
 */
#include "TestSupport.h"

#include "BaseSelection.h"
#include "Form1.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

// Searches the whole window for an action of that object name; a missing one is recorded as a
// failure with its name, and the null pointer is still returned.
QAction *item(const Form1 &w, const char *name)
{
    QAction *a = w.findChild<QAction *>(QString::fromLatin1(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
}

// Reads the action's dynamic "imageIndex" property; an unset property converts to 0. The tests
// expect 0 for a local base or none, 1 for the Google kind, 2 for "Диск-О".
int kindImage(const Form1 &w)
{
    return item(w, "Menu_BaseMenager")->property("imageIndex").toInt();
}

} // namespace

TEST(StorageMenus, FirstStartHasNoDrivesAndNoBase)
{
    TempProgram p;
    Form1 w(p.session);
    w.FormCreate();
    // With no drive files every kind reads "Диск не выбран"; its submenu stays enabled while its
    // base items are disabled but remain visible.
    for (StorageKind kind : AllStorageKinds) {
        const StorageInfo &info = storageInfo(kind);
        EXPECT_EQ(item(w, info.driveCommand)->text(), QStringLiteral("Диск не выбран"));
        EXPECT_TRUE(item(w, info.submenu)->isEnabled());
        for (const char *n : info.baseItems) {
            EXPECT_FALSE(item(w, n)->isEnabled()) << n;
            EXPECT_TRUE(item(w, n)->isVisible()) << n;
        }
    }
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("    База не выбрана")));
    EXPECT_FALSE(item(w, "MenuOutGroup")->isEnabled());
    EXPECT_FALSE(item(w, "N7")->isEnabled());
    EXPECT_EQ(shownCaption(item(w, "Menu_BaseMenager")), QStringLiteral("Базы и настройки"));
    EXPECT_EQ(kindImage(w), 0);
    // The image list exists as a label child even though no base is chosen.
    EXPECT_NE(w.findChild<QLabel *>(QStringLiteral("ImageList1")), nullptr);
    EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
}

TEST(StorageMenus, RememberedDrivesNameTheirBases)
{
    TempProgram p;
    // Both drive files end in '/'; the G list holds an empty middle line and the L list a name
    // that reaches outside its folder.
    writeBytes(p.path(QStringLiteral("WorkDG.txt")), crlfLines({QStringLiteral("/home/u/GoogleDrive/")}));
    writeBytes(p.path(QStringLiteral("WorkDL.txt")), crlfLines({QStringLiteral("/")}));
    writeBytes(p.path(QStringLiteral("G_BaseList.txt")),
               crlfLines({QStringLiteral("Цех 1"), QString(), QStringLiteral("Лаборатория")}));
    writeBytes(p.path(QStringLiteral("L_BaseList.txt")),
               crlfLines({QStringLiteral("Новая база-1"), QStringLiteral("../Чужая"), QStringLiteral("Новая база-3")}));
    Form1 w(p.session);
    w.FormCreate();

    // The drive path is framed by "Диск " and the change-drive text; the backslash is doubled only
    // in the literal.
    EXPECT_EQ(item(w, "SynchronG")->text(), QStringLiteral("Диск /home/u/GoogleDrive/   Сменить диск\\Обновить список баз"));
    EXPECT_EQ(item(w, "SynchronM")->text(), QStringLiteral("Диск не выбран"));
    EXPECT_EQ(item(w, "SynchronL")->text(), QStringLiteral("Диск /   Сменить диск\\Обновить список баз"));
    // An empty line in a list still gives an enabled item with no caption, while a refused name
    // gives a disabled one; a kind with no list has all its items disabled.
    const struct {
        const char *name;
        const char *caption;
        bool enabled;
    } items[] = {{"GD1", "Цех 1", true},         {"GD2", "", true},   {"GD3", "Лаборатория", true},
                 {"MD1", "", false},             {"MD2", "", false},  {"MD3", "", false},
                 {"LD1", "Новая база-1", true}, {"LD2", "", false},  {"LD3", "Новая база-3", true}};
    for (const auto &i : items) {
        EXPECT_EQ(shownCaption(item(w, i.name)), QString::fromUtf8(i.caption)) << i.name;
        EXPECT_EQ(item(w, i.name)->isEnabled(), i.enabled) << i.name;
    }
    // The name that cannot be a folder is refused once, with the list it came from.
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: Список баз ") + p.path(QStringLiteral("L_BaseList.txt"))));
    EXPECT_TRUE(p.prompts.log[0].contains(QStringLiteral("\"../Чужая\"")));
}

TEST(StorageMenus, SelectedBaseRefreshesItsListAndLocksTheSubmenus)
{
    TempProgram p;
    // A non-loopback address keeps the start online, so the Google base stays reachable.
    p.network.address = QStringLiteral("10.0.0.5");
    writeBytes(p.path(QStringLiteral("WorkDG.txt")), crlfLines({p.dir()}));
    writeBytes(p.path(QStringLiteral("G_BaseList.txt")), crlfLines(BaseSelection::defaultNames()));
    p.makeBase(QStringLiteral("Цех 1"), BaseSelection::KindGoogle);
    // The base's own list differs from the program's default one, to show which of the two wins.
    writeBytes(p.path(QStringLiteral("Bases/G_BaseList.txt")),
               crlfLines({QStringLiteral("Цех 1"), QStringLiteral("Цех 2"), QStringLiteral("Цех 3")}));
    Form1 w(p.session);
    w.FormCreate();

    // The base's list is copied over the program's list byte for byte, and the menu shows its
    // names.
    EXPECT_EQ(item(w, "GD2")->text(), QStringLiteral("Цех 2"));
    EXPECT_EQ(readBytes(p.path(QStringLiteral("G_BaseList.txt"))), readBytes(p.path(QStringLiteral("Bases/G_BaseList.txt"))));
    // A selected base disables all three submenus but leaves them visible.
    for (const char *n : {"MenuGDS", "MenuMDS", "MenuLDS"}) {
        EXPECT_FALSE(item(w, n)->isEnabled()) << n;
        EXPECT_TRUE(item(w, n)->isVisible()) << n;
    }
    EXPECT_EQ(kindImage(w), 1);
    EXPECT_TRUE(item(w, "MenuOutGroup")->isEnabled());
}

TEST(StorageMenus, OfflineStartKeepsOnlyLocalBases)
{
    const struct {
        const char *kind;
        const char *ip;
        bool offlineMenu;
        int image;
    } cases[] = {{"Локальная", "127.0.0.1", true, 0},
                 {"Локальная", "10.0.0.5", false, 0},
                 {"Диск-О", "127.0.0.1", false, 2},
                 {"Гугл диск", "127.0.0.1", false, 1}};
    // Only a local base on the loopback address gives the offline caption and hides the G and M
    // submenus; another address or another kind keeps the usual menu.
    for (const auto &c : cases) {
        TempProgram p;
        p.network.address = QString::fromLatin1(c.ip);
        p.makeBase(QStringLiteral("Test"), QString::fromUtf8(c.kind));
        Form1 w(p.session);
        w.FormCreate();
        const std::string trace = std::string(c.kind) + ' ' + c.ip;
        EXPECT_EQ(shownCaption(item(w, "Menu_BaseMenager")),
                  c.offlineMenu ? QStringLiteral("Без Интернета!") : QStringLiteral("Базы и настройки"))
            << trace;
        EXPECT_EQ(item(w, "MenuGDS")->isVisible(), !c.offlineMenu) << trace;
        EXPECT_EQ(item(w, "MenuMDS")->isVisible(), !c.offlineMenu) << trace;
        EXPECT_TRUE(item(w, "MenuLDS")->isVisible()) << trace;
        // A base is selected: the way to another base is leaving this one first.
        EXPECT_FALSE(item(w, "MenuLDS")->isEnabled()) << trace;
        EXPECT_EQ(kindImage(w), c.image) << trace;
    }
}

TEST(StorageMenus, DriveCommandRestartsOnlyWhenItChangedTheFiles)
{
    TempProgram p;
    // The drive has a Data subfolder so the folder prompt can be answered first with something
    // that is not the drive root.
    const QString drive = p.path(QStringLiteral("drives/D"));
    QDir().mkpath(drive + QStringLiteral("/Data"));
    p.drives.list = {drive};
    Form1 w(p.session);
    w.FormCreate();

    // Folder answers are queued in order; a subfolder is refused with a message and nothing is
    // restarted.
    p.prompts.folders.push_back(drive + QStringLiteral("/Data"));
    item(w, "SynchronL")->trigger();
    EXPECT_TRUE(p.launcher.started.isEmpty());
    EXPECT_EQ(p.prompts.log.last(), QStringLiteral("message: Нужно выбрать диск"));

    // Choosing the root restarts the executable after WorkDL.txt is written with the path, a
    // trailing '/' and CRLF.
    p.prompts.folders.push_back(drive);
    item(w, "SynchronL")->trigger();
    EXPECT_EQ(p.launcher.started, QStringList{p.session.ExecutablePath});
    EXPECT_EQ(readBytes(p.path(QStringLiteral("WorkDL.txt"))), crlfLines({drive + QLatin1Char('/')}));

    // The next start shows the drive and the three default bases.
    Form1 next(p.session);
    next.FormCreate();
    EXPECT_EQ(item(next, "SynchronL")->text(),
              QStringLiteral("Диск ") + drive + QStringLiteral("/   Сменить диск\\Обновить список баз"));
    EXPECT_EQ(item(next, "LD3")->text(), QStringLiteral("Новая база-3"));
    EXPECT_TRUE(item(next, "LD3")->isEnabled());
}

TEST(StartUp, FtpSettingsStartTheFilterAtTechnicalData)
{
    // With SetFTP.txt present the search filter starts on the technical characteristic; without
    // it, on the instrument name.
    for (bool withFile : {false, true}) {
        TempProgram p;
        if (withFile) {
            writeBytes(p.path(QStringLiteral("SetFTP.txt")),
                       crlfLines({"ftp.example.org", "21", "user", "pass", "/reserve"}));
        }
        Form1 w(p.session);
        w.FormCreate();
        EXPECT_EQ(w.ctl<QComboBox>(QStringLiteral("CmbSearch"))->currentText(),
                  withFile ? QStringLiteral("в Технической х-ке") : QStringLiteral("в Наименовании СИ"));
    }
}
