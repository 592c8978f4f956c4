// The FTP panel of the main window: opening it, sending from it, closing it, and the copy that
// the close of the window sends when the settings ask for it.
#include "FtpPanel.h"
#include "FtpServer.h"
#include "FtpsServer.h"
#include "FtpSettingsFile.h"
#include "TestSupport.h"

#include "Form1.h"

#include "ProgressFeedback.h"

#include <QAction>
#include <QApplication>
#include <QProgressDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// The FTP settings as the file holds them; a file that cannot be read fails the test.
FtpSettings ftpSettings(const QString &progDir)
{
    FtpSettings settings;
    const Error e = FtpSettingsFile::read(progDir, settings);
    EXPECT_FALSE(e) << e.value_or(QString()).toStdString();
    return settings;
}

struct PanelFixture
{
    // A window on a local base (or none), online, with the copy at closing on or off.
    void start(bool withBase = true, bool saveOnExit = false)
    {
        if (withBase) {
            dbf = p.makeBase();
            writeBytes(dbf + QStringLiteral("Guard.cat"),
                       crlfLines({"", "", "Date or Quarter", "", "", "500", "30", saveOnExit ? "FTPsave_Yes" : "FTPsave_No"}));
        }
        p.network.address = QStringLiteral("192.168.0.10");
        w = std::make_unique<Form1>(p.session);
        w->FormCreate();
        panel()->setFinishPause(0);
    }
    FtpPanel *panel() const { return FtpPanel::of(*w); }
    template <typename T = QWidget>
    T *c(const char *name) const
    {
        return w->ctl<T>(QString::fromLatin1(name));
    }
    void typeSettings(const QString &host = QStringLiteral("127.0.0.1"))
    {
        c<QLineEdit>("EditFtp")->setText(host);
        c<QLineEdit>("EditPort")->setText(QString::number(server.port()));
        c<QLineEdit>("EditLogin")->setText(QStringLiteral("user"));
        c<QLineEdit>("EditPass")->setText(QStringLiteral("pass"));
        c<QLineEdit>("EditWorkDir")->setText(QStringLiteral("reserve"));
    }
    QStringList onServer() const
    {
        QStringList names = QDir(server.path(QStringLiteral("reserve"))).entryList(QDir::Files);
        names.sort();
        return names;
    }

    FtpServer server;
    TempProgram p;
    QString dbf;
    std::unique_ptr<Form1> w;
};

// A click on a tab of the window's pages that is not the current one, delivered through the window
// system as a user's click is; the tab's index.
int clickOtherTab(Form1 &w)
{
    QTabBar *bar = w.PageC1()->tabBar();
    int other = 0;
    while (other < bar->count() && (other == bar->currentIndex() || !bar->isTabVisible(other)))
        ++other;
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, bar->mapTo(&w, bar->tabRect(other).center()));
    QCoreApplication::processEvents();
    return other;
}

// Runs act once after each line of the memo that starts with one of the beginnings, while the send
// goes on.
QMetaObject::Connection onLines(QPlainTextEdit *memo, const QStringList &beginnings, std::function<void(const QString &)> act)
{
    return QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, beginnings, act] {
        const QString line = memo->document()->lastBlock().text();
        for (const QString &b : beginnings) {
            if (line.startsWith(b))
                QTimer::singleShot(0, memo, [act, line] { act(line); });
        }
    });
}

} // namespace

TEST(FtpPanel, OpeningFromTheArchiveMenu)
{
    const struct
    {
        const char *what;
        bool withBase, readOnly, copyLeft;
        const char *message; // nullptr: none
        bool opens;
    } cases[] = {
        {"read-only", true, true, false, "message: Нельзя резервировать на FTP Базу \"Только чтение\"", false},
        {"no base", false, false, false, "message: База не выбрана", false},
        {"copy of a send left", true, false, true, nullptr, false},
        {"editable base", true, false, false, nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PanelFixture f;
        f.start(c.withBase);
        if (c.readOnly)
            f.p.session.readOnlyRun = true;
        if (c.copyLeft)
            QDir().mkpath(f.p.path(QStringLiteral("Reserv")));
        f.w->PageC1()->setCurrentIndex(2);
        f.c<QPlainTextEdit>("MemoS")->setPlainText(QStringLiteral("old lines"));
        // The menu item is disabled without a base; its handler still refuses on its own.
        f.panel()->ZipToFTPClick();

        EXPECT_EQ(f.p.prompts.log, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
        EXPECT_EQ(!f.c("sPanel13")->isHidden(), c.opens);
        if (c.opens) {
            EXPECT_EQ(f.w->PageC1()->currentIndex(), 0);
            EXPECT_TRUE(f.c<QPlainTextEdit>("MemoS")->toPlainText().isEmpty());
            EXPECT_EQ(f.c<QPushButton>("sBtnSendNew")->text(), QStringLiteral("Отправить датированный  zip"));
            EXPECT_EQ(f.c<QPushButton>("sBtnSendReplace")->text(), QStringLiteral("Заменить резервный файл"));
            EXPECT_EQ(f.c<QPushButton>("sBtnBoth")->text(), QStringLiteral("Оба файла в один клик"));
            for (const char *b : {"sBtnSendNew", "sBtnSendReplace", "sBtnBoth", "sBtnFinish", "BtnSetFtp"})
                EXPECT_TRUE(f.c(b)->isEnabled() && !f.c(b)->isHidden()) << b;
        }
    }
}

// A send from the panel, a send stopped for an empty field and the panel's "Закрыть".
TEST(FtpPanel, SendsAndCloses)
{
    PanelFixture f;
    ASSERT_TRUE(f.server.running());
    f.start();
    f.w->findChild<QAction *>(QStringLiteral("ZipToFTP"))->trigger();
    f.typeSettings();
    f.c<QPushButton>("sBtnSendNew")->click();

    EXPECT_EQ(f.onServer(), QStringList{QStringLiteral("L_15.03.2024-10.20.30_Base.zip")});
    EXPECT_TRUE(f.p.prompts.log.isEmpty()) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(f.c("sPanel13")->isHidden());
    EXPECT_TRUE(f.c<QPlainTextEdit>("MemoS")->toPlainText().endsWith(QStringLiteral("РезервЛокальнаябазы успешно сохранён.")));
    EXPECT_FALSE(f.c<QPlainTextEdit>("MemoS")->toPlainText().contains(QStringLiteral("pass")));
    EXPECT_TRUE(f.c("sBtnSendNew")->isEnabled());
    EXPECT_TRUE(f.c("sBtnSendReplace")->isEnabled());
    EXPECT_EQ(ftpSettings(f.p.dir()).port, QString::number(f.server.port()));

    f.w->findChild<QAction *>(QStringLiteral("ZipToFTP"))->trigger();
    f.c<QLineEdit>("EditFtp")->clear();
    f.c<QPushButton>("sBtnSendReplace")->click();
    EXPECT_EQ(f.p.prompts.log, QStringList{QStringLiteral("message: Не заполнены поля ввода данных FTP")});
    EXPECT_TRUE(QFileInfo(f.p.path(QStringLiteral("Reserv"))).isDir());
    EXPECT_TRUE(f.c("sBtnFinish")->isEnabled());
    f.c<QPushButton>("sBtnFinish")->click();
    EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("Reserv"))));
    EXPECT_TRUE(f.c("sPanel13")->isHidden());
    EXPECT_EQ(f.onServer().size(), 1);
}

// The panel tells whether the last send went encrypted: over TLS to a server that offers it, in
// plain FTP to one that does not.
TEST(FtpPanel, ShowsWhetherTheLastSendWasEncrypted)
{
    PanelFixture f;
    FtpsServer tls;
    ASSERT_TRUE(f.server.running() && tls.running());
    f.start();
    f.panel()->reserve().client().setCaFile(tls.caFile());
    auto *label = f.c<QLabel>("LblFtpSecurity");
    EXPECT_TRUE(label->isHidden()) << "nothing sent yet";
    const struct
    {
        int port;
        QString root;
        QString shown;
    } cases[] = {
        {tls.port(), tls.root(), QStringLiteral("Последняя передача на FTP зашифрована (TLS)")},
        {f.server.port(), f.server.root(), QStringLiteral("Последняя передача на FTP не зашифрована: сервер не предлагает TLS")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        f.w->findChild<QAction *>(QStringLiteral("ZipToFTP"))->trigger();
        f.typeSettings();
        f.c<QLineEdit>("EditPort")->setText(QString::number(c.port));
        f.c<QPushButton>("sBtnSendReplace")->click();
        EXPECT_TRUE(f.p.prompts.log.isEmpty()) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(QFileInfo::exists(c.root + QStringLiteral("reserve/Base.zip")));
        EXPECT_FALSE(label->isHidden());
        EXPECT_EQ(label->text(), c.shown);
    }
}

// A server that once took the password over TLS and now answers "AUTH TLS" with an error gets the
// password in plain text only when the user agrees; a send that fails is shown as failed, not
// with the encryption of the send before.
TEST(FtpPanel, RefusedTlsGetsThePasswordOnlyWhenTheUserAgrees)
{
    PanelFixture f;
    FtpsServer tls;
    ASSERT_TRUE(tls.running());
    f.start();
    f.panel()->reserve().client().setCaFile(tls.caFile());
    auto *label = f.c<QLabel>("LblFtpSecurity");
    const auto send = [&f, &tls](Prompts::Button answer) {
        f.p.prompts.log.clear();
        f.p.prompts.answers = {answer};
        f.w->findChild<QAction *>(QStringLiteral("ZipToFTP"))->trigger();
        f.typeSettings();
        f.c<QLineEdit>("EditPort")->setText(QString::number(tls.port()));
        f.c<QPushButton>("sBtnSendReplace")->click();
    };
    const QString question = QStringLiteral("ask: Нет защищённого соединения | Сервер FTP 127.0.0.1:%1 раньше принимал "
                                            "пароль по защищённому соединению (TLS), а сейчас отказался от него. Так "
                                            "бывает, когда соединение перехватывают.\rОтправить пароль открытым текстом?")
                                 .arg(tls.port());

    send(Prompts::No);
    EXPECT_TRUE(f.p.prompts.log.isEmpty()) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(label->text(), QStringLiteral("Последняя передача на FTP зашифрована (TLS)"));

    ASSERT_TRUE(tls.refuseTls());
    send(Prompts::No);
    ASSERT_EQ(f.p.prompts.log.size(), 2) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.p.prompts.log[0], question);
    EXPECT_TRUE(f.p.prompts.log[1].startsWith(QStringLiteral("error: FTP 127.0.0.1:%1: соединение: сервер отказался от "
                                                             "защищённого соединения (TLS), пароль не отправлен")
                                                  .arg(tls.port())))
        << f.p.prompts.log[1].toStdString();
    EXPECT_EQ(tls.plainPasswords(), 0);
    EXPECT_EQ(label->text(), QStringLiteral("Последняя передача на FTP не удалась"));

    QFile::remove(tls.root() + QStringLiteral("reserve/Base.zip"));
    send(Prompts::Yes);
    EXPECT_EQ(f.p.prompts.log, QStringList{question});
    EXPECT_GT(tls.plainPasswords(), 0);
    EXPECT_TRUE(QFileInfo::exists(tls.root() + QStringLiteral("reserve/Base.zip")));
    EXPECT_EQ(label->text(), QStringLiteral("Последняя передача на FTP не зашифрована: сервер не предлагает TLS"));
}

// A server that took the password over TLS and refuses to encrypt the data connections is asked
// about the files: the copy of the base goes in clear only when the user agrees, the password
// stays encrypted either way.
TEST(FtpPanel, RefusedDataEncryptionAsksAboutTheBase)
{
    PanelFixture f;
    FtpsServer tls;
    ASSERT_TRUE(tls.running());
    f.start();
    f.panel()->reserve().client().setCaFile(tls.caFile());
    auto *label = f.c<QLabel>("LblFtpSecurity");
    const auto send = [&f, &tls](Prompts::Button answer) {
        f.p.prompts.log.clear();
        f.p.prompts.answers = {answer};
        f.w->findChild<QAction *>(QStringLiteral("ZipToFTP"))->trigger();
        f.typeSettings();
        f.c<QLineEdit>("EditPort")->setText(QString::number(tls.port()));
        f.c<QPushButton>("sBtnSendReplace")->click();
    };
    send(Prompts::No); // the server is known to speak TLS from now on
    ASSERT_TRUE(f.p.prompts.log.isEmpty()) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
    QFile::remove(tls.root() + QStringLiteral("reserve/Base.zip"));
    ASSERT_TRUE(tls.script("refuse-prot-p"));
    const QString question = QStringLiteral("ask: Нет защищённого соединения | Сервер FTP 127.0.0.1:%1 принял пароль по "
                                            "защищённому соединению (TLS), но отказался шифровать передачу файлов. Так "
                                            "бывает, когда соединение перехватывают.\rПередать копию базы открытым текстом?")
                                 .arg(tls.port());

    send(Prompts::No);
    ASSERT_EQ(f.p.prompts.log.size(), 2) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.p.prompts.log[0], question);
    EXPECT_TRUE(f.p.prompts.log[1].contains(QStringLiteral("сервер отказался шифровать передачу файлов (TLS), файлы не переданы")))
        << f.p.prompts.log[1].toStdString();
    EXPECT_FALSE(QFileInfo::exists(tls.root() + QStringLiteral("reserve/Base.zip")));

    send(Prompts::Yes);
    EXPECT_EQ(f.p.prompts.log, QStringList{question});
    EXPECT_TRUE(QFileInfo::exists(tls.root() + QStringLiteral("reserve/Base.zip")));
    EXPECT_EQ(label->text(), QStringLiteral("Последняя передача на FTP не зашифрована: сервер отказался шифровать передачу файлов"));
    EXPECT_EQ(tls.plainPasswords(), 0);
}

// A log-in the server refuses: the password is in no message, no line of the log, no message of
// Qt's log and no file the program wrote (its settings file aside, which holds it by design),
// the journal among them.
TEST(FtpPanel, FailedLogInLeavesThePasswordNowhere)
{
    PanelFixture f;
    ASSERT_TRUE(f.server.running());
    f.start();
    static QStringList qtLog;
    qtLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        qtLog.append(text);
    });
    const QString secret = QStringLiteral("Секрет-42");
    f.w->findChild<QAction *>(QStringLiteral("ZipToFTP"))->trigger();
    f.typeSettings();
    f.c<QLineEdit>("EditPass")->setText(secret);
    f.c<QPushButton>("sBtnSendReplace")->click();
    f.w->close();
    qInstallMessageHandler(previous);

    ASSERT_EQ(f.p.prompts.log.size(), 1);
    EXPECT_TRUE(f.p.prompts.log[0].contains(QStringLiteral("сервер не принял имя пользователя или пароль")))
        << f.p.prompts.log[0].toStdString();
    QStringList written = f.p.prompts.log + qtLog;
    written << f.c<QPlainTextEdit>("MemoS")->toPlainText() << f.c<QLabel>("LblFtpSecurity")->text();
    for (const QString &text : written)
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    int files = 0;
    QDirIterator it(f.p.dir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = readBytes(path);
        if (QFileInfo(path).fileName() == QLatin1String("SetFTP.txt")) {
            EXPECT_TRUE(bytes.contains(cp1251(secret)));
            continue;
        }
        ++files;
        EXPECT_FALSE(bytes.contains(cp1251(secret)) || bytes.contains(secret.toUtf8())) << path.toStdString();
    }
    EXPECT_GT(files, 10);
}

// "V" saves the five fields; the next start fills them again, the password shown as stars and
// its box telling where it is kept.
TEST(FtpPanel, SettingsSavedAndReadAtStart)
{
    PanelFixture f;
    f.start();
    f.typeSettings(QStringLiteral("ftp.example.org"));
    f.c<QPushButton>("BtnSetFtp")->click();
    EXPECT_EQ(readBytes(f.p.path(QStringLiteral("SetFTP.txt"))),
              crlfLines({"ftp.example.org", QString::number(f.server.port()), "user", "pass", "reserve"}));

    Form1 next(f.p.session);
    next.FormCreate();
    auto *password = next.ctl<QLineEdit>(QStringLiteral("EditPass"));
    EXPECT_EQ(next.ctl<QLineEdit>(QStringLiteral("EditFtp"))->text(), QStringLiteral("ftp.example.org"));
    EXPECT_EQ(next.ctl<QLineEdit>(QStringLiteral("EditWorkDir"))->text(), QStringLiteral("reserve"));
    EXPECT_EQ(password->text(), QStringLiteral("pass"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(password->toolTip().startsWith(QStringLiteral("Пароль хранится открытым текстом в файле SetFTP.txt "
                                                              "рядом с программой"))) << password->toolTip().toStdString();
    EXPECT_EQ(next.ctl<QPushButton>(QStringLiteral("BtnSetFtp"))->toolTip(), QStringLiteral("Сохранить настройки на FTP"));
}

// The close of the window sends both names only when every condition holds. While it sends, a
// modal progress keeps the user out of the program (the lock of the base is let go already) and
// names the file being sent; a send that fails takes its copy and archive away.
TEST(FtpPanel, CopyAtClosing)
{
    const struct
    {
        const char *what;
        bool saveOnExit;
        std::function<void(PanelFixture &)> spoil;
        bool sends;
        bool fails = false;
    } cases[] = {
        {"every condition holds", true, [](PanelFixture &) {}, true},
        {"server refuses the log-in", true, [](PanelFixture &f) { f.c<QLineEdit>("EditPass")->setText(QStringLiteral("wrong")); },
         false, true},
        {"setting off", false, [](PanelFixture &) {}, false},
        {"offline", true, [](PanelFixture &f) { f.p.network.address = QStringLiteral("127.0.0.1"); }, false},
        {"read-only", true, [](PanelFixture &f) { f.p.session.readOnlyRun = true; }, false},
        {"a field empty", true, [](PanelFixture &f) { f.c<QLineEdit>("EditWorkDir")->clear(); }, false},
        // A copy left by a send that was cut short goes; the upload runs all the same.
        {"copy of a send left", true, [](PanelFixture &f) { writeBytes(f.p.path(QStringLiteral("Reserv/old.dat")), "x"); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PanelFixture f;
        ASSERT_TRUE(f.server.running());
        f.start(true, c.saveOnExit);
        f.typeSettings();
        c.spoil(f);
        // Every line of the send's log and every report of its progress comes under the modal dialog.
        auto *memo = f.c<QPlainTextEdit>("MemoS");
        int lines = 0, unguarded = 0;
        const auto guarded = [] {
            const auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible() && dialog->windowModality() == Qt::ApplicationModal;
        };
        const QMetaObject::Connection watch = QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [&] {
            if (!memo->toPlainText().isEmpty()) {
                ++lines;
                unguarded += !guarded();
            }
        });
        QStringList uploadLabels;
        ProgressFeedback::setObserver([&](const ProgressFeedback::Seen &seen) {
            unguarded += !guarded();
            if (seen.caption.startsWith(QStringLiteral("Отправка на FTP файла")) && seen.done < seen.total)
                uploadLabels.append(static_cast<QProgressDialog *>(QApplication::activeModalWidget())->labelText());
            return true;
        });
        f.w->close();
        ProgressFeedback::setObserver({});
        QObject::disconnect(watch);
        EXPECT_EQ(f.onServer(), c.sends ? QStringList({"Base.zip", "L_15.03.2024-10.20.30_Base.zip"}) : QStringList());
        if (c.fails) {
            ASSERT_EQ(f.p.prompts.log.size(), 1);
            EXPECT_TRUE(f.p.prompts.log[0].startsWith(QStringLiteral("error: FTP 127.0.0.1"))) << f.p.prompts.log[0].toStdString();
        } else {
            EXPECT_TRUE(f.p.prompts.log.isEmpty()) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("banned.txt"))));
        EXPECT_EQ(lines > 0, c.sends || c.fails);
        EXPECT_EQ(unguarded, 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (c.sends || c.fails) {
            EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("Base.zip"))));
            EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("Reserv"))));
        }
        if (c.sends) {
            EXPECT_TRUE(uploadLabels.contains(QStringLiteral("Отправка на FTP файла Base.zip…")));
            EXPECT_TRUE(uploadLabels.contains(QStringLiteral("Отправка на FTP файла L_15.03.2024-10.20.30_Base.zip…")));
        }
        if (c.sends) {
            EXPECT_TRUE(f.c<QPlainTextEdit>("MemoS")->toPlainText().endsWith(QStringLiteral("Все задачи выполнены успешно")));
            EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("Reserv"))));
        }
    }
}

// A failed packing leaves only the same send to press again, and that one tries afresh.
TEST(FtpPanel, FailedPackingCanBeTriedAgain)
{
    PanelFixture f;
    ASSERT_TRUE(f.server.running());
    f.start();
    f.w->findChild<QAction *>(QStringLiteral("ZipToFTP"))->trigger();
    f.typeSettings();
    // The archive cannot be written where a folder of its name stands.
    QDir().mkpath(f.p.path(QStringLiteral("Base.zip/x")));
    auto *replace = f.c<QPushButton>("sBtnSendReplace");
    replace->click();

    EXPECT_TRUE(f.c<QPlainTextEdit>("MemoS")->toPlainText().contains(QStringLiteral("БАЗА НЕ УПАКОВАНА!")));
    EXPECT_TRUE(f.p.prompts.log.isEmpty());
    EXPECT_TRUE(replace->isEnabled());
    EXPECT_EQ(replace->text(), QStringLiteral("Заменить резервный файл"));
    EXPECT_FALSE(f.c("sBtnFinish")->isEnabled());
    EXPECT_TRUE(f.c("sBtnSendNew")->isHidden());
    EXPECT_TRUE(f.c("sBtnBoth")->isHidden());
    EXPECT_TRUE(f.onServer().isEmpty());

    ASSERT_TRUE(QDir(f.p.path(QStringLiteral("Base.zip"))).removeRecursively());
    replace->click();
    EXPECT_EQ(f.onServer(), QStringList{QStringLiteral("Base.zip")});
    EXPECT_TRUE(f.c("sPanel13")->isHidden());
}

// While a send runs, from the panel or at closing, its dialog stands: a click on the window
// reaches nothing, and neither the menu item nor a send button starts a second send, be it while
// the client connects or while it uploads. Once the send is over the window takes input again.
TEST(FtpPanel, SendHoldsTheWindowUntilItEnds)
{
    for (const bool atClosing : {false, true}) {
        SCOPED_TRACE(atClosing ? "at closing" : "from the panel");
        PanelFixture f;
        ASSERT_TRUE(f.server.running());
        f.start(true, atClosing);
        f.w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.w.get()));
        if (!atClosing)
            f.w->findChild<QAction *>(QStringLiteral("ZipToFTP"))->trigger();
        f.typeSettings();
        auto *memo = f.c<QPlainTextEdit>("MemoS");
        QStringList faults;
        int probes = 0;
        const QMetaObject::Connection watch = onLines(memo, {QStringLiteral("Соединение с сервером"), QStringLiteral("Отправляем")},
                                                      [&](const QString &moment) {
            ++probes;
            auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                faults.append(moment + QStringLiteral(": no dialog"));
                return;
            }
            const int page = f.w->PageC1()->currentIndex();
            clickOtherTab(*f.w);
            if (!dialog->isVisible() || QApplication::activeModalWidget() != dialog)
                faults.append(moment + QStringLiteral(": the dialog went"));
            if (f.w->PageC1()->currentIndex() != page)
                faults.append(moment + QStringLiteral(": the click switched the tab"));
            const QString lines = memo->toPlainText();
            f.w->findChild<QAction *>(QStringLiteral("ZipToFTP"))->trigger();
            f.panel()->sBtnSendNewClick();
            if (memo->toPlainText() != lines)
                faults.append(moment + QStringLiteral(": a second send began"));
            for (const char *b : {"sBtnSendNew", "sBtnSendReplace", "sBtnBoth", "sBtnFinish"}) {
                if (f.c(b)->isEnabled() && f.c(b)->isVisible())
                    faults.append(moment + QStringLiteral(": %1 can be pressed").arg(QLatin1String(b)));
            }
        });
        if (atClosing)
            f.w->close();
        else
            f.c<QPushButton>("sBtnSendReplace")->click();
        QObject::disconnect(watch);

        EXPECT_EQ(probes, atClosing ? 3 : 2); // at closing both names go
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(f.p.prompts.log.isEmpty()) << f.p.prompts.log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(f.onServer(), atClosing ? QStringList({"Base.zip", "L_15.03.2024-10.20.30_Base.zip"}) : QStringList{"Base.zip"});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (!atClosing) {
            const int clicked = clickOtherTab(*f.w);
            EXPECT_EQ(f.w->PageC1()->currentIndex(), clicked) << "the window takes input again";
        }
    }
}

// The window closed while a send from the panel runs stays until the send is over, its outcome
// shown while the window stands, and then closes as any close does; the copy and the archive of
// the send leave the program folder either way.
TEST(FtpPanel, ClosingTheWindowWaitsForTheSend)
{
    // Notes a message shown after the window went.
    struct WatchingPrompts : ScriptedPrompts
    {
        const QWidget *window = nullptr;
        void showError(const QString &text) override
        {
            ScriptedPrompts::showError(window->isVisible() ? text : QStringLiteral("[window gone] ") + text);
        }
    };
    const struct
    {
        const char *what;
        QByteArray script;
        QStringList onServer;
        QString error; // the start of the message shown; empty: none
    } cases[] = {
        {"the send succeeds", {}, {"Base.zip"}, {}},
        {"the server keeps nothing of the upload", "discard-uploads", {},
         QStringLiteral("error: FTP 127.0.0.1:%1: передача файла Base.zip: сервер подтвердил приём файла")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PanelFixture f;
        ASSERT_TRUE(f.server.running());
        if (!c.script.isEmpty()) {
            ASSERT_TRUE(f.server.script(c.script));
        }
        f.start();
        f.w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.w.get()));
        WatchingPrompts prompts;
        prompts.window = f.w.get();
        f.p.session.platform.prompts = &prompts;
        f.w->findChild<QAction *>(QStringLiteral("ZipToFTP"))->trigger();
        f.typeSettings();
        auto *memo = f.c<QPlainTextEdit>("MemoS");
        int unseenLines = 0;
        const QMetaObject::Connection seen = QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [&] {
            unseenLines += !f.w->isVisible();
        });
        std::optional<bool> closed;
        const QMetaObject::Connection closing = onLines(memo, {QStringLiteral("Отправляем")}, [&](const QString &) {
            closed = f.w->close();
        });
        f.c<QPushButton>("sBtnSendReplace")->click();
        QObject::disconnect(closing);
        QObject::disconnect(seen);
        f.p.session.platform.prompts = &f.p.prompts;

        EXPECT_EQ(closed, std::optional(false)) << "the close waits";
        EXPECT_EQ(unseenLines, 0);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(memo->toPlainText().endsWith(QStringLiteral("РезервЛокальнаябазы успешно сохранён.")));
        } else {
            ASSERT_EQ(prompts.log.size(), 1);
            EXPECT_TRUE(prompts.log[0].startsWith(c.error.arg(f.server.port()))) << prompts.log[0].toStdString();
        }
        EXPECT_EQ(f.onServer(), c.onServer);
        EXPECT_FALSE(f.w->isVisible()) << "the window closes after the send";
        EXPECT_TRUE(fileLines(f.dbf + QStringLiteral("History.dat")).last().contains(QStringLiteral("Выход")));
        EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("Base.zip"))));
        EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("Reserv"))));
    }
}

// A close asked while a send waits for a server that answers every question about a name slowly,
// and always that the name is taken: the close waits for the send, which ends within the bound of
// its search for a free name, or at once on "Отмена"; either way the older copy stays on the
// server, the outcome is shown while the window stands, and the window closes after it.
TEST(FtpPanel, CloseDuringASlowSendEndsWithTheSend)
{
    // Notes a prompt shown after the window went.
    struct WatchingPrompts : ScriptedPrompts
    {
        const QWidget *window = nullptr;
        void showError(const QString &text) override
        {
            ScriptedPrompts::showError(window->isVisible() ? text : QStringLiteral("[window gone] ") + text);
        }
        void showMessage(const QString &text) override
        {
            ScriptedPrompts::showMessage(window->isVisible() ? text : QStringLiteral("[window gone] ") + text);
        }
    };
    const struct
    {
        const char *what;
        QByteArray slowness; // how the server answers SIZE
        int searchSeconds;   // the bound of the search for a free name
        bool stop;           // "Отмена" pressed once the close waits
        QString said;        // the start of the one prompt shown
    } cases[] = {
        {"the search ends at its bound", "slow-size 1", 2, false,
         QStringLiteral("error: FTP 127.0.0.1:%1: передача файла Base.zip: ")},
        {"the user stops the send", "slow-size 3600", 3600, true,
         QStringLiteral("message: FTP 127.0.0.1:%1: передача файла Base.zip: передача прервана")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PanelFixture f;
        ASSERT_TRUE(f.server.running());
        writeBytes(f.server.path(QStringLiteral("reserve/Base.zip")), "older reserve");
        f.start();
        f.w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.w.get()));
        WatchingPrompts prompts;
        prompts.window = f.w.get();
        f.p.session.platform.prompts = &prompts;
        FtpClient::Limits limits;
        limits.nameSearchSeconds = c.searchSeconds;
        limits.responseSeconds = limits.deadlineSeconds = 3600;
        f.panel()->reserve().client().setLimits(limits);
        ASSERT_TRUE(f.server.script(c.slowness));
        f.w->findChild<QAction *>(QStringLiteral("ZipToFTP"))->trigger();
        f.typeSettings();
        auto *memo = f.c<QPlainTextEdit>("MemoS");
        std::optional<bool> closed;
        bool stopOffered = false;
        const QMetaObject::Connection closing = onLines(memo, {QStringLiteral("Передача файла Base.zip")}, [&](const QString &) {
            closed = f.w->close();
            auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            QPushButton *stop = nullptr;
            for (QPushButton *b : dialog ? dialog->findChildren<QPushButton *>() : QList<QPushButton *>()) {
                if (b->text() == QStringLiteral("Отмена") && b->isVisible())
                    stop = b;
            }
            stopOffered = stop != nullptr;
            if (stop && c.stop)
                stop->click();
        });
        f.c<QPushButton>("sBtnSendReplace")->click();
        QObject::disconnect(closing);
        f.p.session.platform.prompts = &f.p.prompts;

        EXPECT_EQ(closed, std::optional(false)) << "the close waits";
        EXPECT_TRUE(stopOffered);
        ASSERT_EQ(prompts.log.size(), 1) << prompts.log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(prompts.log[0].startsWith(c.said.arg(f.server.port()))) << prompts.log[0].toStdString();
        if (c.stop) {
            EXPECT_TRUE(prompts.log[0].endsWith(QStringLiteral("Отменено пользователем."))) << prompts.log[0].toStdString();
        }
        EXPECT_LE(f.server.sizeQuestions(), 5);
        EXPECT_EQ(f.onServer(), QStringList{"Base.zip"});
        EXPECT_EQ(readBytes(f.server.path(QStringLiteral("reserve/Base.zip"))), QByteArray("older reserve"));
        EXPECT_FALSE(f.w->isVisible()) << "the window closes after the send";
        EXPECT_FALSE(QFileInfo::exists(f.p.path(QStringLiteral("Reserv"))));
    }
}
