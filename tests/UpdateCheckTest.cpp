// The update check against a real FTP server: what it asks, what it downloads, what it refuses
// and what it starts.
#include "FtpServer.h"
#include "Signature.h"
#include "TestSupport.h"
#include "UpdateCheck.h"
#include "UpdateController.h"
#include "ZipArchiver.h"
#include "ZipPackage.h"

#include "Form1.h"

#include <QAction>
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>

namespace {

const QByteArray Installer = QByteArrayLiteral("#!/bin/sh\necho installing\n");

// Test signing keys made from fixed seeds: the tests' own, never the publisher's.
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
Key testKey(char seed)
{
    const QByteArray bytes(32, seed);
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char *>(bytes.constData()), 32),
               &EVP_PKEY_free);
}
const char TestSeed = 'T';
const char StrangerSeed = 'S';

QByteArray testPublicKey()
{
    QByteArray raw(32, 0);
    size_t size = 32;
    EVP_PKEY_get_raw_public_key(testKey(TestSeed).get(), reinterpret_cast<unsigned char *>(raw.data()), &size);
    return raw;
}

QByteArray sign(const QByteArray &data, char seed = TestSeed)
{
    const Key key = testKey(seed);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, 0);
    size_t size = 64;
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                   reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    return signature;
}

// What the publisher signs for a release, as README and tools/sign_update.sh describe it.
QByteArray releaseMessage(const QString &version, const QByteArray &package)
{
    return "dravelin update\n" + version.toUtf8() + "\n"
           + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + "\n";
}

// The update server's folder "dravelin" with a release.
struct Release
{
    QString version = QStringLiteral("5.5.4.4");
    // How "dravelin_<version>.zip.sig" beside the package came about.
    enum class Sig { Right, Flipped, OtherKey, OtherFile, Missing, Long } sig = Sig::Right;
    std::optional<QString> signedFor = std::nullopt; // the version the publisher signed the package for
    bool truncatedAfterSigning = false; // the package on the server lost its tail
    bool versionFile = true;
    bool escapingEntry = false; // the package holds an entry that climbs out of its folder
    QByteArray filler = {};     // a further file in the package
    std::optional<QString> versionLine = std::nullopt; // line 1 of "version.txt" when it names no published package
    bool byteOrderMark = false; // "version.txt" starts with UTF-8's
};

QByteArray package(const Release &r, const QByteArray &installer = Installer)
{
    QByteArray bytes;
    const QString folder = QStringLiteral("dravelin_") + r.version + QLatin1Char('/');
    std::vector<ZipPackage::Entry> entries{{folder + QStringLiteral("Dravel_Setup.exe"), installer},
                                           {folder + QStringLiteral("readme.txt"), "notes"}};
    if (r.escapingEntry)
        entries.push_back({QStringLiteral("../../escaped.txt"), "out"});
    if (!r.filler.isEmpty())
        entries.push_back({folder + QStringLiteral("data.bin"), r.filler});
    EXPECT_EQ(ZipPackage::build(entries, &bytes), std::nullopt);
    return bytes;
}

void publish(const FtpServer &server, const Release &r)
{
    const QString folder = server.path(QStringLiteral("dravelin/"));
    QDir().mkpath(folder);
    if (r.versionFile)
        writeBytes(folder + QStringLiteral("version.txt"), (r.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray())
                                                               + cp1251(r.versionLine.value_or(r.version) + QStringLiteral("\r\n")));
    const QByteArray bytes = package(r);
    const QString name = QStringLiteral("dravelin_") + r.version + QStringLiteral(".zip");
    const QByteArray message = releaseMessage(r.signedFor.value_or(r.version), bytes);
    QByteArray signature;
    switch (r.sig) {
    case Release::Sig::Right: signature = sign(message); break;
    case Release::Sig::Flipped: signature = sign(message); signature[10] = char(signature[10] ^ 1); break;
    case Release::Sig::OtherKey: signature = sign(message, StrangerSeed); break;
    case Release::Sig::OtherFile: signature = sign(releaseMessage(r.version, Installer)); break;
    case Release::Sig::Long: signature = sign(message) + QByteArray(600, 'x'); break;
    case Release::Sig::Missing: break;
    }
    if (r.sig != Release::Sig::Missing)
        writeBytes(folder + name + QStringLiteral(".sig"), signature);
    writeBytes(folder + name, r.truncatedAfterSigning ? bytes.left(bytes.size() - 100) : bytes);
}

// Bytes that no compression makes smaller.
QByteArray noise(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (char &c : b) {
        x = x * 1103515245 + 12345;
        c = char(x >> 24);
    }
    return b;
}

struct UpdateFixture
{
    UpdateFixture()
    {
        p.session.CurrentIP = QStringLiteral("192.168.0.10");
        work = p.path(QStringLiteral("cache/dravelin/update/"));
    }
    UpdateServer configured() const { return {server.account(), true}; }
    // "Update.ini" beside the program, naming the test server: the window's own check reads it.
    void writeUpdateIni() const
    {
        writeBytes(p.path(QStringLiteral("Update.ini")),
                   QStringLiteral("[UpdateServer]\nHost=127.0.0.1\nPort=%1\nUser=user\nPassword=pass\n").arg(server.port()).toUtf8());
    }
    // The files of the update folder, relative to it.
    QStringList unpacked() const
    {
        QStringList out;
        QDirIterator it(work, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(QDir(work).relativeFilePath(it.next()));
        out.sort();
        return out;
    }

    FtpServer server;
    TempProgram p;
    QString work;
};

} // namespace

// One row per outcome: the prompts shown (a trailing "*" compares only the start), what lies in
// the update folder afterwards and whether the installer was started. The program is 5.5.4.3.
TEST(UpdateCheck, OutcomesAgainstTheServer)
{
    using T = UpdateCheck::Trigger;
    const QString found = QStringLiteral("message: Обновление найдено и будет загружено в директорию\r%1\rЭто займет несколько секунд.");
    const QString willLoad = QStringLiteral("message: Файл обновления будет загружен в директорию\r%1\rЭто займет несколько секунд.");
    const QString loaded = QStringLiteral("message: Обновление загружено.\rНажмите \"OK\", чтобы начать обновление.");
    const QString question = QStringLiteral("ask: Есть новая версия | Обновить приложение сейчас?");
    const QString refused = QStringLiteral("message: Обновление не установлено: пакет dravelin_5.5.4.4.zip не прошёл "
                                           "проверку подписи (файл dravelin_5.5.4.4.zip.sig на сервере обновлений)");
    const QString unknownVersion = QStringLiteral("message: Что-то пошло не так\rНомер версии на сервере обновлений не распознан: ");
    const QStringList installed = {"dravelin_5.5.4.4/Dravel_Setup.exe", "dravelin_5.5.4.4/readme.txt"};
    constexpr qint64 MiB = 1 << 20;
    const struct
    {
        const char *what;
        Release release;
        T trigger;
        std::deque<Prompts::Button> answers;
        QStringList prompts;
        QStringList files;
        bool started;
        UpdateCheck::Bounds bounds = {};
    } cases[] = {
        {"same version, by itself", {QStringLiteral("5.5.4.3")}, T::Activation, {}, {}, {}, false},
        {"same version, from the menu", {QStringLiteral("5.5.4.3")}, T::Menu, {}, {"message: У Вас последняя версия"}, {}, false},
        {"same version written shorter", {.version = QStringLiteral("5.5.4.3"), .versionLine = QStringLiteral("5.5.4.3.0")}, T::Menu, {},
         {"message: У Вас последняя версия"}, {}, false},
        {"newer, answered No", {}, T::Activation, {Prompts::No}, {question}, {}, false},
        {"newer, answered Yes", {}, T::Activation, {Prompts::Yes}, {question, willLoad, loaded}, installed, true},
        {"newer by number though not as text", {QStringLiteral("5.5.4.10")}, T::Menu, {}, {found, loaded},
         {"dravelin_5.5.4.10/Dravel_Setup.exe", "dravelin_5.5.4.10/readme.txt"}, true},
        {"version file with a byte-order mark", {.byteOrderMark = true}, T::Menu, {}, {found, loaded}, installed, true},
        {"older, by itself", {QStringLiteral("5.5.4.2")}, T::Activation, {}, {}, {}, false},
        {"older, from the menu", {QStringLiteral("5.5.4.2")}, T::Menu, {},
         {"message: У Вас последняя версия\rНа сервере обновлений версия 5.5.4.2, она старше установленной (5.5.4.3) "
          "и не устанавливается"},
         {}, false},
        {"older release offered under a newer number", {.signedFor = QStringLiteral("5.5.4.2")}, T::Menu, {}, {found, refused}, {}, false},
        {"signature damaged", {.sig = Release::Sig::Flipped}, T::Menu, {}, {found, refused}, {}, false},
        {"signed by another key", {.sig = Release::Sig::OtherKey}, T::Menu, {}, {found, refused}, {}, false},
        {"signature of another file", {.sig = Release::Sig::OtherFile}, T::Menu, {}, {found, refused}, {}, false},
        {"package truncated after signing", {.truncatedAfterSigning = true}, T::Menu, {}, {found, refused}, {}, false},
        {"no signature published", {.sig = Release::Sig::Missing}, T::Menu, {},
         {found, "message: Обновление не установлено: на сервере обновлений нет подписи пакета dravelin_5.5.4.4.zip "
                 "(файла dravelin_5.5.4.4.zip.sig)"},
         {}, false},
        {"signature longer than one", {.sig = Release::Sig::Long}, T::Menu, {},
         {found, "message: Что-то пошло не так\rFTP: файл dravelin_5.5.4.4.zip.sig больше 64 байт, загрузка прервана"}, {}, false},
        {"package over the bound", {.filler = noise(3 * MiB)}, T::Menu, {},
         {found, "message: Что-то пошло не так\rFTP: файл dravelin_5.5.4.4.zip больше 2 МБ, загрузка прервана"}, {}, false,
         {2 * MiB, 100 * MiB}},
        {"package unpacking beyond the bound", {.filler = QByteArray(3 * MiB, '0')}, T::Menu, {},
         {found, "error: Обновление не установлено: Архив dravelin_5.5.4.4.zip не распакован: его файлы занимают больше 2 МБ"},
         {}, false, {100 * MiB, 2 * MiB}},
        {"package reaching outside", {.escapingEntry = true}, T::Menu, {},
         {found, "error: Обновление не установлено: Архив *"}, {}, false},
        {"no version file", {.versionFile = false}, T::Menu, {},
         {"message: Файл с номером версии обновления не найден "}, {}, false},
        {"empty version", {.versionLine = QString()}, T::Menu, {}, {unknownVersion + "\"\""}, {}, false},
        {"version that is a path", {.versionLine = QStringLiteral("../5.6")}, T::Menu, {}, {unknownVersion + "\"../5.6\""}, {}, false},
        {"binary version file", {.versionLine = QString::fromLatin1("PK\x03\x04\0\x1b[2J", 9)}, T::Menu, {},
         {unknownVersion + "\"PK\\x03\\x04\\x00\\x1b[2J\""}, {}, false},
        {"version file of one line of a megabyte", {.versionLine = QString(1 << 20, QLatin1Char('5'))}, T::Menu, {},
         {"message: Что-то пошло не так\rПервая строка файла version.txt на сервере обновлений длиннее 256 байт"}, {},
         false},
        {"version file with notes after its first line",
         {.versionLine = QStringLiteral("5.5.4.4\r\n") + QString(4000, QLatin1Char('n'))}, T::Menu, {}, {found, loaded},
         installed, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UpdateFixture f;
        ASSERT_TRUE(f.server.running());
        publish(f.server, c.release);
        f.p.prompts.answers = c.answers;
        UpdateCheck check(f.p.session, f.configured(), f.work);
        check.setPublicKey(testPublicKey());
        check.setBounds(c.bounds);

        const UpdateCheck::Outcome outcome = check.run(c.trigger);

        const QString native = QDir::toNativeSeparators(f.work);
        ASSERT_EQ(f.p.prompts.log.size(), c.prompts.size()) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < c.prompts.size(); ++i) {
            QString expected = c.prompts[i].contains(QStringLiteral("%1")) ? c.prompts[i].arg(native) : c.prompts[i];
            if (expected.endsWith(QLatin1Char('*')))
                EXPECT_TRUE(f.p.prompts.log[i].startsWith(expected.chopped(1))) << f.p.prompts.log[i].toStdString();
            else
                EXPECT_EQ(f.p.prompts.log[i], expected);
        }
        EXPECT_EQ(f.unpacked(), c.files);
        const bool startedExpected = c.started;
        const QString installer = f.work + QStringLiteral("dravelin_") + c.release.version + QStringLiteral("/Dravel_Setup.exe");
        EXPECT_EQ(f.p.launcher.started, startedExpected ? QStringList{installer} : QStringList());
        EXPECT_EQ(outcome, startedExpected ? UpdateCheck::Outcome::Close : UpdateCheck::Outcome::Stay);
        if (startedExpected) {
            EXPECT_EQ(readBytes(installer), Installer);
            EXPECT_TRUE(QFileInfo(installer).isFile());
        }
        EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("escaped.txt"))));
        EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("cache/escaped.txt"))));
    }
}

// What starts is what was checked: the bytes in memory are unpacked into a folder made afresh that
// only this user can write, never from a file that could be swapped while the "загружено" box is
// open. Whatever stood at the folder's place goes without a link being followed; a parent that is
// no folder of this user is refused.
TEST(UpdateCheck, UnpacksTheCheckedBytesIntoAFreshPrivateFolder)
{
    // Swaps what a download left on disk while the box is open.
    struct SwappingPrompts : ScriptedPrompts
    {
        QString folder;
        void showMessage(const QString &text) override
        {
            ScriptedPrompts::showMessage(text);
            if (text.startsWith(QStringLiteral("Обновление загружено")))
                writeBytes(folder + QStringLiteral("dravelin_5.5.4.4.zip"), package({}, "#!/bin/sh\necho swapped\n"));
        }
    };
    const struct
    {
        const char *what;
        std::function<void(const QString &work, const QString &outside)> before;
        bool installs;
    } cases[] = {
        {"nothing there yet", [](const QString &, const QString &) {}, true},
        {"an earlier update left files and a link", [](const QString &work, const QString &outside) {
             writeBytes(work + QStringLiteral("dravelin_5.5.4.1/Dravel_Setup.exe"), "old");
             QFile::link(outside, work + QStringLiteral("dravelin_5.5.4.4"));
         }, true},
        {"a link in the folder's place", [](const QString &work, const QString &outside) {
             QDir().mkpath(QDir::cleanPath(work + QStringLiteral("..")));
             QFile::link(outside, QDir::cleanPath(work));
         }, true},
        {"a parent others may write", [](const QString &work, const QString &) {
             QDir().mkpath(work);
             QFile::setPermissions(QDir::cleanPath(work + QStringLiteral("..")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                                    | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup);
         }, true},
        {"a parent that is a link", [](const QString &work, const QString &outside) {
             QDir().mkpath(QDir::cleanPath(work + QStringLiteral("../..")));
             QFile::link(outside, QDir::cleanPath(work + QStringLiteral("..")));
         }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UpdateFixture f;
        ASSERT_TRUE(f.server.running());
        publish(f.server, {});
        const QString outside = f.p.path(QStringLiteral("outside"));
        writeBytes(outside + QStringLiteral("/keep.txt"), "keep");
        c.before(f.work, outside);
        SwappingPrompts prompts;
        prompts.folder = f.work;
        f.p.session.platform.prompts = &prompts;
        UpdateCheck check(f.p.session, f.configured(), f.work);
        check.setPublicKey(testPublicKey());

        const UpdateCheck::Outcome outcome = check.run(UpdateCheck::Trigger::Menu);

        f.p.session.platform.prompts = &f.p.prompts;
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"keep.txt"});
        if (!c.installs) {
            EXPECT_EQ(outcome, UpdateCheck::Outcome::Stay);
            EXPECT_TRUE(f.p.launcher.started.isEmpty());
            ASSERT_FALSE(prompts.log.isEmpty());
            EXPECT_TRUE(prompts.log.last().startsWith(QStringLiteral("error: Обновление не установлено: Папка "))) << prompts.log.last().toStdString();
            continue;
        }
        const QString installer = f.work + QStringLiteral("dravelin_5.5.4.4/Dravel_Setup.exe");
        EXPECT_EQ(outcome, UpdateCheck::Outcome::Close);
        EXPECT_EQ(f.p.launcher.started, QStringList{installer});
        EXPECT_EQ(readBytes(installer), Installer);
        const QFileInfo folder(QDir::cleanPath(f.work));
        EXPECT_TRUE(folder.isDir() && !folder.isSymLink());
        EXPECT_EQ(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(QFileInfo(QDir::cleanPath(f.work + QStringLiteral(".."))).permissions() & (QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
        EXPECT_FALSE(QFileInfo::exists(f.work + QStringLiteral("dravelin_5.5.4.1")));
    }
}

// The check keeps to its own folder: a "version.txt" of the user's own Downloads stays as it is.
TEST(UpdateCheck, LeavesTheDownloadsFolderAlone)
{
    UpdateFixture f;
    ASSERT_TRUE(f.server.running());
    publish(f.server, {});
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    const QString own = home.filePath(QStringLiteral("Downloads/version.txt"));
    writeBytes(own, "список покупок");
    {
        UpdateCheck check(f.p.session, f.configured(), UpdateCheck::defaultWorkFolder());
        check.setPublicKey(testPublicKey());
        EXPECT_EQ(check.run(UpdateCheck::Trigger::Menu), UpdateCheck::Outcome::Close);
    }
    qputenv("HOME", oldHome);
    if (!oldCache.isEmpty())
        qputenv("XDG_CACHE_HOME", oldCache);
    if (!oldConfig.isEmpty())
        qputenv("XDG_CONFIG_HOME", oldConfig);
    EXPECT_EQ(readBytes(own), QByteArray("список покупок"));
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("Downloads"))).entryList(QDir::Files), QStringList{"version.txt"});
    EXPECT_EQ(f.p.launcher.started,
              QStringList{home.filePath(QStringLiteral(".cache/dravelin/update/dravelin_5.5.4.4/Dravel_Setup.exe"))});
}

// Offline, unconfigured, unreachable, or an installer that does not start: what is said.
TEST(UpdateCheck, NoCheckOrNoStart)
{
    using T = UpdateCheck::Trigger;
    {
        UpdateFixture f;
        f.p.session.CurrentIP = QStringLiteral("127.0.0.1");
        UpdateCheck check(f.p.session, f.configured(), f.work);
        EXPECT_EQ(check.run(T::Menu), UpdateCheck::Outcome::Stay);
        EXPECT_TRUE(f.p.prompts.log.isEmpty());
    }
    {
        UpdateFixture f;
        UpdateCheck check(f.p.session, UpdateServer::read(f.p.dir()), f.work);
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
        UpdateCheck check(f.p.session, wrong, f.work);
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
        UpdateCheck check(f.p.session, f.configured(), f.work);
        check.setPublicKey(testPublicKey());
        EXPECT_EQ(check.run(T::Menu), UpdateCheck::Outcome::Stay);
        EXPECT_TRUE(f.p.prompts.log.last().startsWith(QStringLiteral("error: Не удалось запустить программу установки")));
    }
}

// "Update.ini" beside the program names the server and is made readable by its owner only; the
// menu item runs the check and a started installer closes the window. Every activation checks, so
// after "Нет" the question comes back; only the window's return from the check's own box is no
// new activation.
TEST(UpdateCheck, WindowMenuAndActivation)
{
    UpdateFixture f;
    ASSERT_TRUE(f.server.running());
    publish(f.server, {});
    f.writeUpdateIni();
    // Left readable by anyone, as an unpacked archive or a copy may leave it: the program closes it.
    ASSERT_TRUE(QFile::setPermissions(f.p.path(QStringLiteral("Update.ini")), QFile::ReadOwner | QFile::WriteOwner
                                                                                   | QFile::ReadGroup | QFile::ReadOther));
    f.p.network.address = QStringLiteral("192.168.0.10");
    Form1 w(f.p.session);
    w.FormCreate();
    auto *controller = w.findChild<UpdateController *>();
    ASSERT_NE(controller, nullptr);
    controller->check().setWorkFolder(f.work);
    controller->check().setPublicKey(testPublicKey());

    const QString question = QStringLiteral("ask: Есть новая версия | Обновить приложение сейчас?");
    // The check runs on a thread of its own; the activation waits for it to end.
    const auto activate = [&w, controller] {
        QEvent e(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&w, &e);
        QCoreApplication::processEvents();
        EXPECT_TRUE(waitUntil([controller] { return !controller->running(); }));
    };
    activate(); // answered "Нет"
    EXPECT_EQ(f.p.prompts.log, QStringList{question});
    activate(); // back from another program, or a dialog of the program closed
    EXPECT_EQ(f.p.prompts.log, QStringList({question, question}));

    // The question as a real box: the window comes back from it, which asks nothing; the next
    // activation asks again.
    struct BoxPrompts : ScriptedPrompts
    {
        Button ask(const QString &caption, const QString &text, int buttons, Icon icon) override
        {
            QDialog box;
            box.show();
            box.hide();
            return ScriptedPrompts::ask(caption, text, buttons, icon);
        }
    } boxes;
    f.p.session.platform.prompts = &boxes;
    activate();
    activate();
    EXPECT_EQ(boxes.log, QStringList{question});
    activate();
    EXPECT_EQ(boxes.log, QStringList({question, question}));
    f.p.session.platform.prompts = &f.p.prompts;
    EXPECT_EQ(QFile::permissions(f.p.path(QStringLiteral("Update.ini"))) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);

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
    EXPECT_TRUE(waitUntil([&closes] { return closes > 0; }));
    EXPECT_EQ(f.p.launcher.started, QStringList{f.work + QStringLiteral("dravelin_5.5.4.4/Dravel_Setup.exe")});
    EXPECT_EQ(closes, 1);
}

// The publisher's tool and the program agree: a package the tool signs passes the program's check
// under the public key the tool prints and for the version its name carries, and nothing else does. The private key it makes is
// encrypted and readable by its owner only.
TEST(UpdateCheck, SigningToolMakesSignaturesTheProgramAccepts)
{
    QTemporaryDir dir;
    const auto tool = [&dir](const QStringList &arguments, QByteArray *out = nullptr) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DRAVELIN_SIGN_PASS"), QStringLiteral("test passphrase"));
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(dir.path());
        run.start(QStringLiteral(DRAVELIN_ASSETS "/../tools/sign_update.sh"), arguments);
        run.waitForFinished(60000);
        if (out)
            *out = run.readAllStandardOutput().trimmed();
        return run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    };
    const QString key = dir.filePath(QStringLiteral("publisher.key"));
    ASSERT_TRUE(tool({QStringLiteral("keygen"), key}));
    EXPECT_TRUE(readBytes(key).startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    EXPECT_EQ(QFile::permissions(key) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser), 0);
    EXPECT_FALSE(tool({QStringLiteral("keygen"), key})) << "an existing key is never replaced";

    QByteArray hex;
    ASSERT_TRUE(tool({QStringLiteral("pubkey"), key}, &hex));
    const QByteArray publicKey = QByteArray::fromHex(hex);
    const QString package = dir.filePath(QStringLiteral("dravelin_5.5.4.4.zip"));
    writeBytes(package, "package bytes");
    ASSERT_TRUE(tool({QStringLiteral("sign"), key, package}));
    const QByteArray signature = readBytes(package + QStringLiteral(".sig"));

    EXPECT_TRUE(Signature::verify(publicKey, releaseMessage(QStringLiteral("5.5.4.4"), "package bytes"), signature));
    EXPECT_EQ(UpdateCheck::signedMessage(QStringLiteral("5.5.4.4"), "package bytes"),
              releaseMessage(QStringLiteral("5.5.4.4"), "package bytes"));
    EXPECT_FALSE(Signature::verify(publicKey, releaseMessage(QStringLiteral("5.5.4.5"), "package bytes"), signature))
        << "signed for one version only";
    EXPECT_FALSE(Signature::verify(publicKey, releaseMessage(QStringLiteral("5.5.4.4"), "package byte"), signature));
    EXPECT_FALSE(Signature::verify(publicKey, "package bytes", signature));
    EXPECT_FALSE(Signature::verify(UpdateCheck::publisherKey(), releaseMessage(QStringLiteral("5.5.4.4"), "package bytes"),
                                   signature));
    EXPECT_EQ(UpdateCheck::publisherKey().size(), Signature::PublicKeySize);

    // The version comes from the package's name; a file named otherwise is not signed.
    const QString unnamed = dir.filePath(QStringLiteral("update.zip"));
    writeBytes(unnamed, "package bytes");
    EXPECT_FALSE(tool({QStringLiteral("sign"), key, unnamed}));
    EXPECT_FALSE(QFileInfo::exists(unnamed + QStringLiteral(".sig")));
}

// A server that sends the listing a byte at a time ends the check at the listing's deadline with
// a message, and "Поиск обновлений" meanwhile says that a check is running.
TEST(UpdateCheck, TricklingServerEndsTheCheckAtItsDeadline)
{
    UpdateFixture f;
    ASSERT_TRUE(f.server.running());
    publish(f.server, {});
    ASSERT_TRUE(f.server.script("trickle 1"));
    f.writeUpdateIni();
    f.p.network.address = QStringLiteral("192.168.0.10");
    Form1 w(f.p.session);
    w.FormCreate();
    auto *controller = w.findChild<UpdateController *>();
    ASSERT_NE(controller, nullptr);
    FtpClient::Limits limits;
    limits.deadlineSeconds = 1;
    limits.slowestRate = qint64(1) << 30;
    controller->check().client().setLimits(limits);

    auto *menu = w.findChild<QAction *>(QStringLiteral("UpdMenu"));
    menu->trigger();
    EXPECT_TRUE(controller->running());
    menu->trigger(); // while the check waits for the server
    ASSERT_TRUE(waitUntil([controller] { return !controller->running(); }));

    ASSERT_EQ(f.p.prompts.log.size(), 2) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.p.prompts.log[0], QStringLiteral("message: Поиск обновлений уже идёт"));
    EXPECT_TRUE(f.p.prompts.log[1].startsWith(QStringLiteral("message: Что-то пошло не так\rFTP 127.0.0.1:%1: список файлов: "
                                                             "не закончено за отведённые 1 с")
                                                  .arg(f.server.port())))
        << f.p.prompts.log[1].toStdString();
    EXPECT_TRUE(f.p.launcher.started.isEmpty());
}

// The window closed at any moment of a check: the check ends without a word, no installer starts,
// nothing is left unpacked, and no check starts afterwards.
TEST(UpdateCheck, ClosingTheWindowCancelsTheCheck)
{
    // Closes the window when a status line or a message starts with `at`.
    struct ClosingPrompts : ScriptedPrompts
    {
        QString at;
        Form1 *window = nullptr;
        void showMessage(const QString &text) override
        {
            ScriptedPrompts::showMessage(text);
            if (text.startsWith(at))
                window->close();
        }
    };
    const struct
    {
        const char *what;
        QString at;
        bool trickle; // the server sends a byte at a time: the close comes in the middle of the listing
    } cases[] = {
        {"listing the folder", QStringLiteral("Соединение установлено"), true},
        {"downloading the package", QStringLiteral("Загрузка файла dravelin_5.5.4.4.zip"), false},
        {"the box that says the update is ready", QStringLiteral("Обновление загружено"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UpdateFixture f;
        ASSERT_TRUE(f.server.running());
        publish(f.server, {});
        f.writeUpdateIni();
        f.p.network.address = QStringLiteral("192.168.0.10");
        if (c.trickle) {
            ASSERT_TRUE(f.server.script("trickle 1"));
        }
        ClosingPrompts prompts;
        prompts.at = c.at;
        f.p.session.platform.prompts = &prompts;
        Form1 w(f.p.session);
        prompts.window = &w;
        w.FormCreate();
        auto *controller = w.findChild<UpdateController *>();
        ASSERT_NE(controller, nullptr);
        controller->check().setWorkFolder(f.work);
        controller->check().setPublicKey(testPublicKey());
        // The close comes as the window's close would, while a transfer runs. The status comes
        // from the check's own thread.
        const int delay = c.trickle ? 300 : 0;
        controller->check().client().setStatusHandler([&w, &c, delay](const QString &line) {
            if (line.startsWith(c.at)) {
                QMetaObject::invokeMethod(
                    &w, [&w, delay] { QTimer::singleShot(delay, &w, [&w] { w.close(); }); }, Qt::QueuedConnection);
            }
        });

        bool closed = false;
        struct CloseSpy : QObject
        {
            bool *closed;
            bool eventFilter(QObject *, QEvent *e) override
            {
                *closed = *closed || e->type() == QEvent::Close;
                return false;
            }
        } spy;
        spy.closed = &closed;
        w.installEventFilter(&spy);

        w.findChild<QAction *>(QStringLiteral("UpdMenu"))->trigger();
        ASSERT_TRUE(waitUntil([&closed, controller] { return closed && !controller->check().running(); }));
        const QStringList said = prompts.log;
        w.findChild<QAction *>(QStringLiteral("UpdMenu"))->trigger();
        QEvent activation(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&w, &activation);
        QCoreApplication::processEvents();

        f.p.session.platform.prompts = &f.p.prompts;
        EXPECT_TRUE(f.p.launcher.started.isEmpty());
        EXPECT_FALSE(controller->check().running());
        EXPECT_EQ(prompts.log, said) << "nothing is asked or said after the close";
        for (const QString &line : said)
            EXPECT_FALSE(line.startsWith(QStringLiteral("message: Что-то пошло не так"))) << line.toStdString();
        EXPECT_TRUE(f.unpacked().isEmpty());
    }
}

// The package's download shows its progress under its own caption with "Отмена": let run, it is
// counted to its end and installed; stopped while its bytes still come, nothing of it is kept,
// unpacked or started, and the user reads that it was stopped.
// The end of a run reaches a check at any moment: from inside the report of its own progress
// (a restart while the dialog paints), and between a check that has made its installer ready and
// the window that would start it. Neither leaves anything half-gone behind, and no installer starts.
TEST(UpdateCheck, AnEndAtAnyMomentStartsNothing)
{
    {
        UpdateFixture f;
        ASSERT_TRUE(f.server.running());
        publish(f.server, {.filler = noise(64 << 10)});
        f.writeUpdateIni();
        f.p.network.address = QStringLiteral("192.168.0.10");
        Form1 w(f.p.session);
        w.FormCreate();
        auto *controller = w.findChild<UpdateController *>();
        ASSERT_NE(controller, nullptr);
        controller->check().setWorkFolder(f.work);
        controller->check().setPublicKey(testPublicKey());
        bool ended = false;
        ProgressFeedback::setObserver([&](const ProgressFeedback::Seen &seen) {
            if (!ended && seen.caption.startsWith(QStringLiteral("Загрузка обновления"))) {
                ended = true;
                controller->cancel();
            }
            return true;
        });
        struct Cleared
        {
            ~Cleared() { ProgressFeedback::setObserver({}); }
        } cleared;
        w.findChild<QAction *>(QStringLiteral("UpdMenu"))->trigger();
        ASSERT_TRUE(waitUntil([&] { return ended && !controller->check().running(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.p.launcher.started.isEmpty());
    }
    {
        UpdateFixture f;
        ASSERT_TRUE(f.server.running());
        publish(f.server, {});
        UpdateCheck check(f.p.session, f.configured(), f.work);
        check.setPublicKey(testPublicKey());
        ASSERT_EQ(check.runStarted(UpdateCheck::Trigger::Menu, {}, f.p.prompts), UpdateCheck::Outcome::Ready);
        check.cancel();
        EXPECT_EQ(check.startInstaller(f.p.prompts), UpdateCheck::Outcome::Stay);
        EXPECT_TRUE(f.p.launcher.started.isEmpty());
    }
}

TEST(UpdateCheck, DownloadShowsItsProgressAndCanBeStopped)
{
    const QString caption = QStringLiteral("Загрузка обновления 5.5.4.4…");
    const QString found = QStringLiteral("message: Обновление найдено и будет загружено в директорию\r%1\rЭто займет несколько секунд.");
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "let run");
        UpdateFixture f;
        ASSERT_TRUE(f.server.running());
        publish(f.server, {.filler = noise(64 << 10)});
        UpdateCheck check(f.p.session, f.configured(), f.work);
        check.setPublicKey(testPublicKey());
        ProgressLog progress;
        if (stopped) {
            // The first report of the client, while the package comes a few bytes at a time.
            progress.stopAt = 1;
            check.client().setStatusHandler([&f](const QString &line) {
                if (line == QStringLiteral("Загрузка файла dravelin_5.5.4.4.zip")) {
                    EXPECT_TRUE(f.server.script("trickle 2000"));
                }
            });
        }

        const UpdateCheck::Outcome outcome = check.run(UpdateCheck::Trigger::Menu, progress.stages());

        const QString shownFound = found.arg(QDir::toNativeSeparators(f.work));
        ASSERT_FALSE(progress.captions().isEmpty());
        EXPECT_EQ(progress.captions().first(), caption);
        // Counted in thousandths from 0 upwards to the end, every report offering the stop.
        QList<int> counted;
        for (const ProgressLog::Report &r : progress.reports) {
            if (r.caption != caption)
                continue;
            EXPECT_TRUE(r.stoppable && r.total == 1000) << r.done << " of " << r.total;
            if (r.done != Busy)
                counted.append(r.done);
        }
        ASSERT_FALSE(counted.isEmpty());
        EXPECT_EQ(counted.first(), 0);
        EXPECT_EQ(counted.last(), 1000);
        EXPECT_TRUE(std::is_sorted(counted.begin(), counted.end()));
        if (stopped) {
            ASSERT_GT(progress.reports.size(), 1);
            EXPECT_LT(progress.reports[1].done, progress.reports[1].total) << "stopped while the bytes came";
            EXPECT_EQ(progress.captions(), QStringList{caption});
            EXPECT_EQ(f.p.prompts.log,
                      QStringList({shownFound, QStringLiteral("message: Обновление не загружено и не установлено.\rОтменено пользователем.")}));
            EXPECT_EQ(outcome, UpdateCheck::Outcome::Stay);
            EXPECT_TRUE(f.p.launcher.started.isEmpty());
            EXPECT_TRUE(f.unpacked().isEmpty());
            QDirIterator it(f.p.dir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                EXPECT_FALSE(it.next().contains(QStringLiteral("dravelin_5.5.4.4"))) << it.filePath().toStdString();
        } else {
            EXPECT_EQ(outcome, UpdateCheck::Outcome::Close);
            EXPECT_EQ(f.p.launcher.started, QStringList{f.work + QStringLiteral("dravelin_5.5.4.4/Dravel_Setup.exe")});
        }
    }
}
