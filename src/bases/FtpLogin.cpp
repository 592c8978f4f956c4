/*
 * Logs an FTP client in, requiring TLS from the servers listed in the marks file beside the
 * program. It reads the marks and connects with TLS required only for a marked server. When such a
 * server refuses TLS, it asks the user before one more connect without it, either for the login or
 * only for the file data. After a login over TLS it adds the server's mark and writes the list
 * back; a failed write is shown but does not fail the connection.
 */
#include "FtpLogin.h"

#include "Prompts.h"
#include "TextLines.h"

#include <QUrl>

namespace FtpLogin {
namespace {

// The key a server is remembered by: the host, trimmed, in ASCII form and in lower case, then the
// port. For example, " Example.COM " on port 21 gives "example.com:21".
QString markOf(const FtpAccount &account)
{
    return QString::fromLatin1(QUrl::toAce(account.host.trimmed()).toLower()) + QLatin1Char(':')
           + QString::number(account.port);
}

} // namespace

QString marksFileName()
{
    return QStringLiteral("FtpTls.txt");
}

Error connect(FtpClient &client, const FtpAccount &account, const QString &progDir, Prompts &prompts,
              const QString &files)
{
    const QString marksFile = progDir + marksFileName();
    const TextLines::Read read = TextLines::read(marksFile);
    // Without the marks it is not known whether this server spoke TLS before: the password is
    // not risked, and the marks of the other servers are not written over.
    if (read.isFailed())
        return read.failure();
    QStringList marks = read.lines();
    const QString mark = markOf(account);
    const bool spokeTls = marks.contains(mark);

    client.setTlsRequired(spokeTls);
    client.setClearData(false);
    Error e = client.connect(account);
    // The client is asked how TLS was refused only after a failed connect to a marked server; any
    // other failure is returned as it is.
    const FtpClient::TlsRefusal refusal = e && spokeTls ? client.tlsRefused() : FtpClient::TlsRefusal::None;
    if (refusal != FtpClient::TlsRefusal::None) {
        const QString server = QStringLiteral("Сервер FTP %1:%2 ").arg(account.host).arg(account.port);
        const QString question = refusal == FtpClient::TlsRefusal::Login
            ? server + QStringLiteral("раньше принимал пароль по защищённому соединению (TLS), а сейчас "
                                      "отказался от него. Так бывает, когда соединение перехватывают.\r"
                                      "Отправить пароль открытым текстом?")
            : server + QStringLiteral("принял пароль по защищённому соединению (TLS), но отказался шифровать "
                                      "передачу файлов. Так бывает, когда соединение перехватывают.\r"
                                      "Передать %1 открытым текстом?")
                           .arg(files);
        const Prompts::Button answer =
            prompts.askWithDefault(QStringLiteral("Нет защищённого соединения"), question, Prompts::Yes | Prompts::No,
                                   Prompts::Icon::Warning, Prompts::No);
        if (answer != Prompts::Yes)
            return e;
        // The password still goes encrypted where the server takes it so.
        if (refusal == FtpClient::TlsRefusal::Login)
            client.setTlsRequired(false);
        else
            client.setClearData(true);
        e = client.connect(account);
    }
    if (e)
        return e;
    // A server that is already marked is not appended again, so each mark stays in the list once.
    if (client.login() == FtpClient::Protection::Tls && !spokeTls) {
        marks.append(mark);
        if (Error saved = TextLines::write(marksFile, marks))
            prompts.showError(*saved);
    }
    return std::nullopt;
}

} // namespace FtpLogin
