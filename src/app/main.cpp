#include "AboutBox.h"
#include "Documents.h"
#include "EnterKey.h"
#include "ErrorDialog.h"
#include "Form1.h"
#include "Language.h"
#include "PassDlg.h"
#include "QtPrompts.h"
#include "Session.h"
#include "System.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The name only: a display name would be appended to every window caption (" — Дравелин мульти"),
    // and the main window's caption is built by the start-up to the letter.
    QApplication::setApplicationName(QStringLiteral("Дравелин мульти"));

    Language::useRussian();
    EnterKey enterKey;
    app.installEventFilter(&enterKey);

    QtPrompts prompts;
    SystemClock clock;
    SystemIdentity identity;
    SystemNetwork network;
    SystemLauncher launcher;
    SystemDrives drives;
    SystemPrinters printers;
    Documents::Folder documents;

    Session session;
    session.platform = {&prompts, &clock, &identity, &network, &launcher, &drives, &documents, &printers};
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
    if (!form.restartAsked()) {
        const Form1::StartSize start = form.startSize(form.screen()->availableGeometry().size());
        if (start.maximised) {
            form.showMaximized();
        } else {
            form.resize(start.size);
            form.show();
        }
    }
    return form.runEventLoop();
}
