#pragma once

#include "FtpClient.h"

#include <QString>
#include <QTemporaryDir>

class FtpServerProcess;

// A real FTP server for the tests: pyftpdlib on 127.0.0.1 at a port of its own choosing, serving
// a fresh temporary folder with write access for "user"/"pass". The server processes live as long
// as the test program and are lent to one test at a time, each time with a new folder; another
// one starts only when none is free.
class FtpServer
{
public:
    FtpServer() : FtpServer(QString()) {}
    ~FtpServer();
    FtpServer(const FtpServer &) = delete;
    FtpServer &operator=(const FtpServer &) = delete;

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    // The served folder, ending with "/".
    QString root() const { return m_dir.path() + QLatin1Char('/'); }
    QString path(const QString &relative) const { return root() + relative; }
    FtpAccount account() const { return {QStringLiteral("127.0.0.1"), m_port, QStringLiteral("user"), QStringLiteral("pass")}; }
    // One of ftp_server.py's changes for this test ("perm elradmwMT", "discard-uploads", "trickle 1",
    // ...); true when the server took it. The next test gets the server as it started.
    bool script(const QByteArray &change);
    // How many SIZE questions the server had since it was lent to this test.
    int sizeQuestions();

protected:
    // certifiedAs: the subjectAltName of the server's TLS certificate; empty for plain FTP.
    explicit FtpServer(const QString &certifiedAs);

    FtpServerProcess *m_process = nullptr;

private:
    QTemporaryDir m_dir;
    int m_port = 0;
};

// A port of 127.0.0.1 that is bound and listens to nothing: while the object lives, connections
// to it are refused and no other process can take it.
class RefusingLocalPort
{
public:
    RefusingLocalPort();
    ~RefusingLocalPort();
    RefusingLocalPort(const RefusingLocalPort &) = delete;
    RefusingLocalPort &operator=(const RefusingLocalPort &) = delete;

    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// A port of 127.0.0.1 that listens and never answers: connections to it are made (by the system)
// and then hear nothing, as from a server that never greets.
class SilentLocalPort
{
public:
    SilentLocalPort();
    ~SilentLocalPort();
    SilentLocalPort(const SilentLocalPort &) = delete;
    SilentLocalPort &operator=(const SilentLocalPort &) = delete;

    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};
