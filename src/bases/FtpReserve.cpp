/*
 * Backs up the base to an FTP server in stages that run strictly in order. The data folder is
 * copied into a scratch folder beside the program, packed into one zip, and the zip is then
 * uploaded once or twice and looked up in the server listing. send drives these stages and stops
 * at the first failure, reporting through fail, which turns a user's stop into a message and stays
 * silent after abandon. ServerStage turns the client's progress callbacks into a stoppable
 * progress stage and calls stop when the user answers one. The scratch folder and the zip are
 * shared by every send, and are removed by finish or by a send that succeeds.
 */
#include "FtpReserve.h"

#include "FileOps.h"
#include "FolderCopy.h"
#include "FtpLogin.h"
#include "Prompts.h"
#include "SaveFile.h"
#include "Session.h"
#include "System.h"
#include "ZipArchiver.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

FtpReserve::FtpReserve(Session &session)
    : m_session(session)
{
}

// The prefix comes from the storage kind. Any other kind gives no prefix, so the name starts with
// the stamp itself. The stamp uses the same pattern that send stores in ArchiveStamp.
QString FtpReserve::DatedZipName(const QString &kind, const QDateTime &moment)
{
    QString prefix;
    if (kind == QStringLiteral("Локальная"))
        prefix = QStringLiteral("L_");
    else if (kind == QStringLiteral("Гугл диск"))
        prefix = QStringLiteral("G_");
    else if (kind == QStringLiteral("Диск-О"))
        prefix = QStringLiteral("M_");
    return prefix + moment.toString(QStringLiteral("dd.MM.yyyy-hh.mm.ss_")) + QStringLiteral("Base.zip");
}

QString FtpReserve::reserveFolder() const
{
    return m_session.ProgDir + QStringLiteral("Reserv");
}

QString FtpReserve::zipFile() const
{
    return m_session.ProgDir + QStringLiteral("Base.zip");
}

void FtpReserve::finish()
{
    // Both items can be left by a send that ended early: a failed copy leaves the folder, a failed
    // pack leaves the folder, and a failed upload or a bad port leaves the zip.
    if (QFileInfo(reserveFolder()).isDir())
        FileOps::DeleteFolder(reserveFolder());
    SaveFile::remove(zipFile());
}

// The waits of a send for its server, shown as stages the user may stop: the client's reports go
// to the stage now open, counted in thousandths while an upload's file goes, busy otherwise. A stop
// answered to one of them stops the send.
class FtpReserve::ServerStage
{
public:
    // The client's handler captures this, so copying is deleted and the destructor detaches the
    // handler before the object goes.
    ServerStage(FtpReserve &reserve, const ProgressStages &stages)
        : m_reserve(reserve)
        , m_stages(stages)
    {
        reserve.m_client.setProgressHandler([this](qint64 done, qint64 total) { heard(done, total); });
    }
    ~ServerStage()
    {
        end();
        m_reserve.m_client.setProgressHandler({});
    }
    ServerStage(const ServerStage &) = delete;
    ServerStage &operator=(const ServerStage &) = delete;

    void begin(const QString &caption, bool counted)
    {
        // A stage still open is closed as complete before the next one starts.
        end();
        m_progress = stage(m_stages, caption, Stop::Allowed);
        m_counted = counted;
        m_shown = 0;
        m_open = true;
        // Showing zero at once gives the user a chance to stop before the client has reported
        // anything.
        tell(0);
    }
    void end()
    {
        // exchange returns the old flag and clears it, so a stage is reported full at most once,
        // even when end runs on a failure path and again in the destructor.
        if (std::exchange(m_open, false))
            report(m_progress, total(), total());
    }

private:
    static constexpr int Thousandths = 1000;
    // A counted stage runs from 0 to 1000; an uncounted one runs from 0 to 1 and shows Busy while
    // it waits.
    int total() const { return m_counted ? Thousandths : 1; }
    // m_shown only grows and tops out at 999. For example, 500 of 1000 bytes gives 499 and the
    // whole file gives 999, so the full 1000 comes only from end. A total of zero or less leaves
    // the old value, and reports that arrive while no stage is open are dropped.
    void heard(qint64 done, qint64 total)
    {
        if (!m_open)
            return;
        // The bar stops short of its end until the file stands under its name.
        if (m_counted && total > 0)
            m_shown = std::max(m_shown, int(std::min(done, total) * (Thousandths - 1) / total));
        tell(m_counted ? m_shown : Busy);
    }
    void tell(int done)
    {
        // report answers false when the user asks to stop; stop then cancels the client, so the
        // wait in progress returns with an error.
        if (!report(m_progress, done, total()))
            m_reserve.stop();
    }

    FtpReserve &m_reserve;
    const ProgressStages &m_stages;
    Progress m_progress;
    bool m_counted = false;
    bool m_open = false;
    int m_shown = 0;
};

void FtpReserve::stop()
{
    // The flag is set before the cancel, so when the cancelled call returns its error, fail
    // already sees the stop and shows a message rather than an error.
    m_stopped = true;
    m_client.cancel();
}

void FtpReserve::abandon()
{
    // The flag is set before the client is told, so the failure the client then returns is
    // silenced by fail.
    m_abandoned = true;
    m_client.abandon();
}

void FtpReserve::fail(const QString &text)
{
    if (m_abandoned)
        return;
    if (m_stopped)
        m_prompts->showMessage(text + QLatin1Char('\r') + stoppedByUser());
    else
        m_prompts->showError(text);
}

FtpReserve::Outcome FtpReserve::send(Mode mode, const FtpSettings &fields, const Hooks &hooks)
{
    // exchange returns the previous value, so a second send started while one runs gets Failed at
    // once, with nothing shown and nothing touched.
    if (m_running.exchange(true))
        return Outcome::Failed;
    // The running flag stays up for the length of the call, whichever way it ends.
    struct Running
    {
        std::atomic_bool &flag;
        ~Running() { flag = false; }
    } running{m_running};
    Session &s = m_session;
    // The prompts are kept in a member so that sendOne and fail use the same ones as this send.
    m_prompts = hooks.prompts ? hooks.prompts : &s.prompts();
    Prompts &prompts = *m_prompts;
    // A stop from an earlier send is forgotten here; an abandon is not.
    m_stopped = false;
    if (m_abandoned)
        return Outcome::Failed;
    auto log = [&hooks](const QString &line) {
        if (hooks.log)
            hooks.log(line);
    };
    m_client.setStatusHandler(log);
    m_client.setClock(&s.clock());

    // The journal is written record by record, so the copy takes it whole. A copy left by an
    // earlier send goes first: files deleted from the base since then must not come back.
    if (QFileInfo(reserveFolder()).isDir())
        FileOps::DeleteFolder(reserveFolder());
    FolderCopy::Details details;
    const Error copied = FolderCopy::copyTree(s.DBFDir, reserveFolder(),
                                              stage(hooks.stages, QStringLiteral("Копирование базы во временную папку…")),
                                              &details);
    if (copied) {
        // A half copy packed and sent would pass for a good reserve.
        fail(QStringLiteral("Не удалось скопировать базу %1 в папку %2\r%3")
                 .arg(QDir::toNativeSeparators(s.DBFDir), QDir::toNativeSeparators(reserveFolder()), *copied));
        return Outcome::Failed;
    }
    // From a restart on, the program folder is the next run's: nothing more is written there.
    if (m_abandoned)
        return Outcome::Failed;
    log(QStringLiteral("База временно скопирована на ПК"));
    // Files the copy skipped are named in both the log and a message, and the send goes on with
    // the rest.
    if (!details.leftOut.isEmpty()) {
        log(FolderCopy::leftOutText(details.leftOut));
        prompts.showMessage(FolderCopy::leftOutText(details.leftOut));
    }

    // The fields are checked only after the copy, so an EmptyFields outcome leaves the copy in
    // place for finish.
    if (!fields.complete()) {
        prompts.showMessage(QStringLiteral("Не заполнены поля ввода данных FTP"));
        return Outcome::EmptyFields;
    }
    // A settings file that cannot be saved is reported, but the send goes on.
    if (Error e = FtpSettingsFile::write(s.ProgDir, fields))
        prompts.showError(*e);
    if (hooks.running)
        hooks.running();

    // Any old zip is removed first, so the existence check after packing cannot be satisfied by a
    // leftover archive.
    SaveFile::remove(zipFile());
    log(QStringLiteral("Текущая база пакуется в zip файл"));
    const Error packed = ZipArchiver::zipFolder(reserveFolder(), zipFile(), QStringLiteral("Reserv/"),
                                                stage(hooks.stages, QStringLiteral("Упаковка базы в zip файл…")));
    if (m_abandoned)
        return Outcome::Failed;
    // A reported error and a quiet absence of the file both count as a failed pack. The copy is
    // kept, so the same send can pack again.
    if (packed || !QFileInfo::exists(zipFile())) {
        log(QStringLiteral("БАЗА НЕ УПАКОВАНА!"));
        if (packed)
            log(*packed);
        return Outcome::PackFailed;
    }
    log(QStringLiteral("База упакована"));
    FileOps::DeleteFolder(reserveFolder());
    log(QStringLiteral("Временная копия удалена с компьютера"));

    // The connection, with the panel's settings.
    bool portOk = false;
    // The port is read after trimming: " 21 " gives 21, while "0", "65536" and "21a" are refused.
    // This check comes after packing, so a bad port leaves the zip for finish.
    const int port = fields.port.trimmed().toInt(&portOk);
    if (!portOk || port < 1 || port > 65535) {
        fail(QStringLiteral("\"%1\" не является номером порта FTP").arg(fields.port));
        return Outcome::Failed;
    }
    // One stage object serves the connection and every upload. Its destructor closes the last
    // stage and detaches it from the client on every return below.
    ServerStage server(*this, hooks.stages);
    server.begin(QStringLiteral("Соединение с сервером FTP…"), false);
    // A connection left open by an earlier send is dropped, so the login starts fresh with these
    // fields.
    if (m_client.connected())
        m_client.disconnect();
    if (Error e = FtpLogin::connect(m_client, {fields.host, port, fields.user, fields.password}, s.ProgDir, prompts,
                                    QStringLiteral("копию базы"))) {
        server.end();
        fail(*e);
        return Outcome::Failed;
    }
    log(QStringLiteral("Соединились с  ") + fields.host);

    // The folder is made on the first send and reused afterwards.
    const QString folder = fields.folder.trimmed().remove(QRegularExpression(QStringLiteral("^/+|/+$")));
    // An empty Error means the folder was made. A failure, such as a folder that already exists,
    // is only left unlogged, because changeFolder right after decides.
    if (!m_client.makeFolder(folder))
        log(QStringLiteral("Директория ") + fields.folder + QStringLiteral(" создана успешно"));
    if (Error e = m_client.changeFolder(folder)) {
        m_client.disconnect();
        server.end();
        fail(*e);
        return Outcome::Failed;
    }
    server.end();

    const QString saved = QStringLiteral("Резерв") + s.LocKind + QStringLiteral("базы успешно сохранён.");
    // The name is built only when a dated upload needs it. Each call reads the clock afresh and
    // stores the same stamp in ArchiveStamp.
    auto datedName = [&s] {
        const QDateTime now = s.clock().now();
        s.ArchiveStamp = now.toString(QStringLiteral("dd.MM.yyyy-hh.mm.ss_"));
        return DatedZipName(s.LocKind, now);
    };
    switch (mode) {
    case Mode::Replace:
        // In Both the fixed name goes first, and a failure there returns before any dated copy is
        // sent.
        if (!sendOne(QStringLiteral("Base.zip"), QStringLiteral("Отправляем"), hooks, server))
            return Outcome::Failed;
        break;
    case Mode::Dated:
        if (!sendOne(datedName(), QStringLiteral("Отправляем"), hooks, server))
            return Outcome::Failed;
        break;
    case Mode::Both:
        if (!sendOne(QStringLiteral("Base.zip"), QStringLiteral("Отправляем"), hooks, server))
            return Outcome::Failed;
        log(saved);
        if (QFileInfo::exists(zipFile())) {
            FileOps::DeleteFolder(reserveFolder());
            log(QStringLiteral("Временная копия удалена с компьютера"));
        }
        if (!sendOne(datedName(), QStringLiteral("Отправляем датированный Zip"), hooks, server))
            return Outcome::Failed;
        break;
    }

    // Only a send that reaches this point removes the zip; every earlier return leaves it for
    // finish.
    m_client.disconnect();
    SaveFile::remove(zipFile());
    log(saved);
    if (mode == Mode::Both)
        log(QStringLiteral("Все задачи выполнены успешно"));
    return Outcome::Done;
}

// Uploads the zip under remoteName inside the open stage, then looks the name up in the server
// listing. A failed upload disconnects and goes through fail. A listing that cannot be read still
// counts as a success, with a message. A name missing from a listing that was read is a failure.
bool FtpReserve::sendOne(const QString &remoteName, const QString &sendingLine, const Hooks &hooks, ServerStage &stage)
{
    Prompts &prompts = *m_prompts;
    auto log = [&hooks](const QString &line) {
        if (hooks.log)
            hooks.log(line);
    };
    log(sendingLine);
    stage.begin(QStringLiteral("Отправка на FTP файла %1…").arg(remoteName), true);
    QString leftBehind;
    // The client fills leftBehind with a note about a file it could not take away; the note is
    // shown even when the upload itself succeeded.
    if (Error e = m_client.upload(zipFile(), remoteName, &leftBehind)) {
        m_client.disconnect();
        stage.end();
        fail(*e);
        return false;
    }
    log(QStringLiteral("База отправлена"));

    log(QStringLiteral("Проверяем"));
    bool found = false;
    const Error unlisted = m_client.fileExists(remoteName, &found);
    // The stage closes only after the listing, so the user can stop the check too.
    stage.end();
    if (!leftBehind.isEmpty()) {
        // The copy is in place, but the server keeps a file the send meant to take away.
        log(leftBehind);
        prompts.showMessage(QStringLiteral("Копия базы сохранена на FTP под именем %1, но %2.").arg(remoteName, leftBehind));
    }
    if (unlisted) {
        // The upload has already seen the whole file take its name: the copy is stored, only the
        // listing could not show it.
        log(QStringLiteral("Список файлов папки не прочитан"));
        prompts.showMessage(QStringLiteral("Копия базы сохранена на FTP под именем %1.\rПроверить её по списку файлов "
                                           "папки не удалось:\r%2")
                                .arg(remoteName, *unlisted));
        log(QStringLiteral("Имя файла: ") + remoteName);
        return true;
    }
    // This failure is shown as a plain message rather than through fail, so it appears the same
    // whether or not the user stopped.
    if (!found) {
        prompts.showMessage(QStringLiteral("Файл не найден на FTP.\rНепредвиденная ошибка"));
        m_client.disconnect();
        return false;
    }
    log(QStringLiteral("Файл успешно скопирован"));
    log(QStringLiteral("Имя файла: ") + remoteName);
    return true;
}
