// The administrator check: who may go on with a guarded operation.
#include "TestSupport.h"

#include "AdminCheck.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The log entry a rejected password leaves after the prompt's own entry.
const QString Wrong = QStringLiteral("message: ") + AdminCheck::wrongPasswordMessage();

void writeGuard(const QString &file, const QString &line1)
{
    // Only the first line, the stored password, varies between tests; the other lines are the same
    // in every file written.
    writeBytes(file, crlfLines({line1, "", "Date or Quarter", "", "", "500", "30", "FTPsave_No"}));
}

} // namespace

TEST(AdminCheck, PromptAndAnswerDecide)
{
    // One digest made once: every row with it checks the same line.
    const QString hashed = AdminCheck::hashPassword(QStringLiteral("Secret"));
    const QString hashedCyrillic = AdminCheck::hashPassword(QStringLiteral("Пароль 1"));
    // An empty optional answer means the password prompt was cancelled.
    const std::optional<QString> cancel;
    const struct {
        const char *what;
        std::optional<QString> line1; // nothing: no settings file
        std::optional<QString> typed;  // nothing: cancelled
        bool goesOn;
        QStringList shown;
    } cases[] = {
        {"no settings file", std::nullopt, cancel, true, {}},
        {"empty password", QString(), cancel, true, {}},
        {"legacy clear, right", QStringLiteral("Secret"), QStringLiteral("Secret"), true, {"password"}},
        {"legacy clear, other case", QStringLiteral("Secret"), QStringLiteral("secret"), false, {"password", Wrong}},
        {"legacy clear, cancelled", QStringLiteral("Secret"), cancel, false, {"password"}},
        {"legacy clear, nothing typed", QStringLiteral("Secret"), QString(), false, {"password", Wrong}},
        {"legacy clear, Cyrillic", QStringLiteral("Пароль 1"), QStringLiteral("Пароль 1"), true, {"password"}},
        {"hashed, right", hashed, QStringLiteral("Secret"), true, {"password"}},
        {"hashed, other case", hashed, QStringLiteral("SECRET"), false, {"password", Wrong}},
        {"hashed, the digest itself typed", hashed, hashed, false, {"password", Wrong}},
        {"hashed, cancelled", hashed, cancel, false, {"password"}},
        {"hashed, nothing typed", hashed, QString(), false, {"password", Wrong}},
        {"hashed, Cyrillic", hashedCyrillic, QStringLiteral("Пароль 1"), true, {"password"}},
        {"malformed digest", QStringLiteral("pbkdf2-sha256$x$$"), QStringLiteral("pbkdf2-sha256$x$$"), false,
         {"password", Wrong}},
    };
    for (const auto &c : cases) {
        // Each case gets a fresh program folder, so no settings file carries over from an earlier
        // case.
        TempProgram p;
        p.session.DBFDir = p.dir() + QStringLiteral("DBF/");
        const QString file = p.session.DBFDir + QStringLiteral("Guard.cat");
        if (c.line1)
            writeGuard(file, *c.line1);
        else
            QFile::remove(file);
        // One answer is queued per case; when no prompt is shown (no file, or an empty password),
        // it stays unused and the log stays empty.
        p.prompts.passwords.push_back(c.typed);
        EXPECT_EQ(AdminCheck::passes(p.session), c.goesOn) << c.what;
        // A cancelled prompt logs only "password": no wrong-password message follows it.
        EXPECT_EQ(p.prompts.log, c.shown) << c.what;
    }
}

TEST(AdminCheck, EveryCheckReadsThePasswordAgain)
{
    TempProgram p;
    const QString file = p.dir() + QStringLiteral("DBF/Guard.cat");
    writeGuard(file, QStringLiteral("old"));
    // Three answers are queued for three checks: "old" passes against the clear line. After the
    // rewrite, "old" fails against the digest of "new" and "new" passes, so each call reads the
    // file again.
    p.prompts.passwords = {QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("new")};
    EXPECT_TRUE(AdminCheck::passes(p.session, file));
    writeGuard(file, AdminCheck::hashPassword(QStringLiteral("new")));
    EXPECT_FALSE(AdminCheck::passes(p.session, file));
    EXPECT_TRUE(AdminCheck::passes(p.session, file));
}

TEST(AdminCheck, DigestLines)
{
    const QString a = AdminCheck::hashPassword(QStringLiteral("Secret"));
    const QString b = AdminCheck::hashPassword(QStringLiteral("Secret"));
    // A digest line is made of sections separated by '$': the scheme, the iteration count, then
    // the salt in section 2.
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$100000$")));
    EXPECT_TRUE(AdminCheck::isHashed(a));
    EXPECT_FALSE(a.contains(QStringLiteral("Secret")));
    EXPECT_NE(a, b); // a fresh salt each time
    EXPECT_NE(a.section(QLatin1Char('$'), 2, 2), b.section(QLatin1Char('$'), 2, 2));
    for (const QString &line : {a, b}) {
        EXPECT_TRUE(AdminCheck::matches(line, QStringLiteral("Secret")));
        // A trailing space fails, so the typed text is compared without trimming.
        EXPECT_FALSE(AdminCheck::matches(line, QStringLiteral("Secret ")));
    }
    // The stored iteration count is the one used for checking.
    const QString light = AdminCheck::hashPassword(QStringLiteral("x"), 1000);
    EXPECT_TRUE(light.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_TRUE(AdminCheck::matches(light, QStringLiteral("x")));
    // No password stays no password.
    EXPECT_TRUE(AdminCheck::hashPassword(QString()).isEmpty());
    // Damaged lines match nothing.
    const QString parts = a.section(QLatin1Char('$'), 0, 2);
    // The lines below are, in order: only three sections, an extra section, an iteration count of
    // 0, a count of 99999999, and a last part of "!!!". Each must match nothing.
    for (const QString &bad : {parts, a + QStringLiteral("$x"), QString(a).replace(QStringLiteral("$100000$"), "$0$"),
                               QString(a).replace(QStringLiteral("$100000$"), "$99999999$"),
                               parts + QStringLiteral("$!!!")})
        EXPECT_FALSE(AdminCheck::matches(bad, QStringLiteral("Secret"))) << bad.toStdString();
}
