#include "FtpClient.h"

#include "MessageText.h"
#include "System.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// libcurl's process-wide set-up, once, before the first handle.
void initCurlOnce()
{
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

// Path segments and names go into the URL percent-encoded (UTF-8), so blanks, "#" or Cyrillic
// letters reach the server as they are.
QByteArray encodeSegment(const QString &segment)
{
    return QUrl::toPercentEncoding(segment);
}

// Names that end up in FTP commands: a line break would start a command of its own.
bool safeName(const QString &name)
{
    for (const QChar c : name) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    }
    return true;
}

// A file of the working folder is named by itself alone.
Error fileNameRefusal(const QString &remoteName)
{
    if (!safeName(remoteName) || remoteName.isEmpty() || remoteName.contains(QLatin1Char('/')))
        return QStringLiteral("FTP: недопустимое имя файла \"%1\"").arg(remoteName);
    return std::nullopt;
}

// A bound for the user: whole megabytes where it is one, bytes otherwise.
QString sizeText(qint64 bytes)
{
    constexpr qint64 MiB = 1 << 20;
    if (bytes >= MiB && bytes % MiB == 0)
        return QStringLiteral("%1 МБ").arg(bytes / MiB);
    return QStringLiteral("%1 байт").arg(bytes);
}

QStringList splitFolder(const QString &folder)
{
    QStringList parts;
    for (const QString &p : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts.append(p);
    return parts;
}

// One request: what it sends, what it receives.
struct Transfer
{
    QFile *source = nullptr; // upload
    QByteArray received;     // download, listing
    qint64 limit = -1;       // most bytes a download may bring; -1: no limit
    bool keepHead = false;   // a download past its limit keeps its first `limit` bytes
    bool overLimit = false;
    qint64 bound = 0;        // the bytes the request may move, for its deadline
    QDeadlineTimer deadline;
    qint64 deadlineMs = 0;
    bool overDeadline = false;
    const std::atomic_bool *cancelled = nullptr;
    const std::atomic_bool *abandoned = nullptr;
    const FtpClient::ProgressHandler *progress = nullptr;
    QElapsedTimer sinceReport;
};

size_t writeReceived(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const qint64 n = qint64(size * count);
    if (t->limit >= 0 && t->received.size() + n > t->limit) {
        if (t->keepHead)
            t->received.append(data, qsizetype(t->limit - t->received.size()));
        // Returning less than was given ends the transfer.
        t->overLimit = true;
        return 0;
    }
    t->received.append(data, qsizetype(n));
    return size * count;
}

size_t readSource(char *buffer, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const qint64 n = t->source->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

int transferInfo(void *user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->cancelled->load() || t->abandoned->load())
        return 1;
    if (t->deadline.hasExpired()) {
        t->overDeadline = true;
        return 1;
    }
    const qint64 done = qint64(ulNow > 0 ? ulNow : dlNow);
    const qint64 total = qint64(ulTotal > 0 ? ulTotal : dlTotal);
    // Reported also while no byte moves yet: the caller hears of its user's stop from its reports.
    if (t->progress && *t->progress && (t->sinceReport.elapsed() >= 100 || (done > 0 && done == total))) {
        t->sinceReport.restart();
        (*t->progress)(done, total);
        if (t->cancelled->load())
            return 1;
    }
    return 0;
}

// What the server answered to the requests for TLS, read from the commands curl sends: the data
// connections are encrypted once "PROT P" is accepted, which only happens after "AUTH TLS" was.
// The answer to SIZE is kept too, for a size too large for curl to read. Nothing else of the
// exchange is kept (the password passes by here too).
struct TlsWatch
{
    bool authSent = false;
    bool controlProtected = false; // the server took "AUTH": the log-in goes encrypted
    bool protSent = false;
    bool dataProtected = false;
    bool protRefused = false;
    bool sizeSent = false;
    QByteArray sizeReply; // the last answer to SIZE
};

int watchCommands(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *w = static_cast<TlsWatch *>(user);
    const QByteArrayView line(data, qsizetype(size));
    if (type == CURLINFO_HEADER_OUT) {
        if (line.startsWith("AUTH ")) {
            *w = {}; // a new connection
            w->authSent = true;
        } else if (line.startsWith("PROT P")) {
            w->protSent = true;
        } else if (line.startsWith("SIZE ")) {
            w->sizeSent = true;
            w->sizeReply.clear();
        }
    } else if (type == CURLINFO_HEADER_IN && w->authSent) {
        // The answers that start the TLS handshake.
        w->authSent = false;
        w->controlProtected = line.startsWith("234") || line.startsWith("334");
    } else if (type == CURLINFO_HEADER_IN && w->protSent) {
        w->protSent = false;
        w->dataProtected = line.startsWith("2");
        w->protRefused = !w->dataProtected;
    } else if (type == CURLINFO_HEADER_IN && w->sizeSent) {
        w->sizeSent = false;
        w->sizeReply = line.trimmed().first(std::min<qsizetype>(line.trimmed().size(), 80)).toByteArray();
    }
    return 0;
}

// The sockets of a connection, so that a stop can end every wait on them from any thread, and a
// data connection that carried an upload is closed only once its last bytes are through.
struct Sockets
{
    struct Open
    {
        curl_socket_t fd;
        bool upload; // opened while an upload ran: its data connection
    };
    std::mutex lock;
    std::vector<Open> open;
    bool uploading = false; // an upload's request runs
    int closeWithinMs = 0;  // the longest wait for the end of an upload's data connection
    const std::atomic_bool *cancelled = nullptr;
    const std::atomic_bool *gone = nullptr; // abandon() was called
};

curl_socket_t openSocket(void *user, curlsocktype, curl_sockaddr *address)
{
    auto *s = static_cast<Sockets *>(user);
    const std::lock_guard<std::mutex> hold(s->lock);
    if (s->gone->load())
        return CURL_SOCKET_BAD;
    const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd != CURL_SOCKET_BAD)
        s->open.push_back({fd, s->uploading});
    return fd;
}

// A socket closed while the peer's bytes wait unread in it is reset, and a reset throws away what
// this side has not sent yet: the tail of an upload whose last bytes are still on their way (a
// TLS server's session tickets, written once it has finished its handshake, are such bytes). So
// the data connection of an upload is closed as TCP means it: the end of the data told, the
// peer's bytes read until it closes its side, within a bound.
void closeGracefully(curl_socket_t fd, int withinMs, const Sockets &s)
{
    ::shutdown(fd, SHUT_WR);
    const QDeadlineTimer until(withinMs);
    char buffer[4096];
    while (!until.hasExpired() && !s.cancelled->load() && !s.gone->load()) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::clamp<qint64>(until.remainingTime(), 0, 100)));
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return;
    }
}

int closeSocket(void *user, curl_socket_t fd)
{
    auto *s = static_cast<Sockets *>(user);
    bool graceful = false;
    int withinMs = 0;
    {
        const std::lock_guard<std::mutex> hold(s->lock);
        const auto it = std::find_if(s->open.begin(), s->open.end(), [fd](const Sockets::Open &o) { return o.fd == fd; });
        if (it != s->open.end()) {
            graceful = it->upload;
            s->open.erase(it);
        }
        withinMs = s->closeWithinMs;
    }
    if (graceful)
        closeGracefully(fd, withinMs, *s);
    return ::close(fd);
}

// libcurl's words after the Russian, in brackets; nothing when it has none.
QString bracketed(const QString &libraryText)
{
    return libraryText.isEmpty() ? QString() : QStringLiteral(" (") + libraryText + QLatin1Char(')');
}

// What a failure is, by libcurl's code alone.
QString causeOfCode(int code)
{
    switch (CURLcode(code)) {
    case CURLE_COULDNT_RESOLVE_HOST: return QStringLiteral("сервер не найден");
    case CURLE_COULDNT_CONNECT: return QStringLiteral("сервер не отвечает");
    case CURLE_LOGIN_DENIED: return QStringLiteral("сервер не принял имя пользователя или пароль");
    case CURLE_REMOTE_ACCESS_DENIED: return QStringLiteral("нет доступа к папке на сервере");
    case CURLE_REMOTE_FILE_NOT_FOUND: return QStringLiteral("файл не найден на сервере");
    case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("сервер не ответил вовремя");
    case CURLE_ABORTED_BY_CALLBACK: return QStringLiteral("передача прервана");
    case CURLE_QUOTE_ERROR: return QStringLiteral("сервер отказал в выполнении команды");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return QStringLiteral("соединение с сервером прервано");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
        return QStringLiteral("сервер ответил не по правилам FTP");
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
        return QStringLiteral("не удалось открыть соединение для передачи данных");
    case CURLE_UPLOAD_FAILED: return QStringLiteral("сервер отказался принять файл");
    case CURLE_REMOTE_DISK_FULL: return QStringLiteral("на сервере не хватает места, превышена квота");
    case CURLE_PARTIAL_FILE: return QStringLiteral("файл передан не полностью");
    case CURLE_READ_ERROR: return QStringLiteral("не удалось прочитать файл на компьютере");
    case CURLE_OUT_OF_MEMORY: return QStringLiteral("не хватило памяти");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("сертификат сервера не прошёл проверку, соединение прервано");
    case CURLE_SSL_CONNECT_ERROR: return QStringLiteral("не удалось установить защищённое соединение");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("сервер отказался от защищённого соединения (TLS), пароль не отправлен");
    case CURLE_SSL_CACERT_BADFILE: return QStringLiteral("не читается файл сертификатов");
    default: return QStringLiteral("сбой обмена с сервером");
    }
}

// What an FTP reply code says, where it says more than "refused".
QString replyMeaning(int reply)
{
    switch (reply) {
    case 421: return QStringLiteral("сервер закрывает соединение");
    case 425: return QStringLiteral("сервер не открыл соединение для передачи данных");
    case 426: return QStringLiteral("передача прервана сервером");
    case 450: return QStringLiteral("файл занят или недоступен");
    case 451: return QStringLiteral("сбой на сервере");
    case 452: return QStringLiteral("на сервере не хватает места");
    case 500: return QStringLiteral("сервер не знает такой команды");
    case 501: return QStringLiteral("сервер не принял параметры команды");
    case 502: return QStringLiteral("команда не поддерживается сервером");
    case 504: return QStringLiteral("параметр команды не поддерживается сервером");
    case 530: return QStringLiteral("вход на сервер не выполнен");
    case 532: return QStringLiteral("для записи файлов нужна учётная запись");
    case 550: return QStringLiteral("файла или папки нет, нет прав на них или имя занято");
    case 552: return QStringLiteral("превышена квота на сервере");
    case 553: return QStringLiteral("сервер не допускает такого имени файла");
    default: return QString();
    }
}

} // namespace

QString FtpClient::failureText(int curlCode, const QString &libraryText)
{
    // libcurl's words for the common failures of an FTP exchange.
    static const QRegularExpression replyCode(
        QStringLiteral("^(?:QUOT command failed with|Access denied:|Failed FTP upload:|RETR response:|Got a|server did not report OK, got) (\\d{3})\\b"));
    QString cause = causeOfCode(curlCode);
    if (libraryText.startsWith(QLatin1String("response reading failed"))) {
        // The server closed the connection instead of answering; the system error libcurl names
        // with it is left over from an earlier call.
        cause = QStringLiteral("сервер закрыл соединение, не ответив на команду");
    } else if (libraryText.startsWith(QLatin1String("Too large response headers"))) {
        cause = QStringLiteral("ответ сервера слишком длинный, соединение прервано");
    } else if (const QRegularExpressionMatch m = replyCode.match(libraryText); m.hasMatch()) {
        // A refused log-in says by its code alone what its reply means.
        const QString meaning = curlCode == CURLE_LOGIN_DENIED ? QString() : replyMeaning(m.captured(1).toInt());
        cause += QStringLiteral(": ответ сервера ") + m.captured(1);
        if (!meaning.isEmpty())
            cause += QStringLiteral(" — ") + meaning;
    }
    return cause + bracketed(libraryText);
}

namespace {

// The digits at the end of a reply to SIZE, as curl reads them, when they are no size it could
// hold: curl then gives 0.
bool oddSizeReply(const QByteArray &reply)
{
    if (!reply.startsWith("213"))
        return false;
    qsizetype start = reply.size();
    while (start > 3 && std::isdigit(static_cast<unsigned char>(reply[start - 1])))
        --start;
    bool ok = false;
    reply.mid(start).toLongLong(&ok);
    return !ok;
}

} // namespace

struct FtpClient::Impl
{
    CURL *handle = nullptr;
    FtpAccount account;
    QByteArray hostPart; // "ftp://host:port"
    QByteArray entryPath; // the login folder as the server names it, ending with "/"
    QStringList folders;  // current folder below the login folder
    bool connected = false;
    std::atomic_bool busy{false};
    Limits limits;
    StatusHandler status;
    ProgressHandler progress;
    std::atomic_bool cancelled{false};
    std::atomic_bool abandoned{false};
    Sockets sockets;
    char errorText[CURL_ERROR_SIZE] = {};
    QByteArray caFile;
    QByteArray systemCaFile;
    TlsWatch tls;
    bool tlsRequired = false;
    bool clearData = false;
    TlsRefusal tlsRefused = TlsRefusal::None;
    Protection lastTransfer = Protection::None;
    Protection login = Protection::None;
    const Clock *clock = nullptr;
    // The end of the running search for a free name; no end outside one.
    QDeadlineTimer searchDeadline{QDeadlineTimer::Forever};

    Impl()
    {
        sockets.cancelled = &cancelled;
        sockets.gone = &abandoned;
    }

    bool stopped() const { return cancelled.load() || abandoned.load(); }

    // Every wait on the connection ends at once: reading it finds its end.
    void cutSockets()
    {
        const std::lock_guard<std::mutex> hold(sockets.lock);
        for (const Sockets::Open &o : sockets.open)
            ::shutdown(o.fd, SHUT_RD);
    }

    // After a listing, upload or download.
    void noteTransfer() { lastTransfer = tls.dataProtected ? Protection::Tls : Protection::Plain; }

    void say(const QString &text) const
    {
        if (status)
            status(text);
    }

    QByteArray folderUrl(const QStringList &parts) const
    {
        QByteArray url = hostPart + '/';
        for (const QString &p : parts)
            url += encodeSegment(p) + '/';
        return url;
    }

    // Path from the server's root for commands sent before curl changes the folder.
    QByteArray absolutePath(const QString &name) const
    {
        QByteArray path = entryPath;
        for (const QString &p : folders)
            path += p.toUtf8() + '/';
        return path + name.toUtf8();
    }

    // The deadline of a request that may move `bound` bytes.
    qint64 deadlineMs(qint64 bound) const
    {
        const qint64 rate = std::max<qint64>(limits.slowestRate, 1);
        return qint64(limits.deadlineSeconds) * 1000 + std::max<qint64>(bound, 0) * 1000 / rate;
    }

    void prepare(const QByteArray &url, Transfer &t)
    {
        if (!handle)
            handle = curl_easy_init();
        // A reset keeps the open connection, so the next request goes over it.
        curl_easy_reset(handle);
        errorText[0] = 0;
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftp");
        const QByteArray user = account.user.toUtf8();
        const QByteArray password = account.password.toUtf8();
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, long(limits.connectSeconds));
        curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(limits.responseSeconds));
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long(limits.stallSeconds));
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, openSocket);
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &sockets);
        curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
        curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, &sockets);
#if CURL_AT_LEAST_VERSION(7, 87, 0)
        // A stopped request does not wait for a name lookup still running.
        curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
#endif
        // The progress callback ends a request at its deadline; curl's own limit, a little later,
        // covers any wait in which curl does not call it.
        t.deadlineMs = deadlineMs(t.bound);
        t.deadline.setRemainingTime(t.deadlineMs);
        if (searchDeadline.deadline() < t.deadline.deadline())
            t.deadline = searchDeadline;
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(std::max<qint64>(t.deadline.remainingTime(), 0) + 2000));
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, transferInfo);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeReceived);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
        // TLS whenever the server offers it; its certificate and name checked (curl's defaults).
        curl_easy_setopt(handle, CURLOPT_USE_SSL,
                         long(!tlsRequired ? CURLUSESSL_TRY : clearData ? CURLUSESSL_CONTROL : CURLUSESSL_ALL));
        curl_easy_setopt(handle, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        if (const QByteArray &authorities = caFile.isEmpty() ? systemCaFile : caFile; !authorities.isEmpty())
            curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.constData());
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, watchCommands);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &tls);
        t.cancelled = &cancelled;
        t.abandoned = &abandoned;
        t.progress = &progress;
        t.sinceReport.start();
    }

    CURLcode perform(Transfer &t)
    {
        if (stopped())
            return CURLE_ABORTED_BY_CALLBACK;
        const CURLcode rc = curl_easy_perform(handle);
        if (rc == CURLE_OPERATION_TIMEDOUT && t.deadline.hasExpired())
            t.overDeadline = true;
        return rc;
    }

    // A plain request without a transfer: login, folder change or commands.
    CURLcode command(const QByteArray &url, const QList<QByteArray> &quote, Transfer &t)
    {
        prepare(url, t);
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        curl_slist *list = nullptr;
        for (const QByteArray &q : quote)
            list = curl_slist_append(list, q.constData());
        if (list)
            curl_easy_setopt(handle, CURLOPT_QUOTE, list);
        const CURLcode rc = perform(t);
        curl_slist_free_all(list);
        return rc;
    }

    // Commands on the server's files, from the login folder.
    CURLcode fileCommands(const QList<QByteArray> &quote)
    {
        Transfer t;
        return command(hostPart + '/', quote, t);
    }

    enum class Presence { Absent, Present, Unknown };
    // What the current folder holds under a name.
    struct Found
    {
        Presence presence = Presence::Unknown;
        qint64 size = -1;   // when the server tells it
        QByteArray oddSize; // the server's answer to SIZE when it is no size
    };

    Found find(const QString &name)
    {
        Found f;
        Transfer t;
        prepare(folderUrl(folders) + encodeSegment(name), t);
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        tls.sizeReply.clear();
        const CURLcode rc = perform(t);
        if (rc == CURLE_OK) {
            if (oddSizeReply(tls.sizeReply)) {
                f.presence = Presence::Present;
                f.oddSize = tls.sizeReply;
                return f;
            }
            curl_off_t length = -1;
            curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            f.size = qint64(length);
            if (length >= 0) {
                f.presence = Presence::Present;
                return f;
            }
        } else if (rc == CURLE_REMOTE_FILE_NOT_FOUND) {
            f.presence = Presence::Absent;
            return f;
        }
        if (stopped() || t.deadline.hasExpired())
            return f;
        // A server without SIZE: its listing tells at least whether the file is there.
        bool listed = false;
        if (list(name, &listed, t) != CURLE_OK || t.overLimit)
            return f;
        f.presence = listed ? Presence::Present : Presence::Absent;
        return f;
    }

    // Whether the current folder's listing names the file.
    CURLcode list(const QString &name, bool *exists, Transfer &t)
    {
        *exists = false;
        t = {};
        t.limit = t.bound = limits.listingBytes;
        prepare(folderUrl(folders), t);
        curl_easy_setopt(handle, CURLOPT_DIRLISTONLY, 1L);
        const CURLcode rc = perform(t);
        noteTransfer();
        if (rc != CURLE_OK)
            return rc;
        // Some servers list names with their folder in front.
        for (const QByteArray &line : t.received.split('\n')) {
            QByteArray entry = line.trimmed();
            entry = entry.mid(entry.lastIndexOf('/') + 1);
            if (!entry.isEmpty() && QString::fromUtf8(entry) == name) {
                *exists = true;
                break;
            }
        }
        return rc;
    }

    QString prefix(const QString &what) const
    {
        return QStringLiteral("FTP %1:%2: %3: ").arg(account.host).arg(account.port).arg(what);
    }

    // What a failed request says: in Russian what went wrong, then libcurl's own words for it.
    QString describe(CURLcode rc, const QString &what, const Transfer &t) const
    {
        const QString detail = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(rc));
        QString cause;
        if (t.overDeadline) {
            cause = QStringLiteral("не закончено за отведённые %1 с: сервер отвечает или передаёт данные слишком медленно")
                        .arg(std::max<qint64>(1, (t.deadlineMs + 500) / 1000));
        } else if (stopped()) {
            // The connection was cut under the request: what curl says of it is no fault of the server's.
            cause = QStringLiteral("передача прервана");
        } else if (rc == CURLE_USE_SSL_FAILED && tls.protRefused) {
            cause = QStringLiteral("сервер отказался шифровать передачу файлов (TLS), файлы не переданы");
        } else if (rc == CURLE_SSL_CACERT_BADFILE && caFile.isEmpty()) {
            // Debian installs the system's file with a package that a minimal system lacks.
            cause = QStringLiteral("не читается системный файл сертификатов, установите пакет ca-certificates");
        } else {
            return prefix(what) + FtpClient::failureText(rc, detail);
        }
        return prefix(what) + cause + bracketed(detail);
    }

    // A name of this upload's own beside `name`: name + "." + stamp + "." + kind, with "-2", "-3"
    // ... after the stamp while the folder holds a file of that name. The search as a whole ends
    // at its own deadline, however slowly each answer comes. An error when the server does not
    // tell whether a name is free.
    Error freeName(const QString &name, const QString &kind, QString *freeOne)
    {
        constexpr int Tries = 5;
        const QString stamp = (clock ? clock->now() : QDateTime::currentDateTime()).toString(QStringLiteral("dd.MM.yyyy-hh.mm.ss"));
        searchDeadline.setRemainingTime(qint64(limits.nameSearchSeconds) * 1000);
        struct EndOfSearch
        {
            QDeadlineTimer &deadline;
            ~EndOfSearch() { deadline = QDeadlineTimer(QDeadlineTimer::Forever); }
        } endOfSearch{searchDeadline};
        const QString overTime = QStringLiteral("сервер не сказал за отведённые %1 с, какое имя для файла свободно, "
                                                "файл не передан")
                                     .arg(limits.nameSearchSeconds);
        for (int n = 1; n <= Tries; ++n) {
            const QString candidate = name + QLatin1Char('.') + stamp
                                      + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QLatin1Char('.') + kind;
            const Found found = find(candidate);
            if (stopped())
                return QStringLiteral("передача прервана, файл не передан");
            switch (found.presence) {
            case Presence::Absent: *freeOne = candidate; return std::nullopt;
            case Presence::Present: break;
            case Presence::Unknown:
                if (searchDeadline.hasExpired())
                    return overTime;
                return QStringLiteral("сервер не сообщил, свободно ли имя %1 в папке, файл не передан").arg(candidate);
            }
            if (searchDeadline.hasExpired())
                return overTime;
        }
        return QStringLiteral("в папке заняты имена %1 и ещё %2 таких же, файл не передан")
            .arg(name + QLatin1Char('.') + stamp + QLatin1Char('.') + kind)
            .arg(Tries - 1);
    }

    // Whether the file is gone from the server: deleted now, or not there at all.
    bool removed(const QString &name)
    {
        const CURLcode rc = fileCommands({"DELE " + absolutePath(name)});
        const Presence now = find(name).presence;
        return now == Presence::Unknown ? rc == CURLE_OK && !stopped() : now == Presence::Absent;
    }

    // For an upload that failed: what became of the older file of the name.
    QString olderFileNote(const QString &name)
    {
        if (stopped())
            return {};
        return find(name).presence == Presence::Present
            ? QStringLiteral("; прежний файл %1 на сервере сохранён").arg(name)
            : QString();
    }

    // What an upload that failed after its file was sent leaves: the file on the way is deleted,
    // and named when the server keeps it.
    QString leftAfterFailure(const QString &part, const QString &name)
    {
        if (stopped()) {
            return QStringLiteral("; на сервере может остаться новый файл или его начало под именем %1; файл %2 на "
                                  "сервере не изменён")
                .arg(part, name);
        }
        QString note;
        if (!removed(part))
            note = QStringLiteral("; на сервере остался файл %1 (новый файл или его часть): сервер не дал его удалить").arg(part);
        return note + olderFileNote(name);
    }

    // A rename on the server, and what the server holds afterwards.
    struct Moved
    {
        enum Step { Done, Refused, Claimed, Stopped } step = Stopped;
        CURLcode rc = CURLE_OK;
        Transfer t;
        Found from, to;
    };
    // `size` is the file's when known: the new name must show it, and the old name none.
    Moved rename(const QString &from, const QString &to, qint64 size)
    {
        Moved m;
        m.rc = command(hostPart + '/', {"RNFR " + absolutePath(from), "RNTO " + absolutePath(to)}, m.t);
        if (stopped())
            return m;
        if (m.rc != CURLE_OK) {
            m.step = Moved::Refused;
            return m;
        }
        // The reply alone is no proof: some hosts confirm a rename and do nothing.
        m.to = find(to);
        m.from = find(from);
        if (stopped())
            return m;
        const bool arrived = m.to.presence == Presence::Unknown
                             || (m.to.presence == Presence::Present && m.to.oddSize.isEmpty()
                                 && (size < 0 || m.to.size < 0 || m.to.size == size));
        m.step = arrived && m.from.presence != Presence::Present ? Moved::Done : Moved::Claimed;
        return m;
    }

    // A rename the server confirmed and did not make: where the new and the older file are.
    QString claimedRename(const QString &what, const QString &part, const QString &name, const Moved &m)
    {
        QString text = prefix(what) + QStringLiteral("сервер ответил, что переименовал %1 в %2, но не сделал этого").arg(part, name);
        text += m.from.presence == Presence::Present ? QStringLiteral(": новый файл остался на сервере под именем %1").arg(part)
                                                     : QStringLiteral(": нового файла на сервере нет");
        if (m.to.presence == Presence::Present)
            text += QStringLiteral("; прежний файл %1 на сервере сохранён").arg(name);
        return text;
    }

    Error upload(QFile &file, const QString &name, QString *leftBehind)
    {
        const QString what = QStringLiteral("передача файла ") + name;
        const QString interrupted = prefix(what) + QStringLiteral("передача прервана");
        QString partName;
        if (Error e = freeName(name, QStringLiteral("part"), &partName))
            return prefix(what) + *e;
        const qint64 size = file.size();
        Transfer t;
        t.source = &file;
        t.bound = size;
        prepare(folderUrl(folders) + encodeSegment(partName), t);
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, readSource);
        curl_easy_setopt(handle, CURLOPT_READDATA, &t);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
        {
            const std::lock_guard<std::mutex> hold(sockets.lock);
            sockets.uploading = true;
            sockets.closeWithinMs = limits.responseSeconds * 1000;
        }
        const CURLcode rc = perform(t);
        {
            const std::lock_guard<std::mutex> hold(sockets.lock);
            sockets.uploading = false;
        }
        noteTransfer();
        file.close();
        if (rc != CURLE_OK)
            return describe(rc, what, t) + leftAfterFailure(partName, name);

        // A 226 is no proof: some hosts confirm a file and keep nothing of it.
        const Found arrived = find(partName);
        if (stopped())
            return interrupted + leftAfterFailure(partName, name);
        if (!arrived.oddSize.isEmpty()) {
            return prefix(what)
                   + QStringLiteral("сервер подтвердил приём файла, но на вопрос о его размере ответил %1, а это не размер файла")
                         .arg(MessageText::quoted(QString::fromLatin1(arrived.oddSize)))
                   + leftAfterFailure(partName, name);
        }
        if (arrived.presence == Presence::Absent || (arrived.size >= 0 && arrived.size != size)) {
            return prefix(what)
                   + QStringLiteral("сервер подтвердил приём файла, но хранит из него %1 байт из %2")
                         .arg(std::max<qint64>(arrived.size, 0))
                         .arg(size)
                   + leftAfterFailure(partName, name);
        }

        const Moved placed = rename(partName, name, size);
        switch (placed.step) {
        case Moved::Done: return std::nullopt;
        case Moved::Stopped:
            return interrupted
                   + QStringLiteral(", когда сервер переименовывал %1 в %2: новый файл на сервере под одним из этих имён")
                         .arg(partName, name);
        case Moved::Claimed: return claimedRename(what, partName, name, placed);
        case Moved::Refused: break;
        }
        const QString refused = describe(placed.rc, what, placed.t);
        const QString partLeft = QStringLiteral("; сервер не переименовал %1 в %2: новый файл остался под именем %1").arg(partName, name);

        const Found older = find(name);
        if (stopped())
            return refused + partLeft;
        if (older.presence != Presence::Present)
            return refused + partLeft;
        // Servers that rename only onto a free name: the older file steps aside for the moment.
        const QString kept = QStringLiteral("; прежний файл %1 на сервере сохранён").arg(name);
        QString asideName;
        if (freeName(name, QStringLiteral("old"), &asideName))
            return refused + partLeft + kept;
        const qint64 olderSize = older.oddSize.isEmpty() ? older.size : -1;
        const Moved aside = rename(name, asideName, olderSize);
        if (aside.step == Moved::Stopped) {
            return interrupted
                   + QStringLiteral(", когда сервер переименовывал прежний файл %1 в %2: прежний файл на сервере под "
                                    "одним из этих имён, новый — под именем %3")
                         .arg(name, asideName, partName);
        }
        if (aside.step != Moved::Done) {
            if (aside.step == Moved::Claimed && aside.from.presence != Presence::Present) {
                return refused + partLeft
                       + QStringLiteral("; сервер ответил, что переименовал прежний файл %1 в %2, но под именем %2 "
                                        "его нет, а под именем %1 его уже нет")
                             .arg(name, asideName);
            }
            return refused + partLeft + kept;
        }
        const Moved put = rename(partName, name, size);
        if (put.step == Moved::Done) {
            if (!removed(asideName) && leftBehind) {
                *leftBehind = QStringLiteral("на сервере остался прежний файл %1 под именем %2: сервер не дал его удалить")
                                  .arg(name, asideName);
            }
            return std::nullopt;
        }
        if (put.step == Moved::Stopped) {
            return interrupted
                   + QStringLiteral(", когда сервер переименовывал %1 в %2: новый файл на сервере под одним из этих имён, "
                                    "прежний — под именем %3")
                         .arg(partName, name, asideName);
        }
        // The new file did not take the name: the older one goes back.
        const Moved back = rename(asideName, name, olderSize);
        if (back.step == Moved::Done)
            return (put.step == Moved::Claimed ? claimedRename(what, partName, name, put) : refused + partLeft) + kept;
        return prefix(what)
               + QStringLiteral("сервер не дал поставить новый файл на место прежнего: новый остался на сервере "
                                "под именем %1, прежний — под именем %2")
                     .arg(partName, asideName);
    }

    void close()
    {
        if (!handle)
            return;
        CURL *h = handle;
        handle = nullptr;
        // The goodbye is said, its answer not awaited: a server silent now would hold the caller
        // for the whole reply bound, and the files are settled already.
        cutSockets();
        curl_easy_cleanup(h);
    }
};

FtpClient::FtpClient()
    : d(std::make_unique<Impl>())
{
    initCurlOnce();
}

FtpClient::~FtpClient()
{
    d->abandoned = true;
    d->close();
}

void FtpClient::setLimits(const Limits &limits)
{
    d->limits = limits;
}

void FtpClient::setCaFile(const QString &path)
{
    d->caFile = QFile::encodeName(path);
}

void FtpClient::setSystemCaFile(const QString &path)
{
    d->systemCaFile = QFile::encodeName(path);
}

void FtpClient::setTlsRequired(bool required)
{
    d->tlsRequired = required;
}

FtpClient::Protection FtpClient::lastTransfer() const
{
    return d->lastTransfer;
}

FtpClient::Protection FtpClient::login() const
{
    return d->login;
}

FtpClient::TlsRefusal FtpClient::tlsRefused() const
{
    return d->tlsRefused;
}

void FtpClient::setClearData(bool clear)
{
    d->clearData = clear;
}

void FtpClient::setClock(const Clock *clock)
{
    d->clock = clock;
}

void FtpClient::setStatusHandler(StatusHandler handler)
{
    d->status = std::move(handler);
}

void FtpClient::setProgressHandler(ProgressHandler handler)
{
    d->progress = std::move(handler);
}

bool FtpClient::connected() const
{
    return d->connected;
}

bool FtpClient::busy() const
{
    return d->busy;
}

void FtpClient::cancel()
{
    d->cancelled = true;
    d->cutSockets();
}

void FtpClient::abandon()
{
    d->abandoned = true;
    d->cutSockets();
}

QString FtpClient::currentFolder() const
{
    return d->folders.join(QLatin1Char('/'));
}

namespace {

// Marks the client busy for one call and refuses a second call while the first one waits.
class Call
{
public:
    explicit Call(std::atomic_bool &busy)
        : m_busy(busy)
        , m_refused(busy.exchange(true))
    {
    }
    ~Call()
    {
        if (!m_refused)
            m_busy = false;
    }
    bool refused() const { return m_refused; }

private:
    std::atomic_bool &m_busy;
    bool m_refused;
};

const QString kBusy = QStringLiteral("FTP: предыдущая операция ещё не закончена");
const QString kNotConnected = QStringLiteral("FTP: нет соединения с сервером");

// Why a call on the open connection cannot run: another is still running, or none is open.
Error refusal(const Call &call, bool connected)
{
    if (call.refused())
        return kBusy;
    if (!connected)
        return kNotConnected;
    return std::nullopt;
}

} // namespace

Error FtpClient::connect(const FtpAccount &account)
{
    Call call(d->busy);
    if (call.refused())
        return kBusy;
    if (d->connected || d->handle) {
        d->close();
        d->connected = false;
        d->say(QStringLiteral("Соединение закрыто"));
    }
    // A stop holds for every call of the connection it came in: a caller that goes on after a
    // failed step it may pass over hears of the stop from the next one.
    d->cancelled = false;
    d->account = account;
    d->folders.clear();
    d->lastTransfer = Protection::None;
    d->login = Protection::None;
    d->tlsRefused = TlsRefusal::None;

    // The host goes into a URL: only a name or an address, nothing that would change the URL.
    const QByteArray host = QUrl::toAce(account.host.trimmed());
    bool hostOk = !host.isEmpty();
    for (const char c : host) {
        if (!(QChar::fromLatin1(c).isLetterOrNumber() || c == '.' || c == '-' || c == '_' || c == ':'))
            hostOk = false;
    }
    if (!hostOk)
        return QStringLiteral("FTP: неверный адрес сервера \"%1\"").arg(account.host);
    if (account.port < 1 || account.port > 65535)
        return QStringLiteral("FTP: неверный порт %1").arg(account.port);
    if (!safeName(account.user) || !safeName(account.password))
        return QStringLiteral("FTP: имя пользователя или пароль содержат перевод строки");
    d->hostPart = "ftp://" + (host.contains(':') ? '[' + host + ']' : host) + ':' + QByteArray::number(account.port);

    d->say(QStringLiteral("Соединение с сервером %1:%2").arg(account.host).arg(account.port));
    Transfer t;
    const CURLcode rc = d->command(d->hostPart + '/', {}, t);
    if (rc != CURLE_OK) {
        if (rc == CURLE_USE_SSL_FAILED)
            d->tlsRefused = d->tls.protRefused ? TlsRefusal::Data : TlsRefusal::Login;
        const QString error = d->describe(rc, QStringLiteral("соединение"), t);
        d->close();
        return error;
    }
    d->login = d->tls.controlProtected ? Protection::Tls : Protection::Plain;
    char *entry = nullptr;
    curl_easy_getinfo(d->handle, CURLINFO_FTP_ENTRY_PATH, &entry);
    d->entryPath = entry ? QByteArray(entry) : QByteArray("/");
    if (!d->entryPath.endsWith('/'))
        d->entryPath += '/';
    d->connected = true;
    d->say(QStringLiteral("Соединение установлено"));
    return std::nullopt;
}

void FtpClient::disconnect()
{
    Call call(d->busy);
    if (call.refused()) {
        cancel();
        return;
    }
    const bool wasOpen = d->connected;
    d->close();
    d->connected = false;
    d->folders.clear();
    if (wasOpen)
        d->say(QStringLiteral("Соединение закрыто"));
}

Error FtpClient::makeFolder(const QString &name)
{
    Call call(d->busy);
    if (Error e = refusal(call, d->connected))
        return e;
    if (!safeName(name) || name.isEmpty())
        return QStringLiteral("FTP: недопустимое имя папки \"%1\"").arg(name);
    Transfer t;
    const CURLcode rc = d->command(d->hostPart + '/', {"MKD " + d->absolutePath(name)}, t);
    if (rc != CURLE_OK)
        return d->describe(rc, QStringLiteral("создание папки ") + name, t);
    return std::nullopt;
}

Error FtpClient::changeFolder(const QString &name)
{
    Call call(d->busy);
    if (Error e = refusal(call, d->connected))
        return e;
    if (!safeName(name))
        return QStringLiteral("FTP: недопустимое имя папки \"%1\"").arg(name);
    const QStringList target = d->folders + splitFolder(name);
    Transfer t;
    const CURLcode rc = d->command(d->folderUrl(target), {}, t);
    if (rc != CURLE_OK)
        return d->describe(rc, QStringLiteral("переход в папку ") + name, t);
    d->folders = target;
    return std::nullopt;
}

Error FtpClient::fileExists(const QString &name, bool *exists)
{
    *exists = false;
    Call call(d->busy);
    if (Error e = refusal(call, d->connected))
        return e;
    Transfer t;
    const CURLcode rc = d->list(name, exists, t);
    if (t.overLimit)
        return d->prefix(QStringLiteral("список файлов")) + QStringLiteral("больше %1, чтение прервано").arg(sizeText(t.limit));
    if (rc != CURLE_OK)
        return d->describe(rc, QStringLiteral("список файлов"), t);
    return std::nullopt;
}

Error FtpClient::upload(const QString &localFile, const QString &remoteName, QString *leftBehind)
{
    if (leftBehind)
        leftBehind->clear();
    Call call(d->busy);
    if (Error e = refusal(call, d->connected))
        return e;
    if (Error e = fileNameRefusal(remoteName))
        return e;
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Не удалось открыть файл %1: %2").arg(localFile, file.errorString());
    d->say(QStringLiteral("Передача файла ") + remoteName);
    return d->upload(file, remoteName, leftBehind);
}

Error FtpClient::download(const QString &remoteName, QByteArray *data, qint64 maxBytes)
{
    QByteArray received;
    bool whole = false;
    if (Error e = downloadHead(remoteName, maxBytes, &received, &whole))
        return e;
    if (!whole)
        return QStringLiteral("FTP: файл %1 больше %2, загрузка прервана").arg(remoteName, sizeText(maxBytes));
    *data = std::move(received);
    return std::nullopt;
}

Error FtpClient::downloadHead(const QString &remoteName, qint64 maxBytes, QByteArray *data, bool *whole)
{
    *whole = false;
    Call call(d->busy);
    if (Error e = refusal(call, d->connected))
        return e;
    if (Error e = fileNameRefusal(remoteName))
        return e;
    d->say(QStringLiteral("Загрузка файла ") + remoteName);
    Transfer t;
    t.limit = maxBytes;
    t.keepHead = true;
    t.bound = maxBytes;
    d->prepare(d->folderUrl(d->folders) + encodeSegment(remoteName), t);
    const CURLcode rc = d->perform(t);
    d->noteTransfer();
    if (rc != CURLE_OK && !t.overLimit)
        return d->describe(rc, QStringLiteral("загрузка файла ") + remoteName, t);
    *whole = !t.overLimit;
    *data = std::move(t.received);
    return std::nullopt;
}
