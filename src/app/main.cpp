#include "AboutBox.h"
#include "ErrorDialog.h"
#include "Form1.h"
#include "PassDlg.h"
#include "QtPrompts.h"
#include "Session.h"
#include "System.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Дравелин мульти"));
    QApplication::setApplicationDisplayName(QStringLiteral("Дравелин мульти"));

    QtPrompts prompts;
    SystemClock clock;
    SystemIdentity identity;
    SystemNetwork network;
    SystemLauncher launcher;
    SystemDrives drives;

    Session session;
    session.platform = {&prompts, &clock, &identity, &network, &launcher, &drives};
    session.ProgDir = QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    session.ExecutablePath = QCoreApplication::applicationFilePath();

    Form1 form(session);
    prompts.setOwner(&form);
    form.FormCreate();
    // The dialogs live from here to the end, after the main window's start-up.
    ErrorDialog errorDialog;
    PassDlg passDlg;
    AboutBox aboutBox;
    prompts.setErrorDialog(&errorDialog);
    prompts.setPassDlg(&passDlg);
    form.show();
    return app.exec();
}
