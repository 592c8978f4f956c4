// The update check against a real FTP server: what it asks, what it downloads, what it refuses
// and what it starts.
#include "FtpServer.h"
#include "TestSupport.h"
#include "UpdateCheck.h"
#include "UpdateController.h"
#include "ZipArchiver.h"
#include "ZipPackage.h"

#include "Form1.h"

#include <QAction>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QByteArray Installer = QByteArrayLiteral("#!/bin/sh\necho installing\n");

// The update server's folder "dravelin" with a release.
struct Release
{
    QString version = QStringLiteral("5.5.4.4");
    enum class Sum { Right, Wrong, Missing } sum = Sum::Right;
    bool versionFile = true;
    bool escapingEntry = false; // the package holds an entry that climbs out of its folder
    std::optional<QString> versionLine; // line 1 of "version.txt" when it names no published package
};

void publish(const FtpServer &server, const Release &r)
{
    const QString folder = server.path(QStringLiteral("dravelin/"));
    QDir().mkpath(folder);
    if (r.versionFile)
        writeBytes(folder + QStringLiteral("version.txt"), cp1251(r.versionLine.value_or(r.version) + QStringLiteral("\r\n")));
    QByteArray package;
    std::vector<ZipPackage::Entry> entries{{QStringLiteral("dravelin_") + r.version + QStringLiteral("/Dravel_Setup.exe"), Installer},
                                           {QStringLiteral("dravelin_") + r.version + QStringLiteral("/readme.txt"), "notes"}};
    if (r.escapingEntry)
        entries.push_back({QStringLiteral("../../escaped.txt"), "out"});
    ASSERT_EQ(ZipPackage::build(entries, &package), std::nullopt);
    const QString name = QStringLiteral("dravelin_") + r.version + QStringLiteral(".zip");
    writeBytes(folder + name, package);
    QByteArray sum = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
    if (r.sum == Release::Sum::Wrong)
        sum[0] = sum[0] == '0' ? '1' : '0';
    if (r.sum != Release::Sum::Missing)
        writeBytes(folder + name + QStringLiteral(".sha256"), sum + "  " + name.toLatin1() + "\n");
}

struct UpdateFixture
{
    UpdateFixture()
    {
        p.session.CurrentIP = QStringLiteral("192.168.0.10");
        downloads = p.path(QStringLiteral("work/Downloads/"));
    }
    UpdateServer configured() const { return {server.account(), true}; }
    QStringList downloaded() const
    {
        QStringList out;
        QDirIterator it(p.path(QStringLiteral("work")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(QDir(p.path(QStringLiteral("work"))).relativeFilePath(it.next()));
        out.sort();
        return out;
    }

    FtpServer server;
    TempProgram p;
    QString downloads;
};

} // namespace

// One row per outcome: the prompts shown (a trailing "*" compares only the start), what lies in
// the download folder afterwards and whether the installer was started.
TEST(UpdateCheck, OutcomesAgainstTheServer)
{
    using T = UpdateCheck::Trigger;
    const QString found = QStringLiteral("message: Обновление найдено и будет загружено в директорию\r%1\rЭто займет несколько секунд.");
    const QString willLoad = QStringLiteral("message: Файл обновления будет загружен в директорию\r%1\rЭто займет несколько секунд.");
    const QString loaded = QStringLiteral("message: Обновление загружено.\rНажмите \"OK\", чтобы начать обновление.");
    const QString question = QStringLiteral("ask: Есть новая версия | Обновить приложение сейчас?");
    const QStringList installed = {"Downloads/dravelin_5.5.4.4.zip", "Downloads/dravelin_5.5.4.4/Dravel_Setup.exe",
                                   "Downloads/dravelin_5.5.4.4/readme.txt", "Downloads/version.txt"};
    const struct
    {
        const char *what;
        Release release;
        T trigger;
        std::deque<Prompts::Button> answers;
        QStringList prompts;
        QStringList files;
        bool started;
    } cases[] = {
        {"same version, by itself", {QStringLiteral("5.5.4.3")}, T::Activation, {}, {}, {"Downloads/version.txt"}, false},
        {"same version, from the menu", {QStringLiteral("5.5.4.3")}, T::Menu, {},
         {"message: У Вас последняя версия"}, {"Downloads/version.txt"}, false},
        {"newer, answered No", {}, T::Activation, {Prompts::No}, {question}, {"Downloads/version.txt"}, false},
        {"newer, answered Yes", {}, T::Activation, {Prompts::Yes}, {question, willLoad, loaded}, installed, true},
        {"older counts as new, from the menu", {QStringLiteral("5.5.4.2")}, T::Menu, {}, {found, loaded},
         {"Downloads/dravelin_5.5.4.2.zip", "Downloads/dravelin_5.5.4.2/Dravel_Setup.exe",
          "Downloads/dravelin_5.5.4.2/readme.txt", "Downloads/version.txt"},
         true},
        {"package and sum differ", {.sum = Release::Sum::Wrong}, T::Menu, {},
         {found, "message: Обновление не установлено: пакет dravelin_5.5.4.4.zip не совпадает с контрольной суммой*"},
         {"Downloads/version.txt"}, false},
        {"no sum published", {.sum = Release::Sum::Missing}, T::Menu, {},
         {found, "message: Обновление не установлено: на сервере обновлений нет контрольной суммы пакета dravelin_5.5.4.4.zip*"},
         {"Downloads/version.txt"}, false},
        {"package reaching outside", {.escapingEntry = true}, T::Menu, {},
         {found, loaded, "error: Обновление не установлено: Архив *"},
         {"Downloads/dravelin_5.5.4.4.zip", "Downloads/version.txt"}, false},
        {"no version file", {.versionFile = false}, T::Menu, {},
         {"message: Файл с номером версии обновления не найден "}, {}, false},
        {"empty version", {.versionLine = QString()}, T::Menu, {}, {found, "message: Что-то пошло не так\r*"}, {"Downloads/version.txt"}, false},
        {"version that is a path", {.versionLine = QStringLiteral("../5.6")}, T::Menu, {}, {found, "message: Что-то пошло не так\r*"},
         {"Downloads/version.txt"}, false},
        {"version file of a megabyte", {.versionLine = QString(1 << 20, QLatin1Char('5'))}, T::Menu, {},
         {"message: Что-то пошло не так\rFTP: файл version.txt больше 256 байт, загрузка прервана"}, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UpdateFixture f;
        ASSERT_TRUE(f.server.running());
        publish(f.server, c.release);
        f.p.prompts.answers = c.answers;
        UpdateCheck check(f.p.session, f.configured(), f.downloads);

        const UpdateCheck::Outcome outcome = check.run(c.trigger);

        const QString native = QDir::toNativeSeparators(f.downloads);
        ASSERT_EQ(f.p.prompts.log.size(), c.prompts.size()) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < c.prompts.size(); ++i) {
            QString expected = c.prompts[i].contains(QStringLiteral("%1")) ? c.prompts[i].arg(native) : c.prompts[i];
            if (expected.endsWith(QLatin1Char('*')))
                EXPECT_TRUE(f.p.prompts.log[i].startsWith(expected.chopped(1))) << f.p.prompts.log[i].toStdString();
            else
                EXPECT_EQ(f.p.prompts.log[i], expected);
        }
        EXPECT_EQ(f.downloaded(), c.files);
        const bool startedExpected = c.started;
        const QString installer = f.downloads + QStringLiteral("dravelin_") + c.release.version + QStringLiteral("/Dravel_Setup.exe");
        EXPECT_EQ(f.p.launcher.started, startedExpected ? QStringList{installer} : QStringList());
        EXPECT_EQ(outcome, startedExpected ? UpdateCheck::Outcome::Close : UpdateCheck::Outcome::Stay);
        if (startedExpected) {
            EXPECT_EQ(readBytes(installer), Installer);
            EXPECT_TRUE(QFileInfo(installer).isFile());
        }
        EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("escaped.txt"))));
        EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("work/escaped.txt"))));
    }
}

// Offline, unconfigured, unreachable, or an installer that does not start: what is said.
TEST(UpdateCheck, NoCheckOrNoStart)
{
    using T = UpdateCheck::Trigger;
    {
        UpdateFixture f;
        f.p.session.CurrentIP = QStringLiteral("127.0.0.1");
        UpdateCheck check(f.p.session, f.configured(), f.downloads);
        EXPECT_EQ(check.run(T::Menu), UpdateCheck::Outcome::Stay);
        EXPECT_TRUE(f.p.prompts.log.isEmpty());
    }
    {
        UpdateFixture f;
        UpdateCheck check(f.p.session, UpdateServer::read(f.p.dir()), f.downloads);
        EXPECT_EQ(check.run(T::Activation), UpdateCheck::Outcome::Stay);
        EXPECT_TRUE(f.p.prompts.log.isEmpty());
        check.run(T::Menu);
        ASSERT_EQ(f.p.prompts.log.size(), 1);
        EXPECT_TRUE(f.p.prompts.log[0].startsWith(QStringLiteral("message: Поиск обновлений выключен")));
    }
    {
        UpdateFixture f;
        UpdateServer wrong = f.configured();
        wrong.account.password = QStringLiteral("not-the-password");
        UpdateCheck check(f.p.session, wrong, f.downloads);
        EXPECT_EQ(check.run(T::Activation), UpdateCheck::Outcome::Stay);
        ASSERT_EQ(f.p.prompts.log.size(), 1);
        EXPECT_TRUE(f.p.prompts.log[0].startsWith(QStringLiteral("error: FTP 127.0.0.1")));
        EXPECT_FALSE(f.p.prompts.log[0].contains(QStringLiteral("not-the-password")));
    }
    {
        UpdateFixture f;
        ASSERT_TRUE(f.server.running());
        publish(f.server, {});
        f.p.launcher.fails = true;
        UpdateCheck check(f.p.session, f.configured(), f.downloads);
        EXPECT_EQ(check.run(T::Menu), UpdateCheck::Outcome::Stay);
        EXPECT_TRUE(f.p.prompts.log.last().startsWith(QStringLiteral("error: Не удалось запустить программу установки")));
    }
}

// "Update.ini" beside the program names the server; the menu item runs the check and a started
// installer closes the window. An activation checks once: closing the check's own question
// does not ask again.
TEST(UpdateCheck, WindowMenuAndActivation)
{
    UpdateFixture f;
    ASSERT_TRUE(f.server.running());
    publish(f.server, {});
    writeBytes(f.p.path(QStringLiteral("Update.ini")),
               QStringLiteral("[UpdateServer]\nHost=127.0.0.1\nPort=%1\nUser=user\nPassword=pass\n").arg(f.server.port()).toUtf8());
    f.p.network.address = QStringLiteral("192.168.0.10");
    Form1 w(f.p.session);
    w.FormCreate();
    auto *controller = w.findChild<UpdateController *>();
    ASSERT_NE(controller, nullptr);
    controller->check().setDownloadFolder(f.downloads);

    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&w, &activate);
    QCoreApplication::processEvents();
    QCoreApplication::sendEvent(&w, &activate);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.p.prompts.log, QStringList{QStringLiteral("ask: Есть новая версия | Обновить приложение сейчас?")});

    int closes = 0;
    struct CloseSpy : QObject
    {
        int *count;
        bool eventFilter(QObject *, QEvent *e) override
        {
            *count += e->type() == QEvent::Close;
            return false;
        }
    } spy;
    spy.count = &closes;
    w.installEventFilter(&spy);
    w.findChild<QAction *>(QStringLiteral("UpdMenu"))->trigger();
    EXPECT_EQ(f.p.launcher.started, QStringList{f.downloads + QStringLiteral("dravelin_5.5.4.4/Dravel_Setup.exe")});
    EXPECT_EQ(closes, 1);
}
