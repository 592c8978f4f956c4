// A restart while the update check or a send from the FTP panel waits for a server that never
// answers: the old run ends as a process, at once, and writes nothing into the base after its
// lock went, whatever the user does in its window. The run is a child process of the test, so
// that "ended" means the process is gone.
#include "FtpPanel.h"
#include "FtpServer.h"
#include "TestSupport.h"
#include "UpdateController.h"

#include "Form1.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// What the child run is told by its parent.
const char CaseVariable[] = "DRAVELIN_RESTART_CASE"; // "check" or "send"
const char PortVariable[] = "DRAVELIN_RESTART_PORT";

// Every wait the child's server calls may make, an hour: only the restart can end them within the
// parent's bound.
FtpClient::Limits patient()
{
    FtpClient::Limits limits;
    limits.connectSeconds = limits.responseSeconds = limits.stallSeconds = limits.deadlineSeconds = 3600;
    limits.nameSearchSeconds = 3600;
    return limits;
}

// The new run started by the restart: it records the base as the old run left it at the moment
// its lock went, and then the user clicks "Добавить СИ" in the old window.
class RestartingLauncher : public FakeLauncher
{
public:
    bool start(const QString &program, const QStringList &arguments) override
    {
        if (atRestart)
            atRestart();
        return FakeLauncher::start(program, arguments);
    }
    std::function<void()> atRestart;
};

void click(QWidget *button)
{
    const QPointF at = QRectF(button->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QCoreApplication::postEvent(button, new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                            Qt::NoModifier));
    }
}

} // namespace

// The old run, as the parent starts it: a window on a base whose editor is filled for an add; the
// check (by itself) or a send (the panel's "Заменить") waits for the server, then a restart comes
// (reader mode turned on; for the send, which holds the window, the network watch that finds the
// network gone under a cloud base). Passes when the run's loop ended, nothing of it is left
// running, and the base holds what it held when the lock went.
TEST(RestartWhileWaiting, DISABLED_OldRun)
{
    const QByteArray which = qgetenv(CaseVariable);
    const int port = qEnvironmentVariableIntValue(PortVariable);
    ASSERT_TRUE((which == "check" || which == "send") && port > 0);
    const bool send = which == "send";

    TempProgram p;
    RestartingLauncher launcher;
    p.session.platform.launcher = &launcher;
    p.makeBase(QStringLiteral("Test"), send ? QStringLiteral("Гугл диск") : QStringLiteral("Локальная"));
    const QString base = p.path(QStringLiteral("Bases/Test"));
    p.network.address = QStringLiteral("192.168.0.10");
    if (!send) {
        writeBytes(p.path(QStringLiteral("Update.ini")),
                   QStringLiteral("[UpdateServer]\nHost=127.0.0.1\nPort=%1\nUser=user\nPassword=pass\n").arg(port).toUtf8());
    }
    std::optional<QMap<QString, QByteArray>> atRestart;
    std::atomic_bool waiting{false};
    {
        Form1 w(p.session);
        w.FormCreate();
        ASSERT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
        w.show();
        const std::pair<const char *, QString> instrument[] = {{"CmbName", QStringLiteral("Датчик")},
                                                               {"CmbModel", QStringLiteral("АИР-20")},
                                                               {"CmbTechAttr", QStringLiteral("0-1 МПа")},
                                                               {"CmbKlass", QStringLiteral("0,5")},
                                                               {"CmbYear", QStringLiteral("2022")}};
        for (const auto &[box, text] : instrument)
            w.ctl<QComboBox>(QString::fromLatin1(box))->setEditText(text);
        w.ctl<QLineEdit>(QStringLiteral("Edit2"))->setText(QStringLiteral("D-7"));
        launcher.atRestart = [&] {
            atRestart = snapshot(base);
            click(w.ctl(QStringLiteral("BtnAdd")));
        };

        QTimer watch; // the moment the run waits for the server, told from the thread that waits
        if (send) {
            FtpPanel *panel = FtpPanel::of(w);
            panel->reserve().client().setLimits(patient());
            w.findChild<QAction *>(QStringLiteral("ZipToFTP"))->trigger();
            w.ctl<QLineEdit>(QStringLiteral("EditFtp"))->setText(QStringLiteral("127.0.0.1"));
            w.ctl<QLineEdit>(QStringLiteral("EditPort"))->setText(QString::number(port));
            w.ctl<QLineEdit>(QStringLiteral("EditLogin"))->setText(QStringLiteral("user"));
            w.ctl<QLineEdit>(QStringLiteral("EditPass"))->setText(QStringLiteral("pass"));
            w.ctl<QLineEdit>(QStringLiteral("EditWorkDir"))->setText(QStringLiteral("reserve"));
            QObject::connect(w.ctl<QPlainTextEdit>(QStringLiteral("MemoS")), &QPlainTextEdit::textChanged, &w, [&] {
                if (w.ctl<QPlainTextEdit>(QStringLiteral("MemoS"))->toPlainText().contains(QStringLiteral("Соединение с сервером")))
                    waiting = true;
            });
            QObject::connect(&watch, &QTimer::timeout, &w, [&] {
                if (waiting)
                    p.network.address = QStringLiteral("127.0.0.1"); // the watch's next tick restarts
            });
            QTimer::singleShot(0, &w, [&w] { w.ctl<QPushButton>(QStringLiteral("sBtnSendReplace"))->click(); });
        } else {
            auto *controller = w.findChild<UpdateController *>();
            controller->check().client().setLimits(patient());
            controller->check().client().setStatusHandler([&waiting](const QString &line) {
                if (line.startsWith(QStringLiteral("Соединение с сервером")))
                    waiting = true;
            });
            QObject::connect(&watch, &QTimer::timeout, &w, [&] {
                if (waiting) {
                    // The check waits for the server: the user turns reader mode on.
                    w.findChild<QAction *>(QStringLiteral("N4"))->trigger();
                    watch.stop();
                }
            });
            QEvent activation(QEvent::WindowActivate);
            QCoreApplication::sendEvent(&w, &activation);
        }
        watch.start(20);
        EXPECT_EQ(w.runEventLoop(), 0);
        EXPECT_TRUE(w.restartAsked());
    }
    // The window and every thread of its run are gone here.
    EXPECT_EQ(launcher.started, QStringList{p.session.ExecutablePath});
    ASSERT_TRUE(atRestart.has_value());
    EXPECT_EQ(snapshot(base), *atRestart) << "the old run wrote into the base after its lock went";
}

// The parent: each old run must end as a process long before any of its own limits (an hour)
// could end its wait; the bound here only keeps a hung run from holding the test.
TEST(RestartWhileWaiting, OldRunEndsAtOnceAndWritesNothing)
{
    FtpServer quiet;
    SilentLocalPort neverGreets;
    ASSERT_TRUE(quiet.running() && neverGreets.port() > 0);
    ASSERT_TRUE(quiet.script("silent-after-login"));
    const struct
    {
        const char *what;
        const char *which;
        int port;
    } cases[] = {
        {"update check, server silent after the log-in", "check", quiet.port()},
        {"update check, server that never greets", "check", neverGreets.port()},
        {"send from the panel, server silent after the log-in", "send", quiet.port()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(CaseVariable), QString::fromLatin1(c.which));
        env.insert(QString::fromLatin1(PortVariable), QString::number(c.port));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=RestartWhileWaiting.DISABLED_OldRun"),
                   QStringLiteral("--gtest_also_run_disabled_tests")});
        const bool ended = run.waitForFinished(300000);
        if (!ended) {
            run.kill();
            run.waitForFinished(5000);
        }
        const QByteArray output = run.readAll();
        EXPECT_TRUE(ended) << "the old run is still there\n" << output.toStdString();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}
