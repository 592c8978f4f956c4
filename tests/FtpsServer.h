#pragma once

#include "FtpClient.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real FTP server with TLS for the tests: pyftpdlib's TLS handler on 127.0.0.1 (the port its
// own), offering explicit FTPS with a certificate made for this run, serving a temporary folder
// with write access for "user"/"pass". The certificate names `certifiedAs` (an openssl
// subjectAltName such as "IP:127.0.0.1") and is its own authority: a client trusts it only
// through caFile(). Stopped when the object goes.
class FtpsServer
{
public:
    explicit FtpsServer(const QString &certifiedAs = QStringLiteral("IP:127.0.0.1"));
    ~FtpsServer();

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    // The served folder, ending with "/".
    QString root() const { return m_dir.path() + QStringLiteral("/root/"); }
    QString path(const QString &relative) const { return root() + relative; }
    QString caFile() const { return m_dir.path() + QStringLiteral("/cert.pem"); }
    FtpAccount account() const { return {QStringLiteral("127.0.0.1"), m_port, QStringLiteral("user"), QStringLiteral("pass")}; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
