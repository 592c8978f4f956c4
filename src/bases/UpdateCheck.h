#pragma once

#include "FtpClient.h"
#include "Progress.h"

#include <QString>

#include <atomic>

class Prompts;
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

// The check for a newer version of the program: "dravelin/version.txt" on the update server
// names the newest release (line 1, a dotted number such as 5.5.4.4); only a version above the
// running one is offered. Its package "dravelin_<version>.zip" comes with the Ed25519 signature
// "dravelin_<version>.zip.sig" (64 raw bytes, made by tools/sign_update.sh) of the message
//     "dravelin update\n" + version + "\n" + SHA-256 of the package in lower-case hex + "\n"
// so a package is accepted only under the version it was signed for. Everything is read into
// memory within bounds, checked there, and the checked bytes are unpacked (on another thread,
// the window painted meanwhile) into a fresh folder that only this user can write, from which the
// installer "dravelin_<version>/Dravel_Setup.exe" starts once the user has read that it is ready. Whoever can write to the server or sits on the way cannot ship a package, nor roll the
// program back to an older release.
class UpdateCheck
{
public:
    enum class Trigger { Activation, Menu };
    enum class Outcome {
        Stay,
        Ready, // the checked installer waits to be started on the window's thread (startInstaller)
        Close, // the installer runs, the program makes way for it
    };
    // The most a download or an unpacked package may take.
    struct Bounds
    {
        qint64 package = qint64(256) << 20;
        qint64 unpacked = qint64(1) << 30;
    };
    // The most of "version.txt" read: its first line must end within it.
    static constexpr qint64 VersionFileMax = 256;

    UpdateCheck(Session &session, UpdateServer server, QString workFolder);

    // The program's own folder for updates, "~/.cache/dravelin/update/"; made afresh for every
    // package, readable by this user only.
    static QString defaultWorkFolder();
    QString workFolder() const { return m_work; }
    void setWorkFolder(const QString &folder);
    void setServer(const UpdateServer &server) { m_server = server; }
    void setBounds(const Bounds &bounds) { m_bounds = bounds; }
    FtpClient &client() { return m_client; }
    // The publisher's public key built into the program (32 raw bytes).
    static QByteArray publisherKey();
    // The key packages are checked against; tests sign with a key of their own.
    void setPublicKey(const QByteArray &key) { m_publicKey = key; }
    // What the publisher signs for a package of a version.
    static QByteArray signedMessage(const QString &version, const QByteArray &package);
    bool running() const { return m_running; }

    // Whether a check is to start now: the machine online and the server set (the menu says when
    // it is not). On the window's thread: it reads the session.
    bool mayStart(Trigger trigger, Prompts &prompts) const;
    // The check, once mayStart() said yes; on any thread, every question and message through
    // `prompts`. `stages` shows the package's download, which the user may stop, and its
    // unpacking.
    // Ready stands for an installer that only startInstaller() starts.
    Outcome runStarted(Trigger trigger, const ProgressStages &stages, Prompts &prompts);
    // After runStarted() said Ready, on the window's thread, so that a close or a restart that
    // came meanwhile is known: starts the installer unless the check was cancelled. Close when it
    // runs.
    Outcome startInstaller(Prompts &prompts);
    // Both on the caller's thread, with the session's prompts.
    Outcome run(Trigger trigger, const ProgressStages &stages = {});
    // Ends the running check at once, from any thread, and every later one: nothing more is asked
    // or said, no installer starts, whatever the server waits with. The window's close and the
    // run's letting go of its base call it.
    void cancel();

private:
    Outcome check(Trigger trigger);
    // Steps after the question: download, verify, unpack, start.
    Outcome install(const QString &version);
    // The package into memory, its progress shown in a stage the user may stop; `stopped` tells
    // that the user did.
    Error download(const QString &package, const QString &version, QByteArray *bytes, bool *stopped);
    // Shows an error or message unless the check was cancelled; always Stay.
    Outcome stop(const QString &text, bool error = false);

    Session &m_session;
    UpdateServer m_server;
    QString m_work;
    QString m_installer; // checked and unpacked, waiting for startInstaller()
    Bounds m_bounds;
    QByteArray m_publicKey = publisherKey();
    FtpClient m_client;
    ProgressStages m_stages;
    Prompts *m_prompts = nullptr; // of the running check
    std::atomic_bool m_running{false};
    std::atomic_bool m_cancelled{false};
};
