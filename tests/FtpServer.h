#pragma once

#include "FtpClient.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real FTP server for the tests: pyftpdlib on 127.0.0.1 at a free port, serving a temporary
// folder with write access for "user"/"pass". Stopped when the object goes.
class FtpServer
{
public:
    FtpServer();
    ~FtpServer();

    bool running() const { return m_ready; }
    int port() const { return m_port; }
    // The served folder, ending with "/".
    QString root() const { return m_dir.path() + QLatin1Char('/'); }
    QString path(const QString &relative) const { return root() + relative; }
    FtpAccount account() const { return {QStringLiteral("127.0.0.1"), m_port, QStringLiteral("user"), QStringLiteral("pass")}; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_ready = false;
};

// A free TCP port of 127.0.0.1 at this moment.
int freeLocalPort();
