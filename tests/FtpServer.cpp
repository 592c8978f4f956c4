/*
 * Starts tests/ftp_server.py as a child process and lends it to FtpServer and FtpsServer objects
 * one at a time, keeping processes in a static pool so later tests with the same certificate name
 * reuse them. Control runs as text lines: each command goes to the script's standard input and its
 * one-line answer comes back on standard output, the first line being the listening port. An
 * FtpServer borrows a process, points it at its own temporary folder, and hands it back on
 * destruction by clearing the lent flag. The two port classes give loopback ports that either
 * refuse connections or accept them and stay silent.
 */
#include "FtpServer.h"
#include "FtpsServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

// One server process (tests/ftp_server.py), lent to one test at a time.
class FtpServerProcess
{
public:
    // With a non-empty name the server gets a self-signed certificate whose subjectAltName is that
    // name; if openssl fails, the process is never started, so m_port stays 0 and running() is
    // false.
    explicit FtpServerProcess(const QString &certifiedAs) : m_certifiedAs(certifiedAs)
    {
        QStringList arguments = {QStringLiteral(DRAVELIN_TESTS_DIR "/ftp_server.py"), m_files.path()};
        if (!certifiedAs.isEmpty()) {
            if (!makeCertificate())
                return;
            arguments << caFile() << keyFile();
        }
        // Its faults show in the test's output.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        // An empty or non-numeric first line gives 0, which running() treats as a failed start.
        m_port = nextLine().toInt();
    }
    ~FtpServerProcess()
    {
        // The server ends by itself once its input closes; a kill covers a server that hangs.
        m_process.closeWriteChannel();
        // Each wait is bounded at 5 s, so a hung server costs at most 10 s here.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    const QString &certifiedAs() const { return m_certifiedAs; }
    // A port of 0 means the start or the first line failed; the state check catches a server that
    // ended afterwards.
    bool running() const { return m_port > 0 && m_process.state() == QProcess::Running; }
    int port() const { return m_port; }
    QString caFile() const { return m_files.path() + QStringLiteral("/cert.pem"); }
    QString keyFile() const { return m_files.path() + QStringLiteral("/key.pem"); }
    // True while an FtpServer holds this process; lend() neither hands out nor drops a process
    // while it is set.
    bool lent = false;

    // Serves `folder` to the log-ins from now on.
    bool serve(const QString &folder) { return command("home " + folder.toUtf8()) == "ok"; }
    // One line to the server, its answer back.
    QByteArray command(const QByteArray &line)
    {
        m_process.write(line + '\n');
        // The write waits without limit; nextLine() bounds the wait for the answer.
        return m_process.waitForBytesWritten(-1) ? nextLine() : QByteArray();
    }

private:
    bool makeCertificate()
    {
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), keyFile(), QStringLiteral("-out"), caFile(), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=dravelin test"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + m_certifiedAs});
        // -nodes leaves the key unencrypted so the server script can load it without a passphrase.
        return openssl.waitForFinished(120000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
    }

    // The server's next line: its port once it listens, then the answers to its commands. Empty
    // when the server ends instead. The limit only keeps a broken server from hanging the run.
    QByteArray nextLine()
    {
        const QDeadlineTimer limit(120000);
        m_process.waitForStarted(int(limit.remainingTime()));
        // A ready read may bring only part of a line, so this waits until a full line, the
        // process's end or the deadline.
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !limit.hasExpired())
            m_process.waitForReadyRead(int(qMax<qint64>(1, limit.remainingTime())));
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }

    QString m_certifiedAs;
    QTemporaryDir m_files;
    QProcess m_process;
    int m_port = 0;
};

namespace {

std::vector<std::unique_ptr<FtpServerProcess>> &servers()
{
    static std::vector<std::unique_ptr<FtpServerProcess>> all;
    // Runs once, on the first call, so the cleanup is registered a single time.
    static const bool once = [] {
        // Gone before the application object, as QProcess wants.
        qAddPostRoutine([] { servers().clear(); });
        return true;
    }();
    Q_UNUSED(once);
    return all;
}

FtpServerProcess *lend(const QString &certifiedAs)
{
    auto &all = servers();
    // Idle processes that have died are dropped, so a crashed server is replaced rather than lent
    // again.
    std::erase_if(all, [](const auto &s) { return !s->lent && !s->running(); });
    for (const auto &s : all) {
        if (!s->lent && s->certifiedAs() == certifiedAs) {
            s->lent = true;
            return s.get();
        }
    }
    // The new process stays in the pool even if it failed to start; a later lend() removes it.
    all.push_back(std::make_unique<FtpServerProcess>(certifiedAs));
    all.back()->lent = true;
    return all.back().get();
}

} // namespace

FtpServer::FtpServer(const QString &certifiedAs)
{
    m_process = lend(certifiedAs);
    // m_port stays 0 unless the folder exists, the process runs and the script accepts the folder;
    // script() and sizeQuestions() then send nothing.
    if (m_dir.isValid() && m_process->running() && m_process->serve(m_dir.path()))
        m_port = m_process->port();
}

FtpServer::~FtpServer()
{
    // The process keeps running for the next FtpServer with the same name.
    m_process->lent = false;
}

bool FtpServer::script(const QByteArray &change)
{
    return m_port > 0 && m_process->command(change) == "ok";
}

int FtpServer::sizeQuestions()
{
    return m_port > 0 ? m_process->command("size-questions").toInt() : -1;
}

QString FtpsServer::caFile() const
{
    return m_process->caFile();
}

bool FtpsServer::refuseTls()
{
    return m_process->command("refuse-tls") == "ok";
}

int FtpsServer::plainPasswords()
{
    return m_process->command("plain-passwords").toInt();
}

RefusingLocalPort::RefusingLocalPort()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Binding to port 0 lets the kernel pick a free port, read back by getsockname; without
    // listen(), connections are refused while the socket holds the port.
    if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), size) == 0
        && ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        m_port = ntohs(address.sin_port);
}

RefusingLocalPort::~RefusingLocalPort()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

SilentLocalPort::SilentLocalPort()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Connections wait in a backlog of 16 and nothing here accepts them, so a client connects but
    // never gets a greeting.
    if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), size) == 0 && ::listen(m_socket, 16) == 0
        && ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        m_port = ntohs(address.sin_port);
}

SilentLocalPort::~SilentLocalPort()
{
    if (m_socket >= 0)
        ::close(m_socket);
}
