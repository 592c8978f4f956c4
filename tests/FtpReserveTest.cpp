#include "FtpReserve.h"
#include "FtpServer.h"
#include "FtpSettingsFile.h"
#include "Session.h"
#include "TestSupport.h"
#include "ZipPackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>

namespace {

// The FTP settings as the file holds them; a file that cannot be read fails the test.
FtpSettings ftpSettings(const QString &progDir)
{
    FtpSettings settings;
    const Error e = FtpSettingsFile::read(progDir, settings);
    EXPECT_FALSE(e) << e.value_or(QString()).toStdString();
    return settings;
}

// Name -> bytes of the files of a zip archive.
std::map<QString, QByteArray> zipFiles(const QString &archive)
{
    std::vector<ZipPackage::Entry> entries;
    EXPECT_EQ(ZipPackage::read(readBytes(archive), &entries), std::nullopt) << archive.toStdString();
    std::map<QString, QByteArray> out;
    for (const auto &e : entries)
        out[e.name] = e.data;
    return out;
}

// What a reserve of the data folder must hold: every file under "Reserv/".
std::map<QString, QByteArray> expectedReserve(const QString &dataFolder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(dataFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QStringLiteral("Reserv/") + QDir(dataFolder).relativeFilePath(path)] = readBytes(path);
    }
    return out;
}

// A program with a selected local base, ready to send to the test server.
struct ReserveFixture
{
    ReserveFixture()
    {
        data = p.makeBase();
        Session &s = p.session;
        s.LocDBFDir = s.DBFDir = data;
        s.LocKind = QStringLiteral("Локальная");
        s.CurrentIP = QStringLiteral("192.168.0.10");
        fields = {QStringLiteral("127.0.0.1"), QString::number(server.port()), QStringLiteral("user"),
                  QStringLiteral("pass"), QStringLiteral("reserve")};
        hooks.log = [this](const QString &line) { memo.append(line); };
        hooks.running = [this] { ++running; };
        hooks.stages = progress.stages();
    }

    FtpServer server;
    TempProgram p;
    QString data;
    FtpSettings fields;
    FtpReserve::Hooks hooks;
    QStringList memo;
    int running = 0;
    ProgressLog progress;
};

} // namespace

TEST(FtpReserve, DatedZipNameByKind)
{
    const QDateTime moment(QDate(2024, 3, 5), QTime(14, 7, 9));
    const struct
    {
        const char *kind, *name;
    } cases[] = {
        {"Локальная", "L_05.03.2024-14.07.09_Base.zip"},
        {"Гугл диск", "G_05.03.2024-14.07.09_Base.zip"},
        {"Диск-О", "M_05.03.2024-14.07.09_Base.zip"},
        {"Сетевой диск", "05.03.2024-14.07.09_Base.zip"},
        {"", "05.03.2024-14.07.09_Base.zip"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FtpReserve::DatedZipName(QString::fromUtf8(c.kind), moment), QString::fromLatin1(c.name)) << c.kind;
}

// Each send leaves exactly its names on the server, each holding the data folder byte for byte,
// and nothing of the send on the computer.
TEST(FtpReserve, SendsLeaveTheirNamesOnTheServer)
{
    const QString dated = QStringLiteral("L_15.03.2024-10.20.30_Base.zip");
    const struct
    {
        FtpReserve::Mode mode;
        QStringList names;
    } cases[] = {
        {FtpReserve::Mode::Replace, {QStringLiteral("Base.zip")}},
        {FtpReserve::Mode::Dated, {dated}},
        {FtpReserve::Mode::Both, {QStringLiteral("Base.zip"), dated}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.mode));
        ReserveFixture f;
        ASSERT_TRUE(f.server.running());
        FtpReserve reserve(f.p.session);
        ASSERT_EQ(reserve.send(c.mode, f.fields, f.hooks), FtpReserve::Outcome::Done);
        EXPECT_EQ(f.running, 1);

        QStringList onServer = QDir(f.server.path(QStringLiteral("reserve"))).entryList(QDir::Files | QDir::Hidden);
        QStringList expected = c.names;
        onServer.sort();
        expected.sort();
        EXPECT_EQ(onServer, expected);
        for (const QString &name : c.names)
            EXPECT_EQ(zipFiles(f.server.path(QStringLiteral("reserve/") + name)), expectedReserve(f.data)) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("Reserv"))));
        EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("Base.zip"))));
        EXPECT_EQ(ftpSettings(f.p.dir()).password, QStringLiteral("pass"));
        EXPECT_TRUE(f.p.prompts.log.isEmpty()) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
        // Every stage shown under its caption, counted to its end; the waits for the server may be
        // stopped, the copy and the packing may not.
        QStringList stages = {QStringLiteral("Копирование базы во временную папку…"),
                              QStringLiteral("Упаковка базы в zip файл…"), QStringLiteral("Соединение с сервером FTP…")};
        for (const QString &name : c.names)
            stages.append(QStringLiteral("Отправка на FTP файла %1…").arg(name));
        EXPECT_EQ(f.progress.captions(), stages);
        EXPECT_EQ(f.progress.faults(), QString());
        for (const ProgressLog::Report &r : std::as_const(f.progress.reports))
            EXPECT_EQ(r.stoppable, r.caption.contains(QStringLiteral("FTP"))) << r.caption.toStdString();
        if (c.mode != FtpReserve::Mode::Replace) {
            EXPECT_EQ(f.p.session.ArchiveStamp, QStringLiteral("15.03.2024-10.20.30_"));
        }

        if (c.mode == FtpReserve::Mode::Both) {
            const QString connect = QStringLiteral("Соединение с сервером 127.0.0.1:") + f.fields.port;
            EXPECT_EQ(f.memo, QStringList({"База временно скопирована на ПК", "Текущая база пакуется в zip файл",
                                           "База упакована", "Временная копия удалена с компьютера", connect,
                                           "Соединение установлено", "Соединились с  127.0.0.1",
                                           "Директория reserve создана успешно", "Отправляем",
                                           "Передача файла Base.zip", "База отправлена", "Проверяем",
                                           "Файл успешно скопирован", "Имя файла: Base.zip",
                                           "РезервЛокальнаябазы успешно сохранён.",
                                           "Временная копия удалена с компьютера", "Отправляем датированный Zip",
                                           "Передача файла " + dated, "База отправлена", "Проверяем",
                                           "Файл успешно скопирован", "Имя файла: " + dated, "Соединение закрыто",
                                           "РезервЛокальнаябазы успешно сохранён.", "Все задачи выполнены успешно"}));
        }
    }
}

// A second send replaces "Base.zip" with the base as it is now (a file deleted from the base
// since is gone from the reserve too), reuses the folder, and a dated send in the same second
// replaces the first one.
TEST(FtpReserve, LaterSendsReplaceAndReuseTheFolder)
{
    ReserveFixture f;
    ASSERT_TRUE(f.server.running());
    FtpReserve reserve(f.p.session);
    ASSERT_EQ(reserve.send(FtpReserve::Mode::Both, f.fields, f.hooks), FtpReserve::Outcome::Done);

    writeBytes(f.data + QStringLiteral("Приборы КИП и А СКЛАД.dat"), cp1251(QStringLiteral("№\tизменено\r\n")));
    ASSERT_TRUE(QFile::remove(f.data + QStringLiteral("Year.bin")));
    // A copy left by an unfinished send, with a file that is no longer in the base.
    writeBytes(f.p.path(QStringLiteral("Reserv/Year.bin")), "stale");
    f.memo.clear();
    ASSERT_EQ(reserve.send(FtpReserve::Mode::Both, f.fields, f.hooks), FtpReserve::Outcome::Done);

    EXPECT_FALSE(f.memo.contains(QStringLiteral("Директория reserve создана успешно")));
    EXPECT_EQ(QDir(f.server.path(QStringLiteral("reserve"))).entryList(QDir::Files).size(), 2);
    for (const char *name : {"reserve/Base.zip", "reserve/L_15.03.2024-10.20.30_Base.zip"}) {
        const auto files = zipFiles(f.server.path(QString::fromLatin1(name)));
        EXPECT_EQ(files, expectedReserve(f.data)) << name;
        EXPECT_EQ(files.count(QStringLiteral("Reserv/Year.bin")), 0u);
    }
}

// Sends that stop: what the user is told and what stays behind for the panel's "Закрыть".
TEST(FtpReserve, StoppedSendsSayWhyAndReportNoSuccess)
{
    const struct
    {
        const char *what;
        std::function<void(ReserveFixture &)> change;
        FtpReserve::Outcome outcome;
        const char *prompt; // start of the one prompt shown
        bool running, copyLeft, zipLeft;
    } cases[] = {
        {"data folder that cannot be copied", [](ReserveFixture &f) { f.p.session.DBFDir = f.p.path(QStringLiteral("gone/")); },
         FtpReserve::Outcome::Failed, "error: Не удалось скопировать базу", false, false, false},
        {"empty field", [](ReserveFixture &f) { f.fields.user.clear(); }, FtpReserve::Outcome::EmptyFields,
         "message: Не заполнены поля ввода данных FTP", false, true, false},
        {"port not a number", [](ReserveFixture &f) { f.fields.port = QStringLiteral("21a"); }, FtpReserve::Outcome::Failed,
         "error: \"21a\" не является номером порта FTP", true, false, true},
        {"wrong password", [](ReserveFixture &f) { f.fields.password = QStringLiteral("wrong"); }, FtpReserve::Outcome::Failed,
         "error: FTP 127.0.0.1", true, false, true},
        {"folder that cannot be made", [](ReserveFixture &f) { f.fields.folder = QStringLiteral("no/such"); },
         FtpReserve::Outcome::Failed, "error: FTP 127.0.0.1", true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ReserveFixture f;
        ASSERT_TRUE(f.server.running());
        c.change(f);
        FtpReserve reserve(f.p.session);
        EXPECT_EQ(reserve.send(FtpReserve::Mode::Both, f.fields, f.hooks), c.outcome);
        ASSERT_EQ(f.p.prompts.log.size(), 1) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(f.p.prompts.log[0].startsWith(QString::fromUtf8(c.prompt))) << f.p.prompts.log[0].toStdString();
        EXPECT_FALSE(f.p.prompts.log[0].contains(QStringLiteral("wrong")));
        EXPECT_EQ(f.running, c.running ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(f.p.path(QStringLiteral("Reserv"))), c.copyLeft);
        EXPECT_EQ(QFileInfo::exists(f.p.path(QStringLiteral("Base.zip"))), c.zipLeft);
        for (const QString &line : f.memo)
            EXPECT_FALSE(line.contains(QStringLiteral("успешно"))) << line.toStdString();
        EXPECT_TRUE(QDir(f.server.root()).entryList(QDir::Files).isEmpty());

        reserve.finish();
        EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("Reserv"))));
        EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("Base.zip"))));
    }
}

// A restart that comes while the copy is packed: the program folder is the next run's from then
// on, so the send leaves its files there to that run, connects to nobody and says nothing.
TEST(FtpReserve, RestartWhilePackingWritesNothingMore)
{
    ReserveFixture f;
    ASSERT_TRUE(f.server.running());
    FtpReserve reserve(f.p.session);
    const ProgressStages logged = f.hooks.stages;
    f.hooks.stages = [&reserve, logged](const QString &caption, Stop stop) {
        if (caption.startsWith(QStringLiteral("Упаковка")))
            reserve.abandon();
        return logged(caption, stop);
    };
    EXPECT_EQ(reserve.send(FtpReserve::Mode::Both, f.fields, f.hooks), FtpReserve::Outcome::Failed);
    EXPECT_TRUE(f.p.prompts.log.isEmpty()) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(f.p.path(QStringLiteral("Reserv"))));
    EXPECT_FALSE(f.memo.contains(QStringLiteral("Временная копия удалена с компьютера")));
    EXPECT_TRUE(QDir(f.server.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Hosts that take the upload but cannot put it under its name, or say they did what they did not:
// the older "Base.zip" is deleted only once the new one stands in its place, and the user is told
// what became of it and of every file the send leaves on the server. The send's files on the way
// have names of their own: the user's files beside the reserve, whatever their names, stay as
// they are.
TEST(FtpReserve, OlderCopyStaysUnlessTheNewOneTakesItsPlace)
{
    const QByteArray older = "older reserve";
    const QString part = QStringLiteral("Base.zip.15.03.2024-10.20.30.part");
    const QString aside = QStringLiteral("Base.zip.15.03.2024-10.20.30.old");
    const QByteArray noDeletion = "perm elrafmwMT";
    const struct
    {
        const char *what;
        QList<QByteArray> changes; // to the test server
        QStringList planted;       // user's files beside Base.zip.old and Base.zip.part
        FtpReserve::Outcome outcome;
        QString newName;    // where the new copy is, empty when nowhere
        QString olderName;  // where the older copy is
        const char *says;   // in the one prompt shown; none for a send without a word
    } cases[] = {
        {"account without rename", {"perm elradmwMT"}, {}, FtpReserve::Outcome::Failed, part, QStringLiteral("Base.zip"),
         "сервер отказал в выполнении команды: ответ сервера 550 — файла или папки нет, нет прав на них или имя "
         "занято (QUOT command failed with 550); сервер не переименовал Base.zip.15.03.2024-10.20.30.part в Base.zip: "
         "новый файл остался под именем Base.zip.15.03.2024-10.20.30.part"},
        {"server that confirms and keeps nothing", {"discard-uploads"}, {}, FtpReserve::Outcome::Failed, {},
         QStringLiteral("Base.zip"), "сервер подтвердил приём файла, но хранит из него 0 байт из"},
        {"server that renames only onto a free name", {"refuse-rename-over"}, {}, FtpReserve::Outcome::Done,
         QStringLiteral("Base.zip"), {}, nullptr},
        {"the same, its names of this second taken", {"refuse-rename-over"}, {part, aside}, FtpReserve::Outcome::Done,
         QStringLiteral("Base.zip"), {}, nullptr},
        {"server that only says it renamed", {"claim-renames"}, {}, FtpReserve::Outcome::Failed, part, QStringLiteral("Base.zip"),
         "сервер ответил, что переименовал Base.zip.15.03.2024-10.20.30.part в Base.zip, но не сделал этого: новый файл "
         "остался на сервере под именем Base.zip.15.03.2024-10.20.30.part"},
        {"rename onto a file and deletion refused", {"refuse-rename-over", noDeletion}, {}, FtpReserve::Outcome::Done,
         QStringLiteral("Base.zip"), aside,
         "message: Копия базы сохранена на FTP под именем Base.zip, но на сервере остался прежний файл Base.zip под "
         "именем Base.zip.15.03.2024-10.20.30.old: сервер не дал его удалить."},
        {"full quota and deletion refused", {"quota-full", noDeletion}, {}, FtpReserve::Outcome::Failed, part,
         QStringLiteral("Base.zip"),
         "на сервере не хватает места, превышена квота (Disk full or allocation exceeded); на сервере остался файл "
         "Base.zip.15.03.2024-10.20.30.part (новый файл или его часть): сервер не дал его удалить"},
        {"size no file has", {"odd-size"}, {}, FtpReserve::Outcome::Failed, {}, QStringLiteral("Base.zip"),
         "сервер подтвердил приём файла, но на вопрос о его размере ответил \"213 99999999999999999999999\", а это не "
         "размер файла"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ReserveFixture f;
        ASSERT_TRUE(f.server.running());
        const QString folder = f.server.path(QStringLiteral("reserve/"));
        writeBytes(folder + QStringLiteral("Base.zip"), older);
        std::map<QString, QByteArray> users;
        for (const QString &name : QStringList{QStringLiteral("Base.zip.old"), QStringLiteral("Base.zip.part")} + c.planted) {
            users[name] = "the user's own " + name.toUtf8();
            writeBytes(folder + name, users[name]);
        }
        for (const QByteArray &change : c.changes)
            ASSERT_TRUE(f.server.script(change)) << change.toStdString();
        FtpReserve reserve(f.p.session);

        EXPECT_EQ(reserve.send(FtpReserve::Mode::Replace, f.fields, f.hooks), c.outcome);

        QStringList expected = {QStringLiteral("Base.zip")};
        for (const auto &[name, bytes] : users) {
            expected.append(name);
            EXPECT_EQ(readBytes(folder + name), bytes) << name.toStdString();
        }
        for (const QString &name : {c.newName, c.olderName}) {
            if (!name.isEmpty() && !expected.contains(name))
                expected.append(name);
        }
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        expected.sort();
        EXPECT_EQ(names, expected);
        if (!c.olderName.isEmpty()) {
            EXPECT_EQ(readBytes(folder + c.olderName), older);
        }
        if (c.outcome == FtpReserve::Outcome::Done) {
            EXPECT_EQ(f.p.prompts.log, c.says ? QStringList{QString::fromUtf8(c.says)} : QStringList())
                << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(f.p.prompts.log.size(), 1);
            EXPECT_TRUE(f.p.prompts.log[0].startsWith(QStringLiteral("error: FTP 127.0.0.1")));
            EXPECT_TRUE(f.p.prompts.log[0].contains(QString::fromUtf8(c.says))) << f.p.prompts.log[0].toStdString();
            EXPECT_TRUE(f.p.prompts.log[0].endsWith(QStringLiteral("; прежний файл Base.zip на сервере сохранён")))
                << f.p.prompts.log[0].toStdString();
        }
        if (!c.newName.isEmpty()) {
            EXPECT_EQ(zipFiles(folder + c.newName), expectedReserve(f.data));
        }
    }
}

// A server that answers every question about a name slowly, and always that the name is taken:
// the search for a free name ends after a few questions within its own bound, however patient
// each request may be, and the older copy stays.
TEST(FtpReserve, SearchForAFreeNameEndsWithinItsBound)
{
    ReserveFixture f;
    ASSERT_TRUE(f.server.running());
    writeBytes(f.server.path(QStringLiteral("reserve/Base.zip")), "older reserve");
    ASSERT_TRUE(f.server.script("slow-size 1"));
    FtpReserve reserve(f.p.session);
    FtpClient::Limits limits;
    limits.nameSearchSeconds = 2;
    reserve.client().setLimits(limits);

    EXPECT_EQ(reserve.send(FtpReserve::Mode::Replace, f.fields, f.hooks), FtpReserve::Outcome::Failed);

    ASSERT_EQ(f.p.prompts.log.size(), 1);
    const QString said = f.p.prompts.log[0];
    EXPECT_TRUE(said.contains(QStringLiteral("сервер не сказал за отведённые 2 с, какое имя для файла свободно"))
                || said.contains(QStringLiteral("в папке заняты имена Base.zip.15.03.2024-10.20.30.part и ещё 4 таких же")))
        << said.toStdString();
    EXPECT_LE(f.server.sizeQuestions(), 5);
    EXPECT_EQ(QDir(f.server.path(QStringLiteral("reserve"))).entryList(QDir::Files), QStringList{"Base.zip"});
    EXPECT_EQ(readBytes(f.server.path(QStringLiteral("reserve/Base.zip"))), QByteArray("older reserve"));
}

// A listing too long to read after the upload has put the copy in place: the user learns that
// the copy is stored, and why it could not be seen in the listing; the send ends as sent.
TEST(FtpReserve, UnreadableListingAfterTheUploadStillSaysTheCopyIsStored)
{
    ReserveFixture f;
    ASSERT_TRUE(f.server.running());
    for (int i = 0; i < 40; ++i)
        writeBytes(f.server.path(QStringLiteral("reserve/L_0%1.03.2024-10.20.30_Base.zip").arg(i)), "x");
    FtpReserve reserve(f.p.session);
    FtpClient::Limits limits;
    limits.listingBytes = 200;
    reserve.client().setLimits(limits);

    EXPECT_EQ(reserve.send(FtpReserve::Mode::Replace, f.fields, f.hooks), FtpReserve::Outcome::Done);

    EXPECT_EQ(zipFiles(f.server.path(QStringLiteral("reserve/Base.zip"))), expectedReserve(f.data));
    EXPECT_EQ(f.p.prompts.log,
              QStringList{QStringLiteral("message: Копия базы сохранена на FTP под именем Base.zip.\rПроверить её по списку "
                                         "файлов папки не удалось:\rFTP 127.0.0.1:%1: список файлов: больше 200 байт, "
                                         "чтение прервано")
                              .arg(f.server.port())});
    EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("Base.zip"))));
}

// The settings file: five plain lines, the password as it is typed, readable by its owner alone
// whether it is new or existed with wider permissions (narrowed as soon as it is read, not only at
// the next save; a link in its place is not followed); a masked password line of an earlier
// version and a name in another letter case still read, and a rewrite keeps that name.
TEST(FtpSettingsFile, PlainLinesInAFileOnlyItsOwnerReads)
{
    const FtpSettings s{QStringLiteral("ftp.example.org"), QStringLiteral("2121"), QStringLiteral("metrolog"),
                        QStringLiteral("Пароль 42!"), QStringLiteral("Резерв")};
    const QByteArray plain = crlfLines({"ftp.example.org", "2121", "metrolog", "Пароль 42!", "Резерв"});
    const struct
    {
        const char *what;
        const char *existing; // file name of an earlier file, nullptr for none
        QByteArray before;
        QFile::Permissions permissions;
    } cases[] = {
        {"new file", nullptr, {}, {}},
        {"file that anyone could read", "SetFTP.txt", plain, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
        {"masked password of an earlier version", "SetFTP.txt",
         crlfLines({"ftp.example.org", "2121", "metrolog", "{m1}lPKPm8h3AwkH/4KtEvPQ3w==", "Резерв"}),
         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
        {"name in another letter case", "setftp.TXT", plain, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempProgram p;
        const QString file = p.path(QString::fromLatin1(c.existing ? c.existing : "SetFTP.txt"));
        if (c.existing) {
            writeBytes(file, c.before);
            ASSERT_TRUE(QFile::setPermissions(file, c.permissions));
            const FtpSettings read = ftpSettings(p.dir());
            EXPECT_EQ(read.password, s.password);
            EXPECT_EQ(read.folder, s.folder);
            EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner)
                << "narrowed when read";
        }
        ASSERT_EQ(FtpSettingsFile::write(p.dir(), s), std::nullopt);
        EXPECT_EQ(readBytes(file), plain);
        EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(QDir(p.dir()).entryList({QStringLiteral("*.txt"), QStringLiteral("*.TXT")}, QDir::Files),
                  QStringList{QFileInfo(file).fileName()});
    }

    {
        // The settings name a file elsewhere through a link: read, but that file's mode is not the program's to change.
        TempProgram p;
        const QString elsewhere = p.path(QStringLiteral("shared/notes.txt"));
        writeBytes(elsewhere, plain);
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        ASSERT_TRUE(QFile::setPermissions(elsewhere, open));
        ASSERT_TRUE(QFile::link(elsewhere, p.path(QStringLiteral("SetFTP.txt"))));
        FtpSettings unused;
        (void)FtpSettingsFile::read(p.dir(), unused);
        EXPECT_EQ(QFile::permissions(elsewhere) & ~(QFile::ReadUser | QFile::WriteUser), open);
    }

    // A password Windows-1251 cannot hold would come back changed: refused, the file left as it was.
    TempProgram p;
    writeBytes(p.path(QStringLiteral("SetFTP.txt")), plain);
    FtpSettings foreign = s;
    foreign.password = QStringLiteral("Passwört");
    const Error e = FtpSettingsFile::write(p.dir(), foreign);
    ASSERT_NE(e, std::nullopt);
    EXPECT_TRUE(e->contains(QStringLiteral("Windows-1251"))) << e->toStdString();
    EXPECT_FALSE(e->contains(foreign.password));
    EXPECT_EQ(readBytes(p.path(QStringLiteral("SetFTP.txt"))), plain);
}
