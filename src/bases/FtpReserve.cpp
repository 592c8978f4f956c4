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
#include <QScopedValueRollback>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

FtpReserve::FtpReserve(Session &session)
    : m_session(session)
{
}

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
    if (QFileInfo(reserveFolder()).isDir())
        FileOps::DeleteFolder(reserveFolder());
    SaveFile::remove(zipFile());
}

FtpReserve::Outcome FtpReserve::send(Mode mode, const FtpSettings &fields, const Hooks &hooks)
{
    if (m_running)
        return Outcome::Failed;
    // The running flag stays up for the length of the call, whichever way it ends.
    const QScopedValueRollback<bool> busy(m_running, true);
    Session &s = m_session;
    Prompts &prompts = s.prompts();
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
        prompts.showError(QStringLiteral("Не удалось скопировать базу %1 в папку %2\r%3")
                              .arg(QDir::toNativeSeparators(s.DBFDir), QDir::toNativeSeparators(reserveFolder()), *copied));
        return Outcome::Failed;
    }
    log(QStringLiteral("База временно скопирована на ПК"));
    if (!details.leftOut.isEmpty()) {
        log(FolderCopy::leftOutText(details.leftOut));
        prompts.showMessage(FolderCopy::leftOutText(details.leftOut));
    }

    if (!fields.complete()) {
        prompts.showMessage(QStringLiteral("Не заполнены поля ввода данных FTP"));
        return Outcome::EmptyFields;
    }
    if (Error e = FtpSettingsFile::write(s.ProgDir, fields))
        prompts.showError(*e);
    if (hooks.running)
        hooks.running();

    SaveFile::remove(zipFile());
    log(QStringLiteral("Текущая база пакуется в zip файл"));
    const Error packed = ZipArchiver::zipFolder(reserveFolder(), zipFile(), QStringLiteral("Reserv/"),
                                                stage(hooks.stages, QStringLiteral("Упаковка базы в zip файл…")));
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
    const int port = fields.port.trimmed().toInt(&portOk);
    if (!portOk || port < 1 || port > 65535) {
        prompts.showError(QStringLiteral("\"%1\" не является номером порта FTP").arg(fields.port));
        return Outcome::Failed;
    }
    if (m_client.connected())
        m_client.disconnect();
    if (Error e = FtpLogin::connect(m_client, {fields.host, port, fields.user, fields.password}, s.ProgDir, prompts,
                                    QStringLiteral("копию базы"))) {
        prompts.showError(*e);
        return Outcome::Failed;
    }
    log(QStringLiteral("Соединились с  ") + fields.host);

    // The folder is made on the first send and reused afterwards.
    const QString folder = fields.folder.trimmed().remove(QRegularExpression(QStringLiteral("^/+|/+$")));
    if (!m_client.makeFolder(folder))
        log(QStringLiteral("Директория ") + fields.folder + QStringLiteral(" создана успешно"));
    if (Error e = m_client.changeFolder(folder)) {
        prompts.showError(*e);
        m_client.disconnect();
        return Outcome::Failed;
    }

    const QString saved = QStringLiteral("Резерв") + s.LocKind + QStringLiteral("базы успешно сохранён.");
    auto datedName = [&s] {
        const QDateTime now = s.clock().now();
        s.ArchiveStamp = now.toString(QStringLiteral("dd.MM.yyyy-hh.mm.ss_"));
        return DatedZipName(s.LocKind, now);
    };
    switch (mode) {
    case Mode::Replace:
        if (!sendOne(QStringLiteral("Base.zip"), QStringLiteral("Отправляем"), hooks))
            return Outcome::Failed;
        break;
    case Mode::Dated:
        if (!sendOne(datedName(), QStringLiteral("Отправляем"), hooks))
            return Outcome::Failed;
        break;
    case Mode::Both:
        if (!sendOne(QStringLiteral("Base.zip"), QStringLiteral("Отправляем"), hooks))
            return Outcome::Failed;
        log(saved);
        if (QFileInfo::exists(zipFile())) {
            FileOps::DeleteFolder(reserveFolder());
            log(QStringLiteral("Временная копия удалена с компьютера"));
        }
        if (!sendOne(datedName(), QStringLiteral("Отправляем датированный Zip"), hooks))
            return Outcome::Failed;
        break;
    }

    m_client.disconnect();
    SaveFile::remove(zipFile());
    log(saved);
    if (mode == Mode::Both)
        log(QStringLiteral("Все задачи выполнены успешно"));
    return Outcome::Done;
}

bool FtpReserve::sendOne(const QString &remoteName, const QString &sendingLine, const Hooks &hooks)
{
    Prompts &prompts = m_session.prompts();
    auto log = [&hooks](const QString &line) {
        if (hooks.log)
            hooks.log(line);
    };
    log(sendingLine);
    if (Error e = upload(remoteName, hooks)) {
        prompts.showError(*e);
        m_client.disconnect();
        return false;
    }
    log(QStringLiteral("База отправлена"));

    log(QStringLiteral("Проверяем"));
    bool found = false;
    if (Error e = m_client.fileExists(remoteName, &found)) {
        // The upload has already seen the whole file take its name: the copy is stored, only the
        // listing could not show it.
        log(QStringLiteral("Список файлов папки не прочитан"));
        prompts.showMessage(QStringLiteral("Копия базы сохранена на FTP под именем %1.\rПроверить её по списку файлов "
                                           "папки не удалось:\r%2")
                                .arg(remoteName, *e));
        log(QStringLiteral("Имя файла: ") + remoteName);
        return true;
    }
    if (!found) {
        prompts.showMessage(QStringLiteral("Файл не найден на FTP.\rНепредвиденная ошибка"));
        m_client.disconnect();
        return false;
    }
    log(QStringLiteral("Файл успешно скопирован"));
    log(QStringLiteral("Имя файла: ") + remoteName);
    return true;
}

Error FtpReserve::upload(const QString &remoteName, const Hooks &hooks)
{
    constexpr int Thousandths = 1000;
    const Progress progress = stage(hooks.stages, QStringLiteral("Отправка на FTP файла %1…").arg(remoteName));
    // The client's reports come queued: one that arrives after the upload is over is dropped.
    bool uploading = true;
    m_client.setProgressHandler([&](qint64 done, qint64 total) {
        if (uploading && total > 0)
            report(progress, int(std::min(done, total) * Thousandths / total), Thousandths);
    });
    report(progress, 0, Thousandths);
    const Error e = m_client.upload(zipFile(), remoteName);
    uploading = false;
    m_client.setProgressHandler({});
    report(progress, Thousandths, Thousandths);
    return e;
}
