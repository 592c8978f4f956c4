#include "UpdateCheck.h"

#include "Cp1251.h"
#include "FtpLogin.h"
#include "MessageText.h"
#include "PrivateFiles.h"
#include "Prompts.h"
#include "Session.h"
#include "Signature.h"
#include "System.h"
#include "ZipArchiver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>

namespace {

const QString kServerFolder = QStringLiteral("dravelin");
const QString kVersionFile = QStringLiteral("version.txt");
const QString kInstaller = QStringLiteral("Dravel_Setup.exe");

// The publisher's Ed25519 public key; packages signed with its private half are the only ones
// installed. tools/sign_update.sh prints it for a new key pair.
const char kPublisherKey[] = "c9c99f9489aec2073f2e8b1b2bc6644178998bcd50e5308e721797cc9304ecfa";

// The numbers of a dotted version such as "5.5.4.10", or nothing when the text is no such version
// (it becomes part of file names, so nothing else is taken).
std::optional<QList<quint32>> versionNumbers(const QString &text)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}(\\.[0-9]{1,9}){0,7}")));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QList<quint32> numbers;
    for (const QString &part : text.split(QLatin1Char('.')))
        numbers.append(part.toUInt());
    return numbers;
}

// Negative, zero or positive as a is older than, the same as or newer than b, number by number;
// a missing number counts as 0 (5.5.4 is 5.5.4.0).
int compareVersions(const QList<quint32> &a, const QList<quint32> &b)
{
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const quint32 x = i < a.size() ? a[i] : 0;
        const quint32 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Line 1 of the version file, without the byte-order mark an editor may put before it; nothing
// when the first bytes of a longer file hold no line end.
std::optional<QString> firstLine(const QByteArray &bytes, bool whole)
{
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    qsizetype end = 0;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    if (end == text.size() && !whole)
        return std::nullopt;
    return Cp1251::decode(text.first(end)).trimmed();
}

} // namespace

UpdateServer UpdateServer::read(const QString &progDir)
{
    UpdateServer server;
    const QString path = progDir + fileName();
    if (!QFileInfo::exists(path))
        return server;
    // It holds the update server's password: readable by its owner alone, as "SetFTP.txt".
    PrivateFiles::narrowToOwner(path);
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("UpdateServer"));
    server.account.host = ini.value(QStringLiteral("Host")).toString().trimmed();
    server.account.port = ini.value(QStringLiteral("Port"), 21).toInt();
    server.account.user = ini.value(QStringLiteral("User")).toString();
    server.account.password = ini.value(QStringLiteral("Password")).toString();
    server.configured = !server.account.host.isEmpty();
    return server;
}

QByteArray UpdateCheck::publisherKey()
{
    return QByteArray::fromHex(kPublisherKey);
}

QByteArray UpdateCheck::signedMessage(const QString &version, const QByteArray &package)
{
    return "dravelin update\n" + version.toUtf8() + '\n'
           + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + '\n';
}

UpdateCheck::UpdateCheck(Session &session, UpdateServer server, QString workFolder)
    : m_session(session)
    , m_server(std::move(server))
{
    setWorkFolder(workFolder);
    // The publisher's server may be slow, but a dead one must not hold the window for ever.
    m_client.setLimits({30, 120, 120});
}

void UpdateCheck::setWorkFolder(const QString &folder)
{
    m_work = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString UpdateCheck::defaultWorkFolder()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/dravelin/update/");
}

bool UpdateCheck::mayStart(Trigger trigger, Prompts &prompts) const
{
    if (!m_session.online())
        return false;
    if (!m_server.configured) {
        if (trigger == Trigger::Menu) {
            prompts.showMessage(QStringLiteral("Поиск обновлений выключен: рядом с программой нет файла %1 "
                                               "с адресом сервера обновлений")
                                    .arg(UpdateServer::fileName()));
        }
        return false;
    }
    return true;
}

UpdateCheck::Outcome UpdateCheck::run(Trigger trigger, const ProgressStages &stages)
{
    Prompts &prompts = m_session.prompts();
    // One check at a time: an activation while a check waits for the server starts none.
    if (m_running) {
        if (trigger == Trigger::Menu)
            prompts.showMessage(QStringLiteral("Поиск обновлений уже идёт"));
        return Outcome::Stay;
    }
    if (!mayStart(trigger, prompts))
        return Outcome::Stay;
    const Outcome outcome = runStarted(trigger, stages, prompts);
    return outcome == Outcome::Ready ? startInstaller(prompts) : outcome;
}

UpdateCheck::Outcome UpdateCheck::startInstaller(Prompts &prompts)
{
    const QString installer = std::exchange(m_installer, QString());
    if (installer.isEmpty() || m_cancelled)
        return Outcome::Stay;
    if (!m_session.platform.launcher->start(installer)) {
        prompts.showError(QStringLiteral("Не удалось запустить программу установки ") + QDir::toNativeSeparators(installer));
        return Outcome::Stay;
    }
    return Outcome::Close;
}

UpdateCheck::Outcome UpdateCheck::runStarted(Trigger trigger, const ProgressStages &stages, Prompts &prompts)
{
    if (m_running.exchange(true))
        return Outcome::Stay;
    m_stages = stages;
    m_prompts = &prompts;
    const Outcome outcome = m_cancelled ? Outcome::Stay : check(trigger);
    m_client.disconnect();
    m_stages = {};
    m_prompts = nullptr;
    m_running = false;
    return outcome;
}

void UpdateCheck::cancel()
{
    m_cancelled = true;
    m_client.abandon();
}

UpdateCheck::Outcome UpdateCheck::stop(const QString &text, bool error)
{
    if (!m_cancelled) {
        if (error)
            m_prompts->showError(text);
        else
            m_prompts->showMessage(text);
    }
    return Outcome::Stay;
}

UpdateCheck::Outcome UpdateCheck::check(Trigger trigger)
{
    Prompts &prompts = *m_prompts;
    auto wrong = [this](const QString &cause) { return stop(QStringLiteral("Что-то пошло не так\r") + cause); };

    if (Error e = FtpLogin::connect(m_client, m_server.account, m_session.ProgDir, prompts,
                                    QStringLiteral("файлы обновления")))
        return stop(*e, true);
    if (Error e = m_client.changeFolder(kServerFolder))
        return wrong(*e);
    bool listed = false;
    if (Error e = m_client.fileExists(kVersionFile, &listed))
        return wrong(*e);
    if (!listed) {
        m_client.disconnect();
        return stop(QStringLiteral("Файл с номером версии обновления не найден "));
    }
    // Read in memory only: nothing of the user's is overwritten by a file of the server's. Only
    // the first line counts, whatever follows it.
    QByteArray bytes;
    bool whole = false;
    if (Error e = m_client.downloadHead(kVersionFile, VersionFileMax, &bytes, &whole))
        return wrong(*e);
    const std::optional<QString> line = firstLine(bytes, whole);
    if (!line) {
        return wrong(QStringLiteral("Первая строка файла %1 на сервере обновлений длиннее %2 байт")
                         .arg(kVersionFile)
                         .arg(VersionFileMax));
    }
    const QString version = *line;
    const std::optional<QList<quint32>> offered = versionNumbers(version);
    if (!offered)
        return wrong(QStringLiteral("Номер версии на сервере обновлений не распознан: ") + MessageText::quoted(version));
    const std::optional<QList<quint32>> own = versionNumbers(m_session.ProgVersion);
    const int order = own ? compareVersions(*offered, *own) : 0;

    if (m_cancelled)
        return Outcome::Stay;
    if (order == 0) {
        if (trigger == Trigger::Menu)
            prompts.showMessage(QStringLiteral("У Вас последняя версия"));
        return Outcome::Stay;
    }
    if (order < 0) {
        // An older release is never installed over this one, whoever put it on the server.
        if (trigger == Trigger::Menu) {
            prompts.showMessage(QStringLiteral("У Вас последняя версия\rНа сервере обновлений версия %1, "
                                               "она старше установленной (%2) и не устанавливается")
                                    .arg(version, m_session.ProgVersion));
        }
        return Outcome::Stay;
    }
    const QString folder = QDir::toNativeSeparators(m_work);
    if (trigger == Trigger::Activation) {
        if (prompts.ask(QStringLiteral("Есть новая версия"), QStringLiteral("Обновить приложение сейчас?"),
                        Prompts::Yes | Prompts::No, Prompts::Icon::Question)
            != Prompts::Yes
            || m_cancelled)
            return Outcome::Stay;
        prompts.showMessage(QStringLiteral("Файл обновления будет загружен в директорию\r") + folder
                            + QStringLiteral("\rЭто займет несколько секунд."));
    } else {
        prompts.showMessage(QStringLiteral("Обновление найдено и будет загружено в директорию\r") + folder
                            + QStringLiteral("\rЭто займет несколько секунд."));
    }
    if (m_cancelled)
        return Outcome::Stay;
    return install(version);
}

Error UpdateCheck::download(const QString &package, const QString &version, QByteArray *bytes, bool *stopped)
{
    constexpr int Thousandths = 1000;
    const Progress progress = stage(m_stages, QStringLiteral("Загрузка обновления %1…").arg(version), Stop::Allowed);
    m_client.setProgressHandler([&](qint64 done, qint64 total) {
        if (*stopped)
            return;
        // Before the server has told the size the bar runs without a measure.
        const bool goOn = total > 0 ? report(progress, int(std::min(done, total) * Thousandths / total), Thousandths)
                                    : report(progress, Busy, Thousandths);
        if (!goOn) {
            *stopped = true;
            m_client.cancel();
        }
    });
    *stopped = !report(progress, 0, Thousandths);
    const Error e = *stopped ? Error() : m_client.download(package, bytes, m_bounds.package);
    m_client.setProgressHandler({});
    report(progress, Thousandths, Thousandths);
    return e;
}

UpdateCheck::Outcome UpdateCheck::install(const QString &version)
{
    auto wrong = [this](const QString &cause) { return stop(QStringLiteral("Что-то пошло не так\r") + cause); };
    const QString package = QStringLiteral("dravelin_") + version + QStringLiteral(".zip");
    QByteArray bytes;
    bool stopped = false;
    const Error downloaded = download(package, version, &bytes, &stopped);
    // Stopped, the package goes with the memory that held it: nothing of it is kept or unpacked.
    if (stopped)
        return stop(QStringLiteral("Обновление не загружено и не установлено.\r") + stoppedByUser());
    if (downloaded)
        return wrong(*downloaded);
    // Nothing downloaded is unpacked or started unless the publisher's key signed it for this version.
    const QString signatureName = package + QStringLiteral(".sig");
    bool signedPackage = false;
    if (Error e = m_client.fileExists(signatureName, &signedPackage))
        return wrong(*e);
    if (!signedPackage) {
        return stop(QStringLiteral("Обновление не установлено: на сервере обновлений нет подписи пакета %1 "
                                   "(файла %2)")
                        .arg(package, signatureName));
    }
    QByteArray signature;
    if (Error e = m_client.download(signatureName, &signature, Signature::SignatureSize))
        return wrong(*e);
    if (!Signature::verify(m_publicKey, signedMessage(version, bytes), signature)) {
        return stop(QStringLiteral("Обновление не установлено: пакет %1 не прошёл проверку подписи "
                                   "(файл %2 на сервере обновлений)")
                        .arg(package, signatureName));
    }
    m_client.disconnect();
    if (m_cancelled)
        return Outcome::Stay;

    // The checked bytes themselves are unpacked, into a folder nobody else can write: no file
    // between the check and the start that another program could swap.
    if (Error e = PrivateFiles::freshFolder(m_work))
        return stop(QStringLiteral("Обновление не установлено: ") + *e, true);
    const Progress progress = stage(m_stages, QStringLiteral("Распаковка обновления %1…").arg(version));
    const QString folder = m_work;
    const qint64 bound = m_bounds.unpacked;
    const Error unpacked = whileReporting(progress, 1, [&bytes, &package, &folder, bound] {
        return ZipArchiver::unzip(bytes, package, folder, bound);
    });
    report(progress, 1, 1);
    const QString installer = m_work + QStringLiteral("dravelin_") + version + QLatin1Char('/') + kInstaller;
    struct stat st;
    Error refused;
    if (unpacked)
        refused = QStringLiteral("Обновление не установлено: ") + *unpacked;
    else if (::lstat(QFile::encodeName(installer).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        refused = QStringLiteral("Обновление не установлено: в пакете нет программы установки ")
                  + QDir::toNativeSeparators(installer);
    if (refused || m_cancelled) {
        QDir(m_work).removeRecursively();
        return refused ? stop(*refused, true) : Outcome::Stay;
    }
    m_prompts->showMessage(QStringLiteral("Обновление загружено.\rНажмите \"OK\", чтобы начать обновление."));
    // The window may have been closed from elsewhere while the box stood: then nothing starts.
    if (m_cancelled) {
        QDir(m_work).removeRecursively();
        return Outcome::Stay;
    }
    // Started on the window's thread, which knows of a close or a restart that came meanwhile.
    m_installer = installer;
    return Outcome::Ready;
}
