/*
 * Starts an FTPS test server in two steps. First, openssl makes a self-signed EC key and
 * certificate whose subjectAltName is the constructor's argument. Then python3 runs the embedded
 * pyftpdlib script with the served folder, the certificate and the key, and the first line the
 * script prints becomes the port. If either step fails, the port stays 0, so running() reports
 * false. The destructor kills the server only if it is still running.
 */
#include "FtpsServer.h"

#include <QDeadlineTimer>
#include <QDir>

namespace {

// pyftpdlib's data channel closes when the client starts the TLS handshake before the transfer
// command, as libcurl does; the channel stays readable while that handshake runs.
const char Script[] = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_FTPHandler, TLS_DTPHandler
from pyftpdlib.servers import FTPServer

class DataChannel(TLS_DTPHandler):
    def readable(self):
        return self._ssl_accepting or super().readable()

root, cert, key = sys.argv[1:4]
users = DummyAuthorizer()
users.add_user('user', 'pass', root, perm='elradfmwMT')
TLS_FTPHandler.certfile = cert
TLS_FTPHandler.keyfile = key
TLS_FTPHandler.authorizer = users
TLS_FTPHandler.dtp_handler = DataChannel
server = FTPServer(('127.0.0.1', 0), TLS_FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
)";

} // namespace

FtpsServer::FtpsServer(const QString &certifiedAs)
{
    // The temporary folder with a trailing "/"; key.pem is written here, and the certificate goes
    // to caFile().
    const QString dir = m_dir.path() + QLatin1Char('/');
    // The served folder must exist before openssl writes into it and before pyftpdlib serves it.
    QDir().mkpath(root());
    QProcess openssl;
    // openssl's output is merged into one channel and never read; only the exit code decides.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // "-nodes" leaves the key unencrypted, so the script can load it without a passphrase.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), dir + QStringLiteral("key.pem"), QStringLiteral("-out"), caFile(),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=dravelin test"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + certifiedAs});
    // If openssl times out after 30 s or exits non-zero, no server is started and the port keeps
    // 0.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return;

    // The server's stderr is discarded; only stdout is read, for the port line.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // The three values after the script arrive as sys.argv[1:4] in the order root, certificate,
    // key.
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"), QString::fromLatin1(Script), root(), caFile(), dir + QStringLiteral("key.pem")});
    // Ready once it names the port it listens on.
    const QDeadlineTimer deadline(15000);
    // Waits up to 15 s, in 200 ms steps, until a whole line can be read or the process has ended.
    while (!deadline.hasExpired() && !m_process.canReadLine() && m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(200);
    // A line "40123\n" gives 40123. If no line came, readLine gives an empty array and toInt gives
    // 0, so running() stays false.
    m_port = m_process.readLine().trimmed().toInt();
}

FtpsServer::~FtpsServer()
{
    // Waits up to 5 s after the kill, so the process has ended before the QProcess object is
    // destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
