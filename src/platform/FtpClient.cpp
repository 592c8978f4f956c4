#include "FtpClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <thread>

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
    bool overLimit = false;
    qint64 bound = 0;        // the bytes the request may move, for its deadline
    bool cancellable = true;
    std::atomic_bool *cancelled = nullptr;
    QDeadlineTimer deadline;
    qint64 deadlineMs = 0;
    bool overDeadline = false;
    QObject *context = nullptr;
    const FtpClient::ProgressHandler *progress = nullptr;
    QElapsedTimer sinceReport;
};

size_t writeReceived(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->limit >= 0 && t->received.size() + qint64(size * count) > t->limit) {
        // Returning less than was given ends the transfer.
        t->overLimit = true;
        return 0;
    }
    t->received.append(data, qsizetype(size * count));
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
    if (t->cancellable && t->cancelled->load())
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
        const FtpClient::ProgressHandler *handler = t->progress;
        QMetaObject::invokeMethod(
            t->context, [handler, done, total] {
                if (*handler)
                    (*handler)(done, total);
            },
            Qt::QueuedConnection);
    }
    return 0;
}

// What the server answered to the requests for TLS, read from the commands curl sends: the data
// connections are encrypted once "PROT P" is accepted, which only happens after "AUTH TLS" was.
// Nothing else of the exchange is kept (the password passes by here too).
struct TlsWatch
{
    bool authSent = false;
    bool controlProtected = false; // the server took "AUTH": the log-in goes encrypted
    bool protSent = false;
    bool dataProtected = false;
    bool protRefused = false;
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
        }
    } else if (type == CURLINFO_HEADER_IN && w->authSent) {
        // The answers that start the TLS handshake.
        w->authSent = false;
        w->controlProtected = line.startsWith("234") || line.startsWith("334");
    } else if (type == CURLINFO_HEADER_IN && w->protSent) {
        w->protSent = false;
        w->dataProtected = line.startsWith("2");
        w->protRefused = !w->dataProtected;
    }
    return 0;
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
    bool busy = false;
    Limits limits;
    StatusHandler status;
    ProgressHandler progress;
    std::atomic_bool cancelled{false};
    QObject context; // receives what the worker thread posts to the caller's thread
    char errorText[CURL_ERROR_SIZE] = {};
    QByteArray caFile;
    QByteArray systemCaFile;
    TlsWatch tls;
    bool tlsRequired = false;
    bool clearData = false;
    TlsRefusal tlsRefused = TlsRefusal::None;
    Protection lastTransfer = Protection::None;
    Protection login = Protection::None;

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
        // The progress callback ends a request at its deadline; curl's own limit, a little later,
        // covers any wait in which curl does not call it.
        t.deadlineMs = deadlineMs(t.bound);
        t.deadline.setRemainingTime(t.deadlineMs);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(t.deadlineMs + 2000));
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
        t.context = &context;
        t.progress = &progress;
        t.sinceReport.start();
    }

    // Runs fn on a worker thread and dispatches the caller's events until it ends.
    template <typename Fn>
    void runAside(Fn fn)
    {
        if (!QCoreApplication::instance()) {
            fn();
            return;
        }
        std::atomic_bool done{false};
        QObject *wake = &context;
        std::thread worker([&] {
            fn();
            done = true;
            QMetaObject::invokeMethod(wake, [] {}, Qt::QueuedConnection);
        });
        while (!done.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        worker.join();
    }

    CURLcode perform(Transfer &t)
    {
        CURLcode rc = CURLE_OK;
        CURL *h = handle;
        runAside([h, &rc] { rc = curl_easy_perform(h); });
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

    CURLcode command(const QByteArray &url, const QList<QByteArray> &quote)
    {
        Transfer t;
        return command(url, quote, t);
    }

    // Commands on the server's files that must not stop half-way (a file moved aside and not
    // back): the user's cancel waits for them, their deadline does not.
    CURLcode fileCommands(const QList<QByteArray> &quote)
    {
        Transfer t;
        t.cancellable = false;
        return command(hostPart + '/', quote, t);
    }

    enum class Presence { Absent, Present, Unknown };

    // Whether the current folder holds the file, and its size when the server tells (-1 otherwise).
    Presence presence(const QString &name, qint64 *size)
    {
        *size = -1;
        Transfer t;
        t.cancellable = false;
        prepare(folderUrl(folders) + encodeSegment(name), t);
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        const CURLcode rc = perform(t);
        if (rc == CURLE_OK) {
            curl_off_t length = -1;
            curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            *size = qint64(length);
            if (length >= 0)
                return Presence::Present;
        } else if (rc == CURLE_REMOTE_FILE_NOT_FOUND) {
            return Presence::Absent;
        }
        // A server without SIZE: its listing tells at least whether the file is there.
        bool listed = false;
        if (list(name, &listed, t) != CURLE_OK || t.overLimit)
            return Presence::Unknown;
        return listed ? Presence::Present : Presence::Absent;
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
        QString cause;
        switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST: cause = QStringLiteral("сервер не найден"); break;
        case CURLE_COULDNT_CONNECT: cause = QStringLiteral("сервер не отвечает"); break;
        case CURLE_LOGIN_DENIED: cause = QStringLiteral("сервер не принял имя пользователя или пароль"); break;
        case CURLE_REMOTE_ACCESS_DENIED: cause = QStringLiteral("нет доступа к папке на сервере"); break;
        case CURLE_REMOTE_FILE_NOT_FOUND: cause = QStringLiteral("файл не найден на сервере"); break;
        case CURLE_OPERATION_TIMEDOUT: cause = QStringLiteral("сервер не ответил вовремя"); break;
        case CURLE_ABORTED_BY_CALLBACK: cause = QStringLiteral("передача прервана"); break;
        case CURLE_QUOTE_ERROR: cause = QStringLiteral("сервер отказал в выполнении команды"); break;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            cause = QStringLiteral("соединение с сервером прервано");
            break;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_WEIRD_227_FORMAT:
            cause = QStringLiteral("сервер ответил не по правилам FTP");
            break;
        case CURLE_FTP_CANT_GET_HOST:
        case CURLE_FTP_ACCEPT_FAILED:
        case CURLE_FTP_ACCEPT_TIMEOUT:
        case CURLE_FTP_PORT_FAILED:
            cause = QStringLiteral("не удалось открыть соединение для передачи данных");
            break;
        case CURLE_UPLOAD_FAILED: cause = QStringLiteral("сервер отказался принять файл"); break;
        case CURLE_PARTIAL_FILE: cause = QStringLiteral("файл передан не полностью"); break;
        case CURLE_READ_ERROR: cause = QStringLiteral("не удалось прочитать файл на компьютере"); break;
        case CURLE_OUT_OF_MEMORY: cause = QStringLiteral("не хватило памяти"); break;
        case CURLE_PEER_FAILED_VERIFICATION:
            cause = QStringLiteral("сертификат сервера не прошёл проверку, соединение прервано");
            break;
        case CURLE_SSL_CONNECT_ERROR: cause = QStringLiteral("не удалось установить защищённое соединение"); break;
        case CURLE_USE_SSL_FAILED:
            cause = tls.protRefused
                ? QStringLiteral("сервер отказался шифровать передачу файлов (TLS), файлы не переданы")
                : QStringLiteral("сервер отказался от защищённого соединения (TLS), пароль не отправлен");
            break;
        case CURLE_SSL_CACERT_BADFILE:
            // Debian installs the system's file with a package that a minimal system lacks.
            cause = caFile.isEmpty()
                ? QStringLiteral("не читается системный файл сертификатов, установите пакет ca-certificates")
                : QStringLiteral("не читается файл сертификатов");
            break;
        default: cause = QStringLiteral("сбой обмена с сервером"); break;
        }
        if (t.overDeadline) {
            cause = QStringLiteral("не закончено за отведённые %1 с: сервер отвечает или передаёт данные слишком медленно")
                        .arg(std::max<qint64>(1, (t.deadlineMs + 500) / 1000));
        }
        const QString detail = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(rc));
        if (!detail.isEmpty())
            cause += QStringLiteral(" (") + detail + QLatin1Char(')');
        return prefix(what) + cause;
    }

    // For an upload that failed: what became of the older file of the name.
    QString olderFileNote(const QString &name)
    {
        if (cancelled)
            return {};
        qint64 size = -1;
        return presence(name, &size) == Presence::Present
            ? QStringLiteral("; прежний файл %1 на сервере сохранён").arg(name)
            : QString();
    }

    void close()
    {
        if (!handle)
            return;
        CURL *h = handle;
        handle = nullptr;
        // The goodbye to the server can wait for its answer; the window goes on meanwhile.
        runAside([h] { curl_easy_cleanup(h); });
    }
};

FtpClient::FtpClient()
    : d(std::make_unique<Impl>())
{
    initCurlOnce();
}

FtpClient::~FtpClient()
{
    d->cancelled = true;
    if (d->handle)
        curl_easy_cleanup(d->handle);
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
    explicit Call(bool &busy)
        : m_busy(busy)
        , m_refused(busy)
    {
        m_busy = true;
    }
    ~Call()
    {
        if (!m_refused)
            m_busy = false;
    }
    bool refused() const { return m_refused; }

private:
    bool &m_busy;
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
        d->cancelled = true;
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
    d->cancelled = false;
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
    d->cancelled = false;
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
    d->cancelled = false;
    Transfer t;
    const CURLcode rc = d->list(name, exists, t);
    if (t.overLimit)
        return QStringLiteral("FTP: список файлов папки больше %1, чтение прервано").arg(sizeText(t.limit));
    if (rc != CURLE_OK)
        return d->describe(rc, QStringLiteral("список файлов"), t);
    return std::nullopt;
}

Error FtpClient::upload(const QString &localFile, const QString &remoteName)
{
    Call call(d->busy);
    if (Error e = refusal(call, d->connected))
        return e;
    if (!safeName(remoteName) || remoteName.isEmpty() || remoteName.contains(QLatin1Char('/')))
        return QStringLiteral("FTP: недопустимое имя файла \"%1\"").arg(remoteName);
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Не удалось открыть файл %1: %2").arg(localFile, file.errorString());
    d->cancelled = false;
    d->say(QStringLiteral("Передача файла ") + remoteName);

    const QString what = QStringLiteral("передача файла ") + remoteName;
    const QString partName = remoteName + QStringLiteral(".part");
    const qint64 size = file.size();
    Transfer t;
    t.source = &file;
    t.bound = size;
    d->prepare(d->folderUrl(d->folders) + encodeSegment(partName), t);
    curl_easy_setopt(d->handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(d->handle, CURLOPT_READFUNCTION, readSource);
    curl_easy_setopt(d->handle, CURLOPT_READDATA, &t);
    curl_easy_setopt(d->handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    const CURLcode rc = d->perform(t);
    d->noteTransfer();
    file.close();
    if (rc != CURLE_OK) {
        const QString error = d->describe(rc, what, t);
        if (d->cancelled)
            return error;
        d->fileCommands({"*DELE " + d->absolutePath(partName)});
        return error + d->olderFileNote(remoteName);
    }

    // A 226 is no proof: some hosts confirm a file and keep nothing of it.
    qint64 stored = -1;
    const Impl::Presence arrived = d->presence(partName, &stored);
    if (arrived == Impl::Presence::Absent || (stored >= 0 && stored != size)) {
        d->fileCommands({"*DELE " + d->absolutePath(partName)});
        return d->prefix(what)
               + QStringLiteral("сервер подтвердил приём файла, но хранит из него %1 байт из %2")
                     .arg(std::max<qint64>(stored, 0))
                     .arg(size)
               + d->olderFileNote(remoteName);
    }

    const QByteArray part = d->absolutePath(partName);
    const QByteArray target = d->absolutePath(remoteName);
    Transfer renamed;
    renamed.cancellable = false;
    const CURLcode renameRc = d->command(d->hostPart + '/', {"RNFR " + part, "RNTO " + target}, renamed);
    if (renameRc == CURLE_OK)
        return std::nullopt;
    const QString refused = d->describe(renameRc, what, renamed);

    qint64 olderSize = -1;
    if (d->presence(remoteName, &olderSize) == Impl::Presence::Present) {
        // Servers that rename only onto a free name: the older file steps aside for the moment.
        const QString asideName = remoteName + QStringLiteral(".old");
        const QByteArray aside = d->absolutePath(asideName);
        if (d->fileCommands({"*DELE " + aside, "RNFR " + target, "RNTO " + aside}) == CURLE_OK) {
            if (d->fileCommands({"RNFR " + part, "RNTO " + target}) == CURLE_OK) {
                d->fileCommands({"*DELE " + aside});
                return std::nullopt;
            }
            if (d->fileCommands({"RNFR " + aside, "RNTO " + target}) != CURLE_OK) {
                return d->prefix(what)
                       + QStringLiteral("сервер не дал поставить новый файл на место прежнего: новый остался на сервере "
                                        "под именем %1, прежний — под именем %2")
                             .arg(partName, asideName);
            }
        }
        return refused
               + QStringLiteral("; сервер не переименовал %1 в %2: новый файл остался под именем %1; прежний файл %2 "
                                "на сервере сохранён")
                     .arg(partName, remoteName);
    }
    return refused + QStringLiteral("; сервер не переименовал %1 в %2: новый файл остался под именем %1")
                         .arg(partName, remoteName);
}

Error FtpClient::download(const QString &remoteName, QByteArray *data, qint64 maxBytes)
{
    Call call(d->busy);
    if (Error e = refusal(call, d->connected))
        return e;
    if (!safeName(remoteName) || remoteName.isEmpty() || remoteName.contains(QLatin1Char('/')))
        return QStringLiteral("FTP: недопустимое имя файла \"%1\"").arg(remoteName);
    d->cancelled = false;
    d->say(QStringLiteral("Загрузка файла ") + remoteName);
    Transfer t;
    t.limit = maxBytes;
    t.bound = maxBytes;
    d->prepare(d->folderUrl(d->folders) + encodeSegment(remoteName), t);
    const CURLcode rc = d->perform(t);
    d->noteTransfer();
    if (t.overLimit)
        return QStringLiteral("FTP: файл %1 больше %2, загрузка прервана").arg(remoteName, sizeText(maxBytes));
    if (rc != CURLE_OK)
        return d->describe(rc, QStringLiteral("загрузка файла ") + remoteName, t);
    *data = std::move(t.received);
    return std::nullopt;
}
