#include "FtpLogin.h"

#include "Prompts.h"
#include "TextLines.h"

#include <QUrl>

namespace FtpLogin {
namespace {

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

Error connect(FtpClient &client, const FtpAccount &account, const QString &progDir, Prompts &prompts)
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
    Error e = client.connect(account);
    if (e && spokeTls && client.tlsRefused()) {
        const Prompts::Button answer = prompts.askWithDefault(
            QStringLiteral("Нет защищённого соединения"),
            QStringLiteral("Сервер FTP %1:%2 раньше принимал пароль по защищённому соединению (TLS), а сейчас "
                           "отказался от него. Так бывает, когда соединение перехватывают.\r"
                           "Отправить пароль открытым текстом?")
                .arg(account.host)
                .arg(account.port),
            Prompts::Yes | Prompts::No, Prompts::Icon::Warning, Prompts::No);
        if (answer != Prompts::Yes)
            return e;
        client.setTlsRequired(false);
        e = client.connect(account);
    }
    if (e)
        return e;
    if (client.login() == FtpClient::Protection::Tls && !spokeTls) {
        marks.append(mark);
        if (Error saved = TextLines::write(marksFile, marks))
            prompts.showError(*saved);
    }
    return std::nullopt;
}

} // namespace FtpLogin
