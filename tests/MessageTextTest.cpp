/*
 * MessageText is tested for four things: cutting single pieces of text, quoting and capping lists,
 * joining lists, and fitting a whole message. Cut text ends in one ellipsis character. Control
 * characters appear as \xNN escapes, and neither an escape nor a surrogate pair is split by a cut.
 * Lists past their cap end with a count of the names left out.
 */
#include "MessageText.h"

#include <gtest/gtest.h>

namespace {

// Ellipsis is the single character U+2026 that every cut text ends with.
const QString Ellipsis(QChar(0x2026));

} // namespace

TEST(MessageText, PieceShowsControlsAndCutsLongText)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    const struct {
        const char *trace;
        QString text;
        qsizetype max;
        QString expected;
    } cases[] = {
        {"short text as it is", QStringLiteral("С базой работает ПК-1 Иванов"), 200,
         QStringLiteral("С базой работает ПК-1 Иванов")},
        {"exactly the bound", QStringLiteral("abcde"), 5, QStringLiteral("abcde")},
        {"one past the bound", QStringLiteral("abcdef"), 5, QStringLiteral("abcde") + Ellipsis},
        {"controls shown", QStringLiteral("a\x01\x1b" "b"), 200, QStringLiteral("a\\x01\\x1bb")},
        {"a shown control not cut in half", QStringLiteral("ab\x01"), 4, QStringLiteral("ab") + Ellipsis},
        {"a pair not cut in half", QStringLiteral("ab") + smile, 3, QStringLiteral("ab") + Ellipsis},
        {"a pair kept whole", QStringLiteral("ab") + smile, 4, QStringLiteral("ab") + smile},
        {"megabytes cut at once", QString(3 << 20, QLatin1Char('x')), 200, QString(200, QLatin1Char('x')) + Ellipsis},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageText::piece(c.text, c.max), c.expected) << c.trace;
}

TEST(MessageText, ListsAreCappedAndCounted)
{
    QStringList many;
    for (int i = 1; i <= 20000; ++i)
        many.append(QStringLiteral("ссылка %1").arg(i));
    const QStringList three = many.mid(0, 3);

    EXPECT_EQ(MessageText::names(three), QStringLiteral("\"ссылка 1\", \"ссылка 2\", \"ссылка 3\""));
    // With a cap of 2, the remaining 20000 − 2 = 19998 names are counted rather than listed.
    EXPECT_EQ(MessageText::names(many, 2), QStringLiteral("\"ссылка 1\", \"ссылка 2\" и ещё 19998"));
    // A single 2M-character name is cut to PieceChars. The two quotes and the ellipsis add 3.
    EXPECT_EQ(MessageText::names({QString(1 << 21, QLatin1Char('x'))}).size(), MessageText::PieceChars + 3);

    EXPECT_EQ(MessageText::joined(three, QStringLiteral(", ")), QStringLiteral("ссылка 1, ссылка 2, ссылка 3"));
    EXPECT_EQ(MessageText::joined(many, QStringLiteral(", "), 2), QStringLiteral("ссылка 1, ссылка 2 и ещё 19998"));
    // With a "\r\n" separator, the count follows a separator on a line of its own.
    EXPECT_EQ(MessageText::joined(many, QStringLiteral("\r\n"), 2), QStringLiteral("ссылка 1\r\nссылка 2\r\nи ещё 19998"));
}

TEST(MessageText, WholeMessageIsFittedToTheScreen)
{
    QStringList lines;
    for (int i = 1; i <= 20000; ++i)
        lines.append(QStringLiteral("строка %1").arg(i));
    const QString tall = lines.join(QStringLiteral("\r\n"));
    const QString fittedTall = MessageText::fitted(tall);
    EXPECT_TRUE(fittedTall.startsWith(lines.mid(0, MessageText::MessageLines).join(QStringLiteral("\r\n")) + QLatin1Char('\n')));
    // MessageLines lines joined by CRLF hold MessageLines − 1 '\n' characters. The '\n' after the
    // last kept line makes MessageLines in total.
    EXPECT_EQ(fittedTall.count(QLatin1Char('\n')), MessageText::MessageLines);
    EXPECT_TRUE(fittedTall.endsWith(Ellipsis));

    const QString wide = QStringLiteral("Удаление невозможно.\r") + QString(3 << 20, QLatin1Char('x'));
    EXPECT_LE(MessageText::fitted(wide).size(), MessageText::MessageChars + 2);

    // What fits stays as it is, line ends and all.
    for (const QString &small : {QString(), QStringLiteral("Одна строка"), lines.mid(0, MessageText::MessageLines).join(QLatin1Char('\r'))})
        EXPECT_EQ(MessageText::fitted(small), small);
}
