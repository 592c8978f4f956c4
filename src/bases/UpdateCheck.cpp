#include "UpdateCheck.h"

#include "FileNameCheck.h"
#include "Prompts.h"
#include "SaveFile.h"
#include "Session.h"
#include "Signature.h"
#include "System.h"
#include "TextLines.h"
#include "ZipArchiver.h"

#include <QDir>
#include <QScopedValueRollback>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kServerFolder = QStringLiteral("dravelin");
const QString kVersionFile = QStringLiteral("version.txt");
// A version number is a line of a few characters; anything much longer is not one and is
// neither read into memory nor written to disk.
constexpr qint64 kVersionFileMax = 256;
const QString kInstaller = QStringLiteral("Dravel_Setup.exe");

// The publisher's Ed25519 public key; packages signed with its private half are the only ones
// installed. tools/sign_update.sh prints it for a new key pair.
const char kPublisherKey[] = "c9c99f9489aec2073f2e8b1b2bc6644178998bcd50e5308e721797cc9304ecfa";

} // namespace

UpdateServer UpdateServer::read(const QString &progDir)
{
    UpdateServer server;
    const QString path = progDir + fileName();
    if (!QFileInfo::exists(path))
        return server;
    // It holds the update server's password: readable by its owner alone, as "SetFTP.txt".
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if ((QFile::permissions(path) & ~(owner | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        QFile::setPermissions(path, owner);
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

UpdateCheck::UpdateCheck(Session &session, UpdateServer server, QString downloadFolder)
    : m_session(session)
    , m_server(std::move(server))
{
    setDownloadFolder(downloadFolder);
    // The publisher's server may be slow, but a dead one must not hold the window for ever.
    m_client.setLimits({30, 120, 120});
}

void UpdateCheck::setDownloadFolder(const QString &folder)
{
    m_downloads = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString UpdateCheck::defaultDownloadFolder(const QString &progDir)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = progDir + QStringLiteral("Downloads");
    return folder + QLatin1Char('/');
}

UpdateCheck::Outcome UpdateCheck::run(Trigger trigger)
{
    // One check at a time: an activation while a check waits for the server starts none.
    if (m_running)
        return Outcome::Stay;
    if (!m_session.online())
        return Outcome::Stay;
    if (!m_server.configured) {
        if (trigger == Trigger::Menu) {
            m_session.prompts().showMessage(QStringLiteral("Поиск обновлений выключен: рядом с программой нет файла %1 "
                                                           "с адресом сервера обновлений")
                                                .arg(UpdateServer::fileName()));
        }
        return Outcome::Stay;
    }
    // The running flag stays up for the length of the call, whichever way it ends.
    const QScopedValueRollback<bool> busy(m_running, true);
    const Outcome outcome = check(trigger);
    m_client.disconnect();
    return outcome;
}

UpdateCheck::Outcome UpdateCheck::check(Trigger trigger)
{
    Prompts &prompts = m_session.prompts();
    auto wrong = [&prompts](const QString &cause) {
        prompts.showMessage(QStringLiteral("Что-то пошло не так\r") + cause);
        return Outcome::Stay;
    };

    if (Error e = m_client.connect(m_server.account)) {
        prompts.showError(*e);
        return Outcome::Stay;
    }
    if (Error e = m_client.changeFolder(kServerFolder))
        return wrong(*e);
    bool listed = false;
    if (Error e = m_client.fileExists(kVersionFile, &listed))
        return wrong(*e);
    if (!listed) {
        m_client.disconnect();
        prompts.showMessage(QStringLiteral("Файл с номером версии обновления не найден "));
        return Outcome::Stay;
    }
    QByteArray bytes;
    if (Error e = m_client.download(kVersionFile, &bytes, kVersionFileMax))
        return wrong(*e);
    if (!QDir().mkpath(m_downloads))
        return wrong(QStringLiteral("Не удалось создать папку ") + QDir::toNativeSeparators(m_downloads));
    const QString versionFile = m_downloads + kVersionFile;
    if (Error e = SaveFile::write(versionFile, bytes))
        return wrong(*e);
    const QString version = TextLines::readLine(versionFile, 0);

    if (version == m_session.ProgVersion) {
        if (trigger == Trigger::Menu)
            prompts.showMessage(QStringLiteral("У Вас последняя версия"));
        return Outcome::Stay;
    }
    const QString folder = QDir::toNativeSeparators(m_downloads);
    if (trigger == Trigger::Activation) {
        if (prompts.ask(QStringLiteral("Есть новая версия"), QStringLiteral("Обновить приложение сейчас?"),
                        Prompts::Yes | Prompts::No, Prompts::Icon::Question)
            != Prompts::Yes)
            return Outcome::Stay;
        prompts.showMessage(QStringLiteral("Файл обновления будет загружен в директорию\r") + folder
                            + QStringLiteral("\rЭто займет несколько секунд."));
    } else {
        prompts.showMessage(QStringLiteral("Обновление найдено и будет загружено в директорию\r") + folder
                            + QStringLiteral("\rЭто займет несколько секунд."));
    }
    return install(version);
}

UpdateCheck::Outcome UpdateCheck::install(const QString &version)
{
    Prompts &prompts = m_session.prompts();
    auto wrong = [&prompts](const QString &cause) {
        prompts.showMessage(QStringLiteral("Что-то пошло не так\r") + cause);
        return Outcome::Stay;
    };
    // The version becomes a file and a folder name in the download folder.
    if (!version.isEmpty()) {
        if (Error e = FileNameCheck::checkForm(version))
            return wrong(QStringLiteral("Номер версии на сервере обновлений не годится для имени файла: ") + version);
    }
    const QString package = QStringLiteral("dravelin_") + version + QStringLiteral(".zip");
    QByteArray bytes;
    if (Error e = m_client.download(package, &bytes))
        return wrong(*e);
    // Nothing downloaded is unpacked or started unless the publisher's key signed it.
    const QString signatureName = package + QStringLiteral(".sig");
    bool signedPackage = false;
    if (Error e = m_client.fileExists(signatureName, &signedPackage))
        return wrong(*e);
    if (!signedPackage) {
        prompts.showMessage(QStringLiteral("Обновление не установлено: на сервере обновлений нет подписи пакета %1 "
                                           "(файла %2)")
                                .arg(package, signatureName));
        return Outcome::Stay;
    }
    QByteArray signature;
    if (Error e = m_client.download(signatureName, &signature))
        return wrong(*e);
    if (!Signature::verify(m_publicKey, bytes, signature)) {
        prompts.showMessage(QStringLiteral("Обновление не установлено: пакет %1 не прошёл проверку подписи "
                                           "(файл %2 на сервере обновлений)")
                                .arg(package, signatureName));
        return Outcome::Stay;
    }
    m_client.disconnect();

    const QString packagePath = m_downloads + package;
    if (Error e = SaveFile::write(packagePath, bytes))
        return wrong(*e);
    prompts.showMessage(QStringLiteral("Обновление загружено.\rНажмите \"OK\", чтобы начать обновление."));

    if (!QFileInfo::exists(packagePath))
        return Outcome::Stay;
    if (Error e = ZipArchiver::unzip(packagePath, m_downloads)) {
        prompts.showError(QStringLiteral("Обновление не установлено: ") + *e);
        return Outcome::Stay;
    }
    const QString installer = m_downloads + QStringLiteral("dravelin_") + version + QLatin1Char('/') + kInstaller;
    if (!QFileInfo(installer).isFile()) {
        prompts.showError(QStringLiteral("Обновление не установлено: в пакете нет программы установки ")
                          + QDir::toNativeSeparators(installer));
        return Outcome::Stay;
    }
    if (!m_session.platform.launcher->start(installer)) {
        prompts.showError(QStringLiteral("Не удалось запустить программу установки ")
                          + QDir::toNativeSeparators(installer));
        return Outcome::Stay;
    }
    return Outcome::Close;
}
