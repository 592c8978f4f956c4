#pragma once

#include "FtpServer.h"

// A real FTP server with TLS for the tests: pyftpdlib's TLS handler, offering explicit FTPS with a
// certificate made for the run, otherwise as FtpServer. The certificate names `certifiedAs` (an
// openssl subjectAltName such as "IP:127.0.0.1") and is its own authority: a client trusts it
// only through caFile().
class FtpsServer : public FtpServer
{
public:
    explicit FtpsServer(const QString &certifiedAs = QStringLiteral("IP:127.0.0.1")) : FtpServer(certifiedAs) {}

    QString caFile() const;
    // From now on "AUTH TLS" is answered with an error, as by someone on the way who wants the
    // password in plain text.
    bool refuseTls();
    // How many passwords reached the server outside TLS since it was lent to this test.
    int plainPasswords();
};
