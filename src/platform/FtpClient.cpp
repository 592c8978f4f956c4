#include "FtpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QUrl>

#include <curl/curl.h>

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
    std::atomic_bool *cancelled = nullptr;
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
    if (t->cancelled->load())
        return 1;
    const qint64 done = qint64(ulNow > 0 ? ulNow : dlNow);
    const qint64 total = qint64(ulTotal > 0 ? ulTotal : dlTotal);
    if (t->progress && *t->progress && done > 0 && (t->sinceReport.elapsed() >= 100 || done == total)) {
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
    bool tlsRefused = false;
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
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, transferInfo);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeReceived);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
        // TLS whenever the server offers it; its certificate and name checked (curl's defaults).
        curl_easy_setopt(handle, CURLOPT_USE_SSL, long(tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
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

    CURLcode perform()
    {
        CURLcode rc = CURLE_OK;
        CURL *h = handle;
        runAside([h, &rc] { rc = curl_easy_perform(h); });
        return rc;
    }

    // A plain request without a transfer: login, folder change or commands.
    CURLcode command(const QByteArray &url, const QList<QByteArray> &quote)
    {
        Transfer t;
        prepare(url, t);
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        curl_slist *list = nullptr;
        for (const QByteArray &q : quote)
            list = curl_slist_append(list, q.constData());
        if (list)
            curl_easy_setopt(handle, CURLOPT_QUOTE, list);
        const CURLcode rc = perform();
        curl_slist_free_all(list);
        return rc;
    }

    QString describe(CURLcode rc, const QString &what) const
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
        case CURLE_PEER_FAILED_VERIFICATION:
            cause = QStringLiteral("сертификат сервера не прошёл проверку, соединение прервано");
            break;
        case CURLE_SSL_CONNECT_ERROR: cause = QStringLiteral("не удалось установить защищённое соединение"); break;
        case CURLE_USE_SSL_FAILED:
            cause = QStringLiteral("сервер отказался от защищённого соединения (TLS), пароль не отправлен");
            break;
        case CURLE_SSL_CACERT_BADFILE:
            // Debian installs the system's file with a package that a minimal system lacks.
            cause = caFile.isEmpty()
                ? QStringLiteral("не читается системный файл сертификатов, установите пакет ca-certificates")
                : QStringLiteral("не читается файл сертификатов");
            break;
        default: break;
        }
        const QString detail = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(rc));
        if (cause.isEmpty())
            cause = detail;
        else if (!detail.isEmpty())
            cause += QStringLiteral(" (") + detail + QLatin1Char(')');
        return QStringLiteral("FTP %1:%2: %3: %4").arg(account.host).arg(account.port).arg(what, cause);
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

bool FtpClient::tlsRefused() const
{
    return d->tlsRefused;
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
    d->tlsRefused = false;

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
    const CURLcode rc = d->command(d->hostPart + '/', {});
    if (rc != CURLE_OK) {
        d->tlsRefused = rc == CURLE_USE_SSL_FAILED;
        const QString error = d->describe(rc, QStringLiteral("соединение"));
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
    const CURLcode rc = d->command(d->hostPart + '/', {"MKD " + d->absolutePath(name)});
    if (rc != CURLE_OK)
        return d->describe(rc, QStringLiteral("создание папки ") + name);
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
    const CURLcode rc = d->command(d->folderUrl(target), {});
    if (rc != CURLE_OK)
        return d->describe(rc, QStringLiteral("переход в папку ") + name);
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
    t.limit = d->limits.listingBytes;
    d->prepare(d->folderUrl(d->folders), t);
    curl_easy_setopt(d->handle, CURLOPT_DIRLISTONLY, 1L);
    const CURLcode rc = d->perform();
    d->noteTransfer();
    if (t.overLimit)
        return QStringLiteral("FTP: список файлов папки больше %1, чтение прервано").arg(sizeText(t.limit));
    if (rc != CURLE_OK)
        return d->describe(rc, QStringLiteral("список файлов"));
    // Some servers list names with their folder in front.
    for (const QByteArray &line : t.received.split('\n')) {
        QByteArray entry = line.trimmed();
        entry = entry.mid(entry.lastIndexOf('/') + 1);
        if (!entry.isEmpty() && QString::fromUtf8(entry) == name) {
            *exists = true;
            break;
        }
    }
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

    const QString partName = remoteName + QStringLiteral(".part");
    Transfer t;
    t.source = &file;
    d->prepare(d->folderUrl(d->folders) + encodeSegment(partName), t);
    curl_easy_setopt(d->handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(d->handle, CURLOPT_READFUNCTION, readSource);
    curl_easy_setopt(d->handle, CURLOPT_READDATA, &t);
    curl_easy_setopt(d->handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    curl_slist *rename = nullptr;
    rename = curl_slist_append(rename, ("RNFR " + d->absolutePath(partName)).constData());
    rename = curl_slist_append(rename, ("RNTO " + d->absolutePath(remoteName)).constData());
    curl_easy_setopt(d->handle, CURLOPT_POSTQUOTE, rename);
    CURLcode rc = d->perform();
    curl_slist_free_all(rename);
    d->noteTransfer();
    file.close();

    if (rc == CURLE_QUOTE_ERROR && !d->cancelled) {
        // Servers that refuse to rename onto an existing file: the old one goes only now that the
        // new one is complete beside it.
        rc = d->command(d->hostPart + '/', {"DELE " + d->absolutePath(remoteName), "RNFR " + d->absolutePath(partName),
                                            "RNTO " + d->absolutePath(remoteName)});
    }
    if (rc != CURLE_OK) {
        const QString error = d->describe(rc, QStringLiteral("передача файла ") + remoteName);
        if (!d->cancelled)
            d->command(d->hostPart + '/', {"*DELE " + d->absolutePath(partName)});
        return error;
    }
    return std::nullopt;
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
    d->prepare(d->folderUrl(d->folders) + encodeSegment(remoteName), t);
    const CURLcode rc = d->perform();
    d->noteTransfer();
    if (t.overLimit)
        return QStringLiteral("FTP: файл %1 больше %2, загрузка прервана").arg(remoteName, sizeText(maxBytes));
    if (rc != CURLE_OK)
        return d->describe(rc, QStringLiteral("загрузка файла ") + remoteName);
    *data = std::move(t.received);
    return std::nullopt;
}
