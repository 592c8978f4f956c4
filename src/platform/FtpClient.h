#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Clock;

// Account on an FTP server. The password stays in memory only; no status text, error or log
// line of the client ever holds it.
struct FtpAccount
{
    QString host;
    int port = 21;
    QString user;
    QString password;
};

// A small FTP client on libcurl, passive mode. It asks every server for TLS (explicit FTPS, AUTH
// TLS) and goes on in plain FTP only with a server that does not offer it; when TLS is used the
// server's certificate must verify against the system's certificate authorities (or the file
// set by setCaFile()), and a certificate that does not is an error, never a reason to go plain.
// Every call blocks the thread that makes it until the server has answered and dispatches no
// events: the window makes its calls on a thread of its own. One call at a time, each ended by
// its deadline at the latest; cancel() and abandon() may come from any thread.
//
// The current folder is kept by the client: folder names are relative to the login folder, as the
// server shows it right after the login.
class FtpClient
{
public:
    // Time limits: a silent server or a stalled transfer ends the call with an error, and so does
    // one that answers or moves its bytes too slowly to end before its deadline. The deadline of a
    // request is deadlineSeconds, and the time its bound takes at slowestRate on top for a
    // transfer (the listing's bound, a download's maxBytes, an upload's file size).
    struct Limits
    {
        int connectSeconds = 30;
        int responseSeconds = 60; // for one answer of the server
        int stallSeconds = 120;   // a transfer that moves no byte for this long
        qint64 listingBytes = 4 << 20; // a longer listing of a folder is an error, not read to its end
        int deadlineSeconds = 120;
        qint64 slowestRate = 32 << 10; // bytes a second
        // The search of an upload for a free name of its own, all its requests together.
        int nameSearchSeconds = 60;
    };
    // How the last listing, upload or download went over the wire.
    enum class Protection {
        None, // no transfer yet
        Plain,
        Tls, // commands and data encrypted
    };
    using StatusHandler = std::function<void(const QString &text)>;
    using ProgressHandler = std::function<void(qint64 done, qint64 total)>;

    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    void setLimits(const Limits &limits);
    // Certificate authorities (PEM) that server certificates are checked against, in place of the
    // system's; empty for the system's.
    void setCaFile(const QString &path);
    // Where the system's certificate authorities are read from; empty for curl's built-in place.
    // Tests name a missing file to stand for a machine without them.
    void setSystemCaFile(const QString &path);
    // With TLS required, a server that does not take "AUTH TLS" ends the connection before the
    // user name and password are sent; otherwise such a server is served in plain FTP.
    void setTlsRequired(bool required);
    // The time that stamps the names an upload gives its files on the way; the system's when none is set.
    void setClock(const Clock *clock);
    // Status texts ("Соединение с ...", "Соединение закрыто") for a log; called on the caller's thread.
    void setStatusHandler(StatusHandler handler);
    // Bytes moved by the running request, also while none move (at least once a second): the
    // caller hears of a stop from it. Called on the caller's thread, from inside the call: it may
    // cancel(), nothing else of the client.
    void setProgressHandler(ProgressHandler handler);

    // Connects and logs in (a connection already open is closed first). The folder is the login folder.
    Error connect(const FtpAccount &account);
    bool connected() const;
    void disconnect();
    // Ends the call in progress as soon as possible, whatever it waits for; the call returns an
    // error that says what became of the files it touched. Every later call fails at once as
    // well, until the next connect().
    void cancel();
    // Ends the call in progress and every later one, at once: for an owner that goes away. The
    // connection is dropped without waiting for the server's goodbye.
    void abandon();
    bool busy() const;
    // How the last listing, upload or download of this connection went; None after a new connect().
    Protection lastTransfer() const;
    // How the last successful connect() logged in: Tls when the server took "AUTH TLS" before
    // the password; None while no log-in succeeded.
    Protection login() const;
    // How the last connect() ended when TLS was required and the server refused it.
    enum class TlsRefusal {
        None,
        Login, // "AUTH TLS" refused: nothing was sent, the password would go in clear
        Data,  // the log-in went encrypted, "PROT P" refused: the files would go in clear
    };
    TlsRefusal tlsRefused() const;
    // With TLS required for the log-in only: the password goes encrypted, the files in clear. For a
    // server that refuses to encrypt its data connections, when the user agrees.
    void setClearData(bool clear);

    // "a/b" below the login folder, empty for the login folder itself.
    QString currentFolder() const;
    // MKD of a folder inside the current one; an existing folder is an error like any other.
    Error makeFolder(const QString &name);
    // CWD into a folder of the current one ("a/b" goes two levels down).
    Error changeFolder(const QString &name);
    // Whether the current folder lists a file of this name; a listing longer than the limit is an error.
    Error fileExists(const QString &name, bool *exists);
    // Uploads a local file under the remote name in the current folder. The file arrives under a
    // name of this upload's own, name + "." + stamp + ".part", and takes the name only once the
    // server holds all of it, so an older file of that name goes only when the new one stands in
    // its place. A server that renames only onto a free name gets the older file moved aside, to
    // name + "." + stamp + ".old", for the moment of the rename, and back when the rename fails.
    // Both names are checked to be free first ("-2", "-3" ... after the stamp when not, a few
    // tries within Limits::nameSearchSeconds): no file of anyone else's is written over or
    // deleted. What the server says it did is checked by what it holds afterwards: the file's
    // size under the name, the name on the way gone. An error says where the new and the older
    // file are; `leftBehind` (when given) names what a successful upload could not take away.
    Error upload(const QString &localFile, const QString &remoteName, QString *leftBehind = nullptr);
    // Downloads a file of the current folder into memory. A file longer than maxBytes (when not
    // negative) is an error: the transfer stops as soon as it passes the limit.
    Error download(const QString &remoteName, QByteArray *data, qint64 maxBytes = -1);
    // The first maxBytes bytes of a file of the current folder, or all of a shorter one; `whole`
    // tells which. The transfer stops at the bound.
    Error downloadHead(const QString &remoteName, qint64 maxBytes, QByteArray *data, bool *whole);

    // What a failed request of libcurl says to the user: in Russian what went wrong, then the
    // library's own words in brackets. Where those words tell more than the code (the server's
    // reply code, a reply too long, a connection the server closed) the Russian says that too.
    static QString failureText(int curlCode, const QString &libraryText);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
