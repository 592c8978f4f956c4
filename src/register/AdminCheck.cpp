/*
 * Creates and checks the administrator password line. hashPassword derives a PBKDF2-SHA256 digest
 * with a random 16-byte salt and writes it with its iteration count. matches parses such a line
 * back, rejects counts and encodings it cannot use, derives again with the stored salt and
 * compares. passes reads the settings file at each call and asks for a password only when its
 * first line is not empty.
 */
#include "AdminCheck.h"

#include "Prompts.h"
#include "Session.h"
#include "TextLines.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace AdminCheck {

namespace {

const QString Prefix = QStringLiteral("pbkdf2-sha256$");
constexpr int SaltBytes = 16;
constexpr int DigestBytes = 32;
// A hand-edited line must not make a check run for minutes.
constexpr int MaxIterations = 10000000;

// Equal bytes, in a time that does not depend on where they differ.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // The loop runs over the longer array, padding the shorter with zero bytes, and a length
    // mismatch alone sets diff: "ab" against "ab\0" pad alike but still differ.
    const qsizetype n = std::max(a.size(), b.size());
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
        const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
        diff |= x ^ y;
    }
    return diff == 0;
}

QByteArray derive(const QString &clear, const QByteArray &salt, int iterations, int length)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, clear.toUtf8(), salt, iterations,
                                              quint64(length));
}

} // namespace

QString wrongPasswordMessage()
{
    return QStringLiteral("Не верный ввод пароля Администратора.") + QLatin1Char('\r')
           + QStringLiteral("Вероятно, у Вас нет права на удаление.");
}

QString hashPassword(const QString &clear, int iterations)
{
    if (clear.isEmpty())
        return QString();
    // Each hash gets a fresh salt from the system generator, so hashing the same password twice
    // gives different lines.
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray digest = derive(clear, salt, iterations, DigestBytes);
    return Prefix + QString::number(iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64())
           + QLatin1Char('$') + QString::fromLatin1(digest.toBase64());
}

bool isHashed(const QString &storedLine)
{
    return storedLine.startsWith(Prefix);
}

bool matches(const QString &storedLine, const QString &typed)
{
    if (!isHashed(storedLine))
        return sameBytes(storedLine.toUtf8(), typed.toUtf8());
    // After the prefix, "100000$<salt>$<digest>" splits into three parts, and base64 holds no '$',
    // so any other count means a damaged line.
    const QStringList parts = storedLine.mid(Prefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto digest = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The derived length follows the stored digest, capped at 64 bytes, so the typed text is
    // derived to exactly the stored digest's size.
    if (!salt || !digest || salt.decoded.isEmpty() || digest.decoded.isEmpty() || digest.decoded.size() > 64)
        return false;
    return sameBytes(derive(typed, salt.decoded, iterations, int(digest.decoded.size())), digest.decoded);
}

bool passes(const Session &session, const QString &settingsFile)
{
    const TextLines::Read settings = TextLines::read(settingsFile);
    if (settings.isFailed()) {
        // Whether a password is set is not known: the guarded command does not run.
        session.prompts().showError(QStringLiteral("Пароль администратора не проверен, действие не выполнено.\r\n")
                                    + *settings.failure());
        return false;
    }
    const QString stored = settings.line(0);
    // An empty first line means no password is set, so the operation goes on without a prompt.
    if (stored.isEmpty())
        return true;
    const auto typed = session.prompts().askPassword();
    // No typed text means the prompt was cancelled, and nothing is shown.
    if (!typed)
        return false;
    if (matches(stored, *typed))
        return true;
    session.prompts().showMessage(wrongPasswordMessage());
    return false;
}

bool passes(const Session &session)
{
    return passes(session, session.DBFDir + QStringLiteral("Guard.cat"));
}

} // namespace AdminCheck
