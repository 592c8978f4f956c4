#pragma once

#include "FtpReserve.h"
#include "WorkerCommand.h"

#include <QObject>

class Form1;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The FTP panel "sPanel13" on the warehouse tab: the user's FTP server settings, the log memo
// and the send buttons of the zipped reserve, opened by "ZipToFTP" of the archive menu. The
// close of the main window runs saveOnExit() when the settings ask for the copy at closing. A send
// runs on a thread of its own under an application-modal progress dialog, which offers "Отмена"
// while the send waits for the server; a restart ends it at once, without a word.
class FtpPanel : public QObject
{
    Q_OBJECT

public:
    explicit FtpPanel(Form1 &form);

    // The panel of a window, or null.
    static FtpPanel *of(const Form1 &form);
    // Shut-down: the upload under both names, to its end, when the settings ask for it, the
    // machine is online, the base is editable and selected and all five fields are filled; a
    // "Reserv" left by an earlier send is cleared by this one. Nothing of the program takes input
    // meanwhile, and a failed send takes its copy and archive away with it: no panel is left to
    // close them. True when it ran; when it does not, the copy and archive a send of this run
    // left go as the panel's "Закрыть" takes them.
    bool saveOnExit();
    // The window's close while a send runs: true when the close must wait, and the window is
    // closed again once the send is over (or stopped by "Отмена") and its outcome shown.
    bool holdClose();

    FtpReserve &reserve() { return m_reserve; }
    // The pause before a finished send closes the panel (tests shorten it).
    void setFinishPause(int ms) { m_finishPause = ms; }

    void ZipToFTPClick();
    void BtnSetFtpClick();
    void sBtnSendReplaceClick();
    void sBtnSendNewClick();
    void sBtnBothClick();
    void sBtnFinishClick();

private:
    void build();
    FtpSettings fields() const;
    void log(const QString &line);
    // The settings rows and their save button; hidden while the copy at closing runs.
    void showSettings(bool on);
    // Every send keeps the user out of the program while it runs: a modal progress from its start.
    FtpReserve::Outcome send(FtpReserve::Mode mode, const QString &caption);
    // How the last send ended: encrypted, in plain FTP, or failed.
    void showProtection(FtpReserve::Outcome outcome);
    void pause(int ms);

    // The run lets its base go: the send ends at once, without a word.
    void abandon();

    Form1 &m_form;
    FtpReserve m_reserve;
    // Goes first: its thread uses the reserve.
    WorkerCommand m_job;
    QEventLoop *m_sending = nullptr; // the wait of the window for the running send
    int m_finishPause = 2000;
    bool m_closingSend = false; // the send of saveOnExit() runs
    bool m_closeAsked = false;  // the window is to close once the running send is over
    bool m_leftFiles = false;   // the last send left its copy or archive in the program folder
    QWidget *m_settings = nullptr;
    QLineEdit *m_host = nullptr, *m_port = nullptr, *m_user = nullptr, *m_password = nullptr, *m_folder = nullptr;
    QPushButton *m_save = nullptr, *m_replace = nullptr, *m_dated = nullptr, *m_both = nullptr, *m_finish = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QLabel *m_protection = nullptr;
};
