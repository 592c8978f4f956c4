#include "FtpClient.h"
#include "FtpServer.h"
#include "FtpsServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// The call made on a thread of its own while this thread serves the test's own servers: the
// client dispatches no events.
template <typename Call>
auto whileServing(Call call)
{
    auto result = std::async(std::launch::async, std::move(call));
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return result.get();
}

QByteArray pattern(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + i * 7 + (i >> 8));
    return b;
}

} // namespace

// Upload, replacement, listing and download, byte for byte, in plain and Cyrillic folders.
TEST(FtpClient, UploadsReplacesListsAndDownloads)
{
    FtpServer server;
    ASSERT_TRUE(server.running());
    QTemporaryDir local;
    const QString first = local.filePath(QStringLiteral("first.zip"));
    const QString second = local.filePath(QStringLiteral("second.zip"));
    writeBytes(first, pattern(300000, 1));
    writeBytes(second, pattern(1234, 9));

    for (const QString &folder : {QStringLiteral("reserve"), QStringLiteral("Резерв базы #1")}) {
        SCOPED_TRACE(folder.toStdString());
        FtpClient client;
        QStringList status;
        client.setStatusHandler([&status](const QString &line) { status.append(line); });
        ASSERT_EQ(client.connect(server.account()), std::nullopt);
        EXPECT_TRUE(client.connected());

        EXPECT_EQ(client.makeFolder(folder), std::nullopt);
        EXPECT_NE(client.makeFolder(folder), std::nullopt) << "a folder that exists cannot be made again";
        EXPECT_NE(client.changeFolder(QStringLiteral("missing")), std::nullopt);
        EXPECT_EQ(client.currentFolder(), QString());
        ASSERT_EQ(client.changeFolder(folder), std::nullopt);
        EXPECT_EQ(client.currentFolder(), folder);

        ASSERT_EQ(client.upload(first, QStringLiteral("Base.zip")), std::nullopt);
        EXPECT_EQ(readBytes(server.path(folder + QStringLiteral("/Base.zip"))), readBytes(first));
        ASSERT_EQ(client.upload(second, QStringLiteral("Base.zip")), std::nullopt);
        EXPECT_EQ(readBytes(server.path(folder + QStringLiteral("/Base.zip"))), readBytes(second));
        EXPECT_EQ(QDir(server.path(folder)).entryList(QDir::Files | QDir::Hidden), QStringList{"Base.zip"});

        bool exists = false;
        ASSERT_EQ(client.fileExists(QStringLiteral("Base.zip"), &exists), std::nullopt);
        EXPECT_TRUE(exists);
        ASSERT_EQ(client.fileExists(QStringLiteral("Base"), &exists), std::nullopt);
        EXPECT_FALSE(exists);

        QByteArray back;
        ASSERT_EQ(client.download(QStringLiteral("Base.zip"), &back), std::nullopt);
        EXPECT_EQ(back, readBytes(second));
        EXPECT_NE(client.download(QStringLiteral("absent.txt"), &back), std::nullopt);

        client.disconnect();
        EXPECT_FALSE(client.connected());
        EXPECT_NE(client.upload(first, QStringLiteral("Base.zip")), std::nullopt);
        EXPECT_TRUE(status.contains(QStringLiteral("Соединение закрыто")));
        for (const QString &line : status)
            EXPECT_FALSE(line.contains(QStringLiteral("pass"))) << line.toStdString();
    }
}

// Refused log-ins, unreachable servers and servers that break off end in an error that says in
// Russian what failed, with libcurl's own words after it; the password never appears in it.
TEST(FtpClient, ConnectionErrorsAreReported)
{
    FtpServer server;
    RefusingLocalPort nobody;
    // Greets, then hangs up at the first command.
    QTcpServer hangingUp;
    ASSERT_TRUE(hangingUp.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&hangingUp, &QTcpServer::newConnection, [&hangingUp] {
        QTcpSocket *s = hangingUp.nextPendingConnection();
        s->write("220 hello\r\n");
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->abort(); });
    });
    // Greets without end: a reply of 400 lines of a kilobyte.
    QTcpServer talkingOn;
    ASSERT_TRUE(talkingOn.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&talkingOn, &QTcpServer::newConnection, [&talkingOn] {
        QTcpSocket *s = talkingOn.nextPendingConnection();
        for (int i = 0; i < 400; ++i)
            s->write("220-" + QByteArray(1000, 'x') + "\r\n");
    });
    ASSERT_TRUE(server.running() && nobody.port() > 0);
    struct Case
    {
        const char *what;
        FtpAccount account;
        const char *says; // the start of the cause, after "FTP host:port: соединение: "
    } cases[] = {
        {"wrong password", {QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("user"), QStringLiteral("secret-word")},
         "сервер не принял имя пользователя или пароль: ответ сервера 530 ("},
        {"nobody listens", {QStringLiteral("127.0.0.1"), nobody.port(), QStringLiteral("user"), QStringLiteral("secret-word")},
         "сервер не отвечает ("},
        {"server hangs up", {QStringLiteral("127.0.0.1"), hangingUp.serverPort(), QStringLiteral("user"), QStringLiteral("secret-word")},
         "сервер закрыл соединение, не ответив на команду ("},
        {"server that talks on", {QStringLiteral("127.0.0.1"), talkingOn.serverPort(), QStringLiteral("user"), QStringLiteral("secret-word")},
         "ответ сервера слишком длинный, соединение прервано ("},
        {"host that is a URL", {QStringLiteral("evil.org/x?"), 21, QStringLiteral("user"), QStringLiteral("secret-word")}, nullptr},
        {"port out of range", {QStringLiteral("127.0.0.1"), 70000, QStringLiteral("user"), QStringLiteral("secret-word")}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FtpClient client;
        const Error e = whileServing([&client, &c] { return client.connect(c.account); });
        ASSERT_NE(e, std::nullopt);
        EXPECT_FALSE(e->contains(QStringLiteral("secret-word")));
        EXPECT_FALSE(client.connected());
        if (c.says) {
            const QString start = QStringLiteral("FTP 127.0.0.1:%1: соединение: ").arg(c.account.port) + QString::fromUtf8(c.says);
            EXPECT_TRUE(e->startsWith(start) && e->endsWith(QLatin1Char(')'))) << e->toStdString();
        }
    }
}

// libcurl's words for the common failures come after a Russian text that says what they say; the
// code alone tells what went wrong where the words add nothing.
TEST(FtpClient, FailuresAreToldInRussianBeforeTheLibrarysWords)
{
    const struct
    {
        CURLcode code;
        const char *library, *shown;
    } cases[] = {
        {CURLE_QUOTE_ERROR, "QUOT command failed with 550",
         "сервер отказал в выполнении команды: ответ сервера 550 — файла или папки нет, нет прав на них или имя занято "
         "(QUOT command failed with 550)"},
        {CURLE_QUOTE_ERROR, "QUOT command failed with 599",
         "сервер отказал в выполнении команды: ответ сервера 599 (QUOT command failed with 599)"},
        {CURLE_LOGIN_DENIED, "Access denied: 530",
         "сервер не принял имя пользователя или пароль: ответ сервера 530 (Access denied: 530)"},
        {CURLE_UPLOAD_FAILED, "Failed FTP upload: 552",
         "сервер отказался принять файл: ответ сервера 552 — превышена квота на сервере (Failed FTP upload: 552)"},
        {CURLE_RECV_ERROR, "response reading failed (errno: 115)",
         "сервер закрыл соединение, не ответив на команду (response reading failed (errno: 115))"},
        {CURLE_RECV_ERROR, "Too large response headers: 307201 > 307200",
         "ответ сервера слишком длинный, соединение прервано (Too large response headers: 307201 > 307200)"},
        {CURLE_RECV_ERROR, "Recv failure: Connection reset by peer",
         "соединение с сервером прервано (Recv failure: Connection reset by peer)"},
        {CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: ftp.example.org",
         "сервер не найден (Could not resolve host: ftp.example.org)"},
        {CURLE_FTP_COULDNT_RETR_FILE, "", "сбой обмена с сервером"},
        {CURLE_REMOTE_DISK_FULL, "Exceeded storage allocation",
         "на сервере не хватает места, превышена квота (Exceeded storage allocation)"},
        {CURLE_PARTIAL_FILE, "server did not report OK, got 552",
         "файл передан не полностью: ответ сервера 552 — превышена квота на сервере (server did not report OK, got 552)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FtpClient::failureText(c.code, QString::fromUtf8(c.library)), QString::fromUtf8(c.shown)) << c.library;
}

// A server that accepts the connection and never answers ends the call at the time limit.
TEST(FtpClient, SilentServerTimesOut)
{
    SilentLocalPort silent;
    ASSERT_GT(silent.port(), 0);
    FtpClient client;
    client.setLimits({2, 2, 2});
    const Error e = client.connect({QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("u"), QStringLiteral("p")});
    ASSERT_NE(e, std::nullopt);
    EXPECT_TRUE(e->contains(QStringLiteral("сервер не ответил вовремя"))) << e->toStdString();
}

// A stop from another thread ends the call at once, whatever the server keeps it waiting for,
// though the client's own limits would let it wait an hour: cancel() ends the call in progress,
// abandon() that one and every later one.
TEST(FtpClient, StopFromAnotherThreadEndsTheWaitAtOnce)
{
    FtpServer quiet;
    FtpServer answering;
    SilentLocalPort neverGreets;
    ASSERT_TRUE(quiet.running() && answering.running() && neverGreets.port() > 0);
    ASSERT_TRUE(quiet.script("silent-after-login"));
    FtpClient::Limits patient;
    patient.connectSeconds = patient.responseSeconds = patient.stallSeconds = patient.deadlineSeconds = 3600;
    const struct
    {
        const char *what;
        bool loggedIn; // the server answered the log-in and then nothing; else it never greets
        bool abandon;
    } cases[] = {
        {"server that never greets, cancelled", false, false},
        {"server that never greets, abandoned", false, true},
        {"server silent after the log-in, cancelled", true, false},
        {"server silent after the log-in, abandoned", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FtpClient client;
        client.setLimits(patient);
        if (c.loggedIn) {
            ASSERT_EQ(client.connect(quiet.account()), std::nullopt);
        }
        // The client reports at least once a second while it waits.
        std::atomic_bool waiting{false}, over{false};
        client.setProgressHandler([&waiting](qint64, qint64) { waiting = true; });
        std::thread stopper([&] {
            while (!waiting && !over)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (c.abandon)
                client.abandon();
            else
                client.cancel();
        });
        bool exists = false;
        const Error e = c.loggedIn ? client.fileExists(QStringLiteral("Base.zip"), &exists)
                                   : client.connect({QStringLiteral("127.0.0.1"), neverGreets.port(), QStringLiteral("user"),
                                                     QStringLiteral("pass")});
        over = true;
        stopper.join();
        ASSERT_NE(e, std::nullopt);
        EXPECT_TRUE(e->contains(QStringLiteral("передача прервана"))) << e->toStdString();

        client.setProgressHandler({});
        const Error next = client.connect(answering.account());
        if (c.abandon) {
            ASSERT_NE(next, std::nullopt);
            EXPECT_TRUE(next->contains(QStringLiteral("передача прервана"))) << next->toStdString();
        } else {
            EXPECT_EQ(next, std::nullopt) << next->toStdString();
        }
    }

    // A stop that comes between two calls holds for the next one as well: a caller that passes
    // over a failed step does not go on as if nobody had stopped it. A new connection runs again.
    FtpClient client;
    ASSERT_EQ(client.connect(answering.account()), std::nullopt);
    client.cancel();
    bool exists = true;
    const Error afterStop = client.fileExists(QStringLiteral("Base.zip"), &exists);
    ASSERT_NE(afterStop, std::nullopt);
    EXPECT_TRUE(afterStop->contains(QStringLiteral("передача прервана"))) << afterStop->toStdString();
    ASSERT_EQ(client.connect(answering.account()), std::nullopt);
    EXPECT_EQ(client.fileExists(QStringLiteral("Base.zip"), &exists), std::nullopt);
    EXPECT_FALSE(exists);
}

// A cancelled upload leaves the file already on the server as it was.
TEST(FtpClient, CancelledUploadKeepsTheOlderFile)
{
    FtpServer server;
    ASSERT_TRUE(server.running());
    writeBytes(server.path(QStringLiteral("Base.zip")), "older reserve");
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("new.zip"));
    writeBytes(file, pattern(2000000, 3));

    FtpClient client;
    ASSERT_EQ(client.connect(server.account()), std::nullopt);
    client.setStatusHandler([&client](const QString &line) {
        if (line.startsWith(QStringLiteral("Передача файла")))
            client.cancel();
    });
    EXPECT_NE(client.upload(file, QStringLiteral("Base.zip")), std::nullopt);
    EXPECT_EQ(readBytes(server.path(QStringLiteral("Base.zip"))), QByteArray("older reserve"));
}

// Every server is asked for TLS: one that offers it gets commands and data encrypted, with its
// certificate checked; one that does not is served in plain FTP. A certificate that does not
// verify (unknown authority, another name) ends the connection instead of going plain.
TEST(FtpClient, AsksForTlsAndChecksTheCertificate)
{
    using P = FtpClient::Protection;
    FtpServer plain;
    FtpsServer tls;
    FtpsServer otherName(QStringLiteral("DNS:ftp.example.org"));
    ASSERT_TRUE(plain.running() && tls.running() && otherName.running());
    const struct
    {
        const char *what;
        FtpAccount account;
        QString root;
        QString caFile;
        P protection; // P::None: the connection is refused
    } cases[] = {
        {"plain server", plain.account(), plain.root(), tls.caFile(), P::Plain},
        {"TLS, trusted certificate", tls.account(), tls.root(), tls.caFile(), P::Tls},
        {"TLS, unknown authority", tls.account(), tls.root(), otherName.caFile(), P::None},
        {"TLS, certificate of another name", otherName.account(), otherName.root(), otherName.caFile(), P::None},
    };
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("Base.zip"));
    writeBytes(file, pattern(200000, 5));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FtpClient client;
        client.setCaFile(c.caFile);
        EXPECT_EQ(client.lastTransfer(), P::None);
        const Error e = client.connect(c.account);
        if (c.protection == P::None) {
            ASSERT_NE(e, std::nullopt);
            EXPECT_TRUE(e->contains(QStringLiteral("сертификат сервера не прошёл проверку"))) << e->toStdString();
            EXPECT_FALSE(client.connected());
            EXPECT_EQ(client.lastTransfer(), P::None);
            continue;
        }
        ASSERT_EQ(e, std::nullopt) << e->toStdString();
        ASSERT_EQ(client.upload(file, QStringLiteral("Base.zip")), std::nullopt);
        EXPECT_EQ(readBytes(c.root + QStringLiteral("Base.zip")), readBytes(file));
        EXPECT_EQ(client.lastTransfer(), c.protection);
        bool exists = false;
        ASSERT_EQ(client.fileExists(QStringLiteral("Base.zip"), &exists), std::nullopt);
        EXPECT_TRUE(exists);
        QByteArray back;
        ASSERT_EQ(client.download(QStringLiteral("Base.zip"), &back), std::nullopt);
        EXPECT_EQ(back, readBytes(file));
        EXPECT_EQ(client.lastTransfer(), c.protection);
    }
}

// Without a readable file of authorities no certificate can be checked: the connection is refused,
// and a machine without the system's file is told which package brings it.
TEST(FtpClient, MissingCertificateFileIsNamed)
{
    FtpsServer tls;
    ASSERT_TRUE(tls.running());
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("ca.pem"));
    const struct
    {
        const char *what;
        QString caFile;
        QString systemCaFile;
        QString says;
    } cases[] = {
        {"the system's file", QString(), missing, QStringLiteral("установите пакет ca-certificates")},
        {"a file of its own", missing, tls.caFile(), QStringLiteral("не читается файл сертификатов")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FtpClient client;
        client.setCaFile(c.caFile);
        client.setSystemCaFile(c.systemCaFile);
        const Error e = client.connect(tls.account());
        ASSERT_NE(e, std::nullopt);
        EXPECT_TRUE(e->contains(c.says)) << e->toStdString();
        EXPECT_FALSE(client.connected());
    }
}

// A listing longer than the client's bound ends the call with an error instead of growing in
// memory for as long as the server sends.
TEST(FtpClient, ListingIsBounded)
{
    FtpServer server;
    ASSERT_TRUE(server.running());
    for (int i = 0; i < 40; ++i)
        writeBytes(server.path(QStringLiteral("L_0%1.03.2024-10.20.30_Base.zip").arg(i)), "x");
    FtpClient client;
    FtpClient::Limits limits;
    limits.listingBytes = 200;
    client.setLimits(limits);
    ASSERT_EQ(client.connect(server.account()), std::nullopt);
    bool exists = true;
    const Error e = client.fileExists(QStringLiteral("Base.zip"), &exists);
    ASSERT_NE(e, std::nullopt);
    EXPECT_EQ(*e, QStringLiteral("FTP 127.0.0.1:%1: список файлов: больше 200 байт, чтение прервано").arg(server.port()));
    EXPECT_FALSE(exists);
}

// A server that moves its data a byte at a time never stalls, yet each kind of transfer ends at
// its deadline with a message that says so.
TEST(FtpClient, TricklingServerEndsEachTransferAtItsDeadline)
{
    FtpServer server;
    ASSERT_TRUE(server.running());
    for (int i = 0; i < 10; ++i)
        writeBytes(server.path(QStringLiteral("L_0%1.03.2024-10.20.30_Base.zip").arg(i)), "x");
    writeBytes(server.path(QStringLiteral("version.txt")), "5.5.4.4\r\n");
    writeBytes(server.path(QStringLiteral("package.zip")), pattern(100000, 2));
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("Base.zip"));
    writeBytes(file, pattern(300000, 4));
    ASSERT_TRUE(server.script("trickle 1"));

    const struct
    {
        const char *what;
        std::function<Error(FtpClient &)> call;
    } cases[] = {
        {"listing", [](FtpClient &c) { bool exists = false; return c.fileExists(QStringLiteral("Base.zip"), &exists); }},
        {"small download", [](FtpClient &c) { QByteArray b; return c.download(QStringLiteral("version.txt"), &b, 256); }},
        {"large download", [](FtpClient &c) { QByteArray b; return c.download(QStringLiteral("package.zip"), &b, 1 << 20); }},
        {"upload", [&file](FtpClient &c) { return c.upload(file, QStringLiteral("Base.zip")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FtpClient client;
        FtpClient::Limits limits;
        limits.deadlineSeconds = 1;
        limits.slowestRate = qint64(1) << 30;
        client.setLimits(limits);
        ASSERT_EQ(client.connect(server.account()), std::nullopt);
        const Error e = c.call(client);
        ASSERT_NE(e, std::nullopt);
        EXPECT_TRUE(e->contains(QStringLiteral("не закончено за отведённые 1 с"))) << e->toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(server.path(QStringLiteral("Base.zip"))));
}
