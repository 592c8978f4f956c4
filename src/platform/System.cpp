/*
 * Real implementations of the machine views declared in System.h, each a thin call into Qt or
 * POSIX. Only run is asynchronous: it returns at once and answers from the event loop after the
 * program ends.
 */
#include "System.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QPrinterInfo>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

QString SystemIdentity::computerName() const
{
    return QSysInfo::machineHostName();
}

QString SystemIdentity::userName() const
{
    // The password database entry of the effective user comes first; the USER variable is used
    // only when that entry has no name.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString SystemNetwork::localAddress() const
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    // Interfaces are taken in Qt's order: the first one that is up, running and not loopback and
    // has an IPv4 address wins, so IPv6-only links are passed over.
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                return ip.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

bool SystemLauncher::start(const QString &program, const QStringList &arguments)
{
    // Returns false only when the program could not be started; its exit is never seen.
    return QProcess::startDetached(program, arguments);
}

void SystemLauncher::run(const QString &program, const QStringList &arguments, Answered answered)
{
    // No parent and no pipes: a viewer that the opener waits for outlives this program, and a
    // QProcess that is destroyed, or a pipe that closes, would end it.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Only FailedToStart is answered here: a crash also emits finished, which answers it, so each
    // run calls answered once.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answered](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        answered(Answer{false, -1});
        // Nothing else owns the process; deleteLater frees it once control is back in the event
        // loop.
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, answered](int exitCode, QProcess::ExitStatus status) {
                         // A crash exit reports -1, whatever exit code Qt holds.
                         answered(Answer{true, status == QProcess::NormalExit ? exitCode : -1});
                         process->deleteLater();
                     });
    process->start();
}

QStringList SystemDrives::roots() const
{
    QStringList out;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
        // Mounts that are invalid or not ready, such as a drive without media, are left out.
        if (s.isValid() && s.isReady())
            out.append(s.rootPath());
    }
    return out;
}

QString SystemDrives::home() const
{
    return QDir::homePath();
}

bool SystemDrives::writable(const QString &folder) const
{
    // The permission bits alone would not tell a read-only mount or an access list.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

bool SystemPrinters::anySetUp() const
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}
