#include "ExportFixture.h"

#include "Documents.h"
#include "ExportFiles.h"
#include "Hourglass.h"
#include "Language.h"
#include "OpeningCursor.h"
#include "QtPrompts.h"
#include "SaveFile.h"
#include "System.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(DocumentFolder, KeptInTheProgramsFolderOfTheUsersDocuments)
{
    QTemporaryDir home;
    // The documents folder itself may be missing: both are made.
    const QString documents = home.path() + QStringLiteral("/Документы");
    const QString own = documents + QStringLiteral("/Дравелин мульти/");
    {
        Documents::Folder a(documents);
        Documents::Folder b(documents);
        QString first, second;
        ASSERT_EQ(a.path(&first), std::nullopt);
        ASSERT_EQ(b.path(&second), std::nullopt);
        EXPECT_EQ(first, own);
        EXPECT_EQ(second, own);
        ASSERT_EQ(SaveFile::write(Documents::freshPath(first, QStringLiteral("Отчет"), QStringLiteral(".docx")), "one"),
                  std::nullopt);
        // A second run (or a second window) never takes the first one's document.
        ASSERT_EQ(SaveFile::write(Documents::freshPath(second, QStringLiteral("Отчет"), QStringLiteral(".docx")), "two"),
                  std::nullopt);
    }
    // The documents outlive the run that made them.
    EXPECT_EQ(readBytes(own + QStringLiteral("Отчет.docx")), QByteArray("one"));
    EXPECT_EQ(readBytes(own + QStringLiteral("Отчет (2).docx")), QByteArray("two"));
}

TEST(DocumentFolder, UnwritablePlaceIsReportedWithItsName)
{
    QTemporaryDir home;
    // A file stands where the program's folder would be.
    ASSERT_EQ(SaveFile::write(home.path() + QStringLiteral("/Дравелин мульти"), "x"), std::nullopt);
    Documents::Folder f(home.path());
    QString folder;
    const Error e = f.path(&folder);
    ASSERT_TRUE(e);
    const QString own = home.path() + QStringLiteral("/Дравелин мульти");
    EXPECT_EQ(*e, QStringLiteral("Не удалось создать папку для документов %1: вместо папки %1 стоит файл").arg(own));
}

TEST(DocumentFolder, TheDesktopsDocumentsFolderOrDocumentsInTheHome)
{
    QTemporaryDir dir;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString home = dir.path() + QStringLiteral("/ivanov");
    const QString config = dir.path() + QStringLiteral("/config");
    QDir().mkpath(home);
    QDir().mkpath(config);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const bool testMode = QStandardPaths::isTestModeEnabled();
    QStandardPaths::setTestModeEnabled(false);
    // No folder settings of the desktop: "Documents" in the home folder.
    EXPECT_EQ(Documents::Folder::userDocuments(), home + QStringLiteral("/Documents"));
    // The desktop's folder settings name the documents folder, in the user's language.
    ASSERT_EQ(SaveFile::write(config + QStringLiteral("/user-dirs.dirs"),
                              "XDG_DOCUMENTS_DIR=\"$HOME/\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B\"\n"),
              std::nullopt);
    EXPECT_EQ(Documents::Folder::userDocuments(), home + QStringLiteral("/Документы"));
    QStandardPaths::setTestModeEnabled(testMode);
    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(DocumentOpener, NothingToOpenTheDocumentIsReportedWithItsPlace)
{
    struct Case {
        bool missing;
        int exitCode;
        const char *reason; // the message's last line; empty when the document was shown
    };
    const Case cases[] = {
        {false, 0, ""},
        {false, 3, "Открыть его нечем: на компьютере не настроена программа для файлов \".docx\"."},
        {false, 4, "Открыть его не удалось: программа xdg-open завершилась с кодом 4."},
        {true, 0, "Открыть его не удалось: не запускается программа xdg-open (пакет xdg-utils)."},
    };
    for (const Case &c : cases) {
        TempProgram p;
        p.launcher.fails = c.missing;
        p.launcher.answer = {true, c.exitCode};
        EXPECT_TRUE(ExportFiles::showDocument(p.session, "docx bytes", QStringLiteral("Отчет"), QStringLiteral(".docx")));
        const QStringList docs = TempDocumentsHere(p).documents();
        ASSERT_EQ(docs.size(), 1);
        // The document stays written either way, where the message says.
        EXPECT_EQ(readBytes(docs[0]), QByteArray("docx bytes"));
        const QString reason = QString::fromUtf8(c.reason);
        EXPECT_EQ(p.prompts.log, reason.isEmpty() ? QStringList()
                                                  : QStringList{QStringLiteral("error: Документ записан в файл\r") + docs[0]
                                                                + QLatin1Char('\r') + reason})
            << c.exitCode;
        // The user sees the document is coming, and that sign goes before a message that it will not.
        EXPECT_EQ(p.prompts.opening, reason.isEmpty() ? QList<bool>{true} : QList<bool>({true, false})) << c.exitCode;
    }
}

TEST(DocumentOpener, SystemLauncherHandsOnTheProgramsAnswer)
{
    SystemLauncher launcher;
    struct Case {
        QString program;
        QStringList arguments;
        Launcher::Answer expected;
    };
    const Case cases[] = {
        {QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}, {true, 0}},
        {QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo no method >&2; exit 3")}, {true, 3}},
        {QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")}, {true, -1}},
        {QStringLiteral("/nonexistent/dravelin-opener"), {}, {false, -1}},
    };
    for (const Case &c : cases) {
        std::optional<Launcher::Answer> got;
        launcher.run(c.program, c.arguments, [&got](const Launcher::Answer &a) { got = a; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 30000)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(got->started, c.expected.started) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(got->exitCode, c.expected.exitCode) << c.arguments.join(' ').toStdString();
    }
}

namespace {

// Runs act on the next modal dialog of type T once it shows; gives up after a few seconds.
template<typename T>
void whenModal(std::function<void(T *)> act)
{
    // The pending timer owns the attempt; the attempt sees itself weakly, or it never goes.
    auto attempt = std::make_shared<std::function<void(int)>>();
    *attempt = [act, self = std::weak_ptr(attempt)](int triesLeft) {
        if (triesLeft == 0)
            return;
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget()))
            act(d);
        else if (auto again = self.lock())
            QTimer::singleShot(10, [again, triesLeft] { (*again)(triesLeft - 1); });
    };
    QTimer::singleShot(0, [attempt] { (*attempt)(500); });
}

} // namespace

TEST(Language, RussianWhateverTheSystemLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale::c()); // as with LANG=C
    ASSERT_TRUE(Language::useRussian()) << "Qt's Russian translations (qt6-translations-l10n) are missing";

    EXPECT_EQ(QLocale().standaloneMonthName(12), QStringLiteral("декабрь"));
    EXPECT_EQ(QLocale().standaloneDayName(1, QLocale::ShortFormat), QStringLiteral("пн"));
    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2024, 12, 5));
    auto *month = calendar.findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_TRUE(month);
    EXPECT_EQ(month->text().toLower(), QStringLiteral("декабрь"));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Close)->text().remove(QLatin1Char('&')), QStringLiteral("Закрыть"));

    for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    QLocale::setDefault(before);
}

TEST(OpeningCursor, BusyForAWhileWithoutComingBetweenACommandAndItsHourglass)
{
    auto top = [] {
        const QCursor *c = QGuiApplication::overrideCursor();
        return c ? c->shape() : Qt::ArrowCursor;
    };
    {
        // The command that opened the document still shows its hourglass: the busy cursor
        // waits for it to go, then stands for its time.
        OpeningCursor cursor(50);
        {
            Hourglass wait;
            cursor.start();
            QCoreApplication::processEvents();
            EXPECT_EQ(top(), Qt::WaitCursor);
            EXPECT_FALSE(cursor.shown());
        }
        EXPECT_TRUE(waitUntil([&] { return cursor.shown(); }));
        EXPECT_EQ(top(), Qt::BusyCursor);
        EXPECT_TRUE(waitUntil([] { return !QGuiApplication::overrideCursor(); }));
        EXPECT_FALSE(cursor.shown());
    }
    {
        OpeningCursor cursor(60000);
        cursor.start();
        EXPECT_TRUE(waitUntil([&] { return cursor.shown(); }));
        // Ended while another command's hourglass stands over it: that hourglass stays to its
        // command's end, and nothing is left over after it.
        {
            Hourglass wait;
            cursor.stop();
            QCoreApplication::processEvents();
            EXPECT_EQ(top(), Qt::WaitCursor);
        }
        EXPECT_TRUE(waitUntil([] { return !QGuiApplication::overrideCursor(); }));
        // A document that cannot be shown ends it at once.
        cursor.start();
        EXPECT_TRUE(waitUntil([&] { return cursor.shown(); }));
        cursor.stop();
        EXPECT_FALSE(QGuiApplication::overrideCursor());
    }
}

TEST(MessageBoxes, ShortMessageShowsItsWholeCaption)
{
    QtPrompts prompts;
    int width = 0, captionWidth = 0;
    whenModal<QMessageBox>([&](QMessageBox *box) {
        QFont bold = QApplication::font("QMdiSubWindowTitleBar");
        bold.setBold(true);
        captionWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
        width = box->width();
        box->accept();
    });
    prompts.showMessage(QStringLiteral("Да"));
    ASSERT_GT(captionWidth, 0);
    // Room for the caption and the title bar's icon and three buttons.
    EXPECT_GE(width, captionWidth + 3 * 24);
}
