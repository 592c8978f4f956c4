#pragma once

#include "FtpClient.h"

#include <QString>

struct Session;

// Where the publisher's update server is: a deployment setting in "Update.ini" beside the
// program, never built into the program:
//   [UpdateServer]
//   Host=ftp.example.org
//   Port=21
//   User=...
//   Password=...
// Without the file, or without a host in it, the check is off. Reading it takes away the read
// and write permissions of anyone but its owner.
struct UpdateServer
{
    FtpAccount account;
    bool configured = false;

    static QString fileName() { return QStringLiteral("Update.ini"); }
    static UpdateServer read(const QString &progDir);
};

// The check for a version of the program other than this one: "dravelin/version.txt" on the
// update server names the newest release; a differing one is downloaded as
// "dravelin_<version>.zip" with its Ed25519 signature "dravelin_<version>.zip.sig" (64 raw
// bytes, made by tools/sign_update.sh), and only a package the publisher's key signed is
// unpacked into the download folder and its installer "dravelin_<version>/Dravel_Setup.exe"
// started. Whoever can write to the server or sits on the way cannot ship a package.
class UpdateCheck
{
public:
    enum class Trigger { Activation, Menu };
    enum class Outcome { Stay, Close }; // Close: the installer runs, the program makes way for it

    UpdateCheck(Session &session, UpdateServer server, QString downloadFolder);

    // The system's download folder, or "Downloads" beside the program when it has none; ends with "/".
    static QString defaultDownloadFolder(const QString &progDir);
    QString downloadFolder() const { return m_downloads; }
    void setDownloadFolder(const QString &folder);
    void setServer(const UpdateServer &server) { m_server = server; }
    FtpClient &client() { return m_client; }
    // The publisher's public key built into the program (32 raw bytes).
    static QByteArray publisherKey();
    // The key packages are checked against; tests sign with a key of their own.
    void setPublicKey(const QByteArray &key) { m_publicKey = key; }
    bool running() const { return m_running; }

    Outcome run(Trigger trigger);

private:
    Outcome check(Trigger trigger);
    // Steps after the question: download, verify, unpack, start.
    Outcome install(const QString &version);

    Session &m_session;
    UpdateServer m_server;
    QString m_downloads;
    QByteArray m_publicKey = publisherKey();
    FtpClient m_client;
    bool m_running = false;
};
