#include "ExportFixture.h"

#include "Documents.h"
#include "ExportFiles.h"
#include "Language.h"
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
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Owner
{
    uid_t uid = uid_t(-1);
    mode_t access = 0;
};

Owner ownerOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_uid, mode_t(st.st_mode & 07777)};
}

// Set only in the copy of this program that another user runs.
const char OtherUserCase[] = "DRAVELIN_OTHER_USER_CASE";

} // namespace

TEST(DocumentFolder, PrivateToItsUserAndGoneAtTheEnd)
{
    QTemporaryDir parent;
    QString first, second;
    {
        Documents::Folder a(parent.path());
        Documents::Folder b(parent.path());
        ASSERT_EQ(a.path(&first), std::nullopt);
        ASSERT_EQ(b.path(&second), std::nullopt);
        // One folder a run: a second instance of the same user keeps its documents apart.
        EXPECT_NE(first, second);
        EXPECT_TRUE(first.startsWith(parent.path() + QStringLiteral("/Дравелин мульти документы-")));
        const Owner o = ownerOf(first);
        EXPECT_EQ(o.uid, ::geteuid());
        EXPECT_EQ(o.access, mode_t(0700));
        ASSERT_EQ(SaveFile::write(first + QStringLiteral("Отчет.docx"), "doc"), std::nullopt);
        QString again;
        ASSERT_EQ(a.path(&again), std::nullopt);
        EXPECT_EQ(again, first);
    }
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST(DocumentFolder, RuntimeFolderOnlyWhenItIsTheUsersOwn)
{
    QTemporaryDir dir;
    const QString runtime = dir.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(Documents::Folder::defaultParent(), runtime);
    // Open to others: not a runtime folder to trust; the cache folder serves.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                       | QFile::ExeOther | QFile::WriteOther);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/dravelin");
    EXPECT_EQ(Documents::Folder::defaultParent(), cache);
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(Documents::Folder::defaultParent(), cache);
    if (!old.isEmpty())
        qputenv("XDG_RUNTIME_DIR", old);
}

// The part of the next test that runs as another user: it makes its own folder in its runtime
// folder and cannot look into the first user's.
TEST(DocumentFolder, OtherUserSide)
{
    if (qEnvironmentVariableIsEmpty(OtherUserCase))
        GTEST_SKIP() << "runs only as the second user of TwoUsersEachHaveTheirOwn";
    QString folder;
    {
        Documents::Folder mine;
        ASSERT_EQ(mine.path(&folder), std::nullopt);
        EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/')));
        EXPECT_EQ(ownerOf(folder).uid, ::geteuid());
        EXPECT_EQ(ownerOf(folder).access, mode_t(0700));
        EXPECT_EQ(SaveFile::write(folder + QStringLiteral("Паспорт.xlsx"), "xlsx"), std::nullopt);
        const QString others = qEnvironmentVariable(OtherUserCase);
        EXPECT_TRUE(QDir(others).entryList(QDir::Files).isEmpty());
        EXPECT_FALSE(QFile(others + QStringLiteral("Отчет.docx")).open(QIODevice::ReadOnly));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(DocumentFolder, TwoUsersEachHaveTheirOwn)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::geteuid() != 0 || setpriv.isEmpty())
        GTEST_SKIP() << "needs root and setpriv to run a second user";
    const uid_t nobody = 65534;
    QTemporaryDir base;
    QFile::setPermissions(base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                           | QFile::ExeOther);
    const QString firstRuntime = base.path() + QStringLiteral("/first");
    const QString secondRuntime = base.path() + QStringLiteral("/second");
    for (const QString &d : {firstRuntime, secondRuntime}) {
        QDir().mkpath(d);
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ASSERT_EQ(::chown(QFile::encodeName(secondRuntime).constData(), nobody, nobody), 0);

    Documents::Folder first(firstRuntime);
    QString mine;
    ASSERT_EQ(first.path(&mine), std::nullopt);
    ASSERT_EQ(SaveFile::write(mine + QStringLiteral("Отчет.docx"), "doc"), std::nullopt);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), secondRuntime);
    env.insert(QStringLiteral("HOME"), secondRuntime);
    env.insert(QString::fromLatin1(OtherUserCase), mine);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A shard of the suite would pass its share on: the second user runs its one test whole.
    for (const char *sharding : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        env.remove(QString::fromLatin1(sharding));
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(setpriv, {QStringLiteral("--reuid=%1").arg(nobody), QStringLiteral("--regid=%1").arg(nobody),
                           QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                           QStringLiteral("--gtest_filter=DocumentFolder.OtherUserSide")});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(second.readAll());
    EXPECT_EQ(second.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    // The second user's documents went with their run; the first user's are still there.
    EXPECT_TRUE(QDir(secondRuntime).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_EQ(readBytes(mine + QStringLiteral("Отчет.docx")), QByteArray("doc"));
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
        EXPECT_TRUE(ExportFiles::showUnsaved(p.session, "docx bytes", QStringLiteral("Отчет"), QStringLiteral(".docx")));
        const QStringList docs = TempDocumentsHere(p).documents();
        ASSERT_EQ(docs.size(), 1);
        // The document stays written either way, where the message says.
        EXPECT_EQ(readBytes(docs[0]), QByteArray("docx bytes"));
        const QString reason = QString::fromUtf8(c.reason);
        EXPECT_EQ(p.prompts.log, reason.isEmpty() ? QStringList()
                                                  : QStringList{QStringLiteral("error: Документ записан в файл\r") + docs[0]
                                                                + QLatin1Char('\r') + reason})
            << c.exitCode;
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
