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
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <openssl/evp.h>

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

// The update server's folder "dravelin" with a release.
struct Release
{
    QString version = QStringLiteral("5.5.4.4");
    // How "dravelin_<version>.zip.sig" beside the package came about.
    enum class Sig { Right, Flipped, OtherKey, OtherFile, Missing } sig = Sig::Right;
    bool truncatedAfterSigning = false; // the package on the server lost its tail
    bool versionFile = true;
    bool escapingEntry = false; // the package holds an entry that climbs out of its folder
    std::optional<QString> versionLine = std::nullopt; // line 1 of "version.txt" when it names no published package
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
    QByteArray signature;
    switch (r.sig) {
    case Release::Sig::Right: signature = sign(package); break;
    case Release::Sig::Flipped: signature = sign(package); signature[10] = char(signature[10] ^ 1); break;
    case Release::Sig::OtherKey: signature = sign(package, StrangerSeed); break;
    case Release::Sig::OtherFile: signature = sign(Installer); break;
    case Release::Sig::Missing: break;
    }
    if (r.sig != Release::Sig::Missing)
        writeBytes(folder + name + QStringLiteral(".sig"), signature);
    writeBytes(folder + name, r.truncatedAfterSigning ? package.left(package.size() - 100) : package);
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
    const QString refused = QStringLiteral("message: Обновление не установлено: пакет dravelin_5.5.4.4.zip не прошёл "
                                           "проверку подписи (файл dravelin_5.5.4.4.zip.sig на сервере обновлений)");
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
        {"signature damaged", {.sig = Release::Sig::Flipped}, T::Menu, {}, {found, refused}, {"Downloads/version.txt"}, false},
        {"signed by another key", {.sig = Release::Sig::OtherKey}, T::Menu, {}, {found, refused}, {"Downloads/version.txt"}, false},
        {"signature of another file", {.sig = Release::Sig::OtherFile}, T::Menu, {}, {found, refused},
         {"Downloads/version.txt"}, false},
        {"package truncated after signing", {.truncatedAfterSigning = true}, T::Menu, {}, {found, refused},
         {"Downloads/version.txt"}, false},
        {"no signature published", {.sig = Release::Sig::Missing}, T::Menu, {},
         {found, "message: Обновление не установлено: на сервере обновлений нет подписи пакета dravelin_5.5.4.4.zip "
                 "(файла dravelin_5.5.4.4.zip.sig)"},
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
        check.setPublicKey(testPublicKey());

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
    writeBytes(f.p.path(QStringLiteral("Update.ini")),
               QStringLiteral("[UpdateServer]\nHost=127.0.0.1\nPort=%1\nUser=user\nPassword=pass\n").arg(f.server.port()).toUtf8());
    // Left readable by anyone, as an unpacked archive or a copy may leave it: the program closes it.
    ASSERT_TRUE(QFile::setPermissions(f.p.path(QStringLiteral("Update.ini")), QFile::ReadOwner | QFile::WriteOwner
                                                                                   | QFile::ReadGroup | QFile::ReadOther));
    f.p.network.address = QStringLiteral("192.168.0.10");
    Form1 w(f.p.session);
    w.FormCreate();
    auto *controller = w.findChild<UpdateController *>();
    ASSERT_NE(controller, nullptr);
    controller->check().setDownloadFolder(f.downloads);
    controller->check().setPublicKey(testPublicKey());

    const QString question = QStringLiteral("ask: Есть новая версия | Обновить приложение сейчас?");
    const auto activate = [&w] {
        QEvent e(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&w, &e);
        QCoreApplication::processEvents();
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
    EXPECT_EQ(f.p.launcher.started, QStringList{f.downloads + QStringLiteral("dravelin_5.5.4.4/Dravel_Setup.exe")});
    EXPECT_EQ(closes, 1);
}

// The publisher's tool and the program agree: a package the tool signs passes the program's check
// under the public key the tool prints, and nothing else does. The private key it makes is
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

    EXPECT_TRUE(Signature::verify(publicKey, "package bytes", signature));
    EXPECT_FALSE(Signature::verify(publicKey, "package byte", signature));
    EXPECT_FALSE(Signature::verify(UpdateCheck::publisherKey(), "package bytes", signature));
    EXPECT_EQ(UpdateCheck::publisherKey().size(), Signature::PublicKeySize);
}
