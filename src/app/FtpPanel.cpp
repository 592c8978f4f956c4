/*
 * Runs the FTP reserve panel: it builds the settings fields, log memo and send buttons into the
 * window's "sPanel13" frame, and hands each send to FtpReserve through m_job on another thread.
 * send() waits in a local event loop under a blocking progress dialog while the send's hooks post
 * log lines and button changes back through m_job. Once the outcome is in, it shows how the
 * transfer was protected, reshapes the buttons, and closes the window if a close was held in the
 * meantime. runEnding abandons the reserve and the job and quits that wait. saveOnExit() reuses
 * send() in Both mode with every control hidden.
 */
#include "FtpPanel.h"

#include "Controls.h"
#include "Form1.h"
#include "FtpSettingsFile.h"
#include "ProgressFeedback.h"
#include "Prompts.h"
#include "ReadOnlyGuard.h"
#include "Session.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// ZipToFTPClick() sets this caption again on each opening, because a send replaces the button's
// caption with kRunningCaption.
const QString kDatedCaption = QStringLiteral("Отправить датированный  zip");
const QString kBothCaption = QStringLiteral("Оба файла в один клик");
const QString kRunningCaption = QStringLiteral("Выполняется");
// The progress caption for sends started from the panel; saveOnExit() passes a caption of its own.
const QString kSendingCaption = QStringLiteral("Отправка копии базы на FTP…");
// A run that only reads the base sends no copy of it.
const QString kReadOnlySend = QStringLiteral("Нельзя резервировать на FTP Базу \"Только чтение\"");

using Controls::named;

} // namespace

// Parented to the window, so of() can find it among the window's children; m_job reaches the
// session's prompts only when it asks for them.
FtpPanel::FtpPanel(Form1 &form)
    : QObject(&form)
    , m_form(form)
    , m_reserve(form.session())
    , m_job([&session = form.session()]() -> Prompts & { return session.prompts(); })
{
    // of() looks for exactly this name.
    setObjectName(QStringLiteral("FtpPanel"));
    build();
    Controls::onTriggered(form, "ZipToFTP", this, &FtpPanel::ZipToFTPClick);
    connect(m_save, &QPushButton::clicked, this, &FtpPanel::BtnSetFtpClick);
    connect(m_replace, &QPushButton::clicked, this, &FtpPanel::sBtnSendReplaceClick);
    connect(m_dated, &QPushButton::clicked, this, &FtpPanel::sBtnSendNewClick);
    connect(m_both, &QPushButton::clicked, this, &FtpPanel::sBtnBothClick);
    connect(m_finish, &QPushButton::clicked, this, &FtpPanel::sBtnFinishClick);
    // A restart of the run abandons any send still going.
    connect(&form, &Form1::runEnding, this, &FtpPanel::abandon);
}

void FtpPanel::abandon()
{
    m_reserve.abandon();
    m_job.abandon();
    // Quitting the wait wakes send(), which sees that the send never ended, waits for the job, and
    // returns Failed.
    if (m_sending)
        m_sending->quit();
}

FtpPanel *FtpPanel::of(const Form1 &form)
{
    // Only direct children are searched, so a nested object with the same name is not found.
    return form.findChild<FtpPanel *>(QStringLiteral("FtpPanel"), Qt::FindDirectChildrenOnly);
}

void FtpPanel::build()
{
    QWidget *panel = m_form.ctl(QStringLiteral("sPanel13"));
    // Without a frame in the window, a hidden frame of the same name is made so that
    // setControlVisible and the handlers still find their controls.
    if (!panel) {
        // Without the window's frame the controls still exist, unseen, so the handlers work.
        panel = named(new QFrame(&m_form), "sPanel13");
        panel->hide();
    }
    auto *v = new QVBoxLayout(panel);
    m_settings = new QWidget(panel);
    auto *grid = new QGridLayout(m_settings);
    grid->setContentsMargins(0, 0, 0, 0);
    // Each field puts its label at col and its edit at col + 1: for example, "Port" at row 0, col
    // 2 puts the label in column 2 and the edit in column 3.
    auto field = [this, grid](const char *name, const QString &caption, int row, int col) {
        auto *edit = named(new QLineEdit(m_settings), name);
        grid->addWidget(new QLabel(caption, m_settings), row, col);
        grid->addWidget(edit, row, col + 1);
        return edit;
    };
    m_host = field("EditFtp", QStringLiteral("FTP Address"), 0, 0);
    m_port = field("EditPort", QStringLiteral("Port"), 0, 2);
    m_user = field("EditLogin", QStringLiteral("User Name"), 1, 0);
    m_password = field("EditPass", QStringLiteral("Password"), 1, 2);
    m_folder = field("EditWorkDir", QStringLiteral("FTP Folder"), 2, 0);
    // The password shows as stars and cannot be copied out of the box.
    Controls::maskPassword(m_password);
    m_password->setToolTip(QStringLiteral("Пароль хранится открытым текстом в файле SetFTP.txt рядом с программой;\n"
                                          "читать этот файл может только его владелец"));
    // The save button sits in row 2, column 3, beside the folder edit, which takes columns 0 and
    // 1.
    m_save = named(new QPushButton(QStringLiteral("V"), m_settings), "BtnSetFtp");
    m_save->setToolTip(QStringLiteral("Сохранить настройки на FTP"));
    grid->addWidget(m_save, 2, 3, Qt::AlignLeft);
    v->addWidget(m_settings);

    m_memo = named(new QPlainTextEdit(panel), "MemoS");
    m_memo->setReadOnly(true);
    v->addWidget(m_memo, 1);
    m_protection = named(new QLabel(panel), "LblFtpSecurity");
    // Stays hidden until the first send's outcome is shown.
    m_protection->hide();
    v->addWidget(m_protection);

    auto *buttons = new QHBoxLayout;
    m_replace = named(new QPushButton(QStringLiteral("Заменить резервный файл zip"), panel), "sBtnSendReplace");
    m_dated = named(new QPushButton(kDatedCaption, panel), "sBtnSendNew");
    m_both = named(new QPushButton(kBothCaption, panel), "sBtnBoth");
    m_finish = named(new QPushButton(QStringLiteral("Закрыть"), panel), "sBtnFinish");
    for (QPushButton *b : {m_replace, m_dated, m_both, m_finish})
        buttons->addWidget(b);
    v->addLayout(buttons);
}

FtpSettings FtpPanel::fields() const
{
    // The order is host, port, user, password, folder.
    return {m_host->text(), m_port->text(), m_user->text(), m_password->text(), m_folder->text()};
}

void FtpPanel::log(const QString &line)
{
    m_memo->appendPlainText(line);
}

void FtpPanel::showSettings(bool on)
{
    m_settings->setVisible(on);
    m_save->setVisible(on);
}

void FtpPanel::pause(int ms)
{
    // A zero or negative pause returns at once.
    if (ms <= 0)
        return;
    // The local loop keeps processing events for the length of the pause.
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec();
}

void FtpPanel::ZipToFTPClick()
{
    // A send is running: its panel stays as it is, its buttons with it.
    if (m_job.running())
        return;
    Session &s = m_form.session();
    // A read-only run is refused with its own message.
    if (ReadOnlyGuard::refused(s, kReadOnlySend))
        return;
    if (s.LocKind.isEmpty()) {
        s.prompts().showMessage(QStringLiteral("База не выбрана"));
        return;
    }
    // The first page comes forward before the panel is shown on it.
    if (QTabWidget *pages = m_form.PageC1())
        pages->setCurrentIndex(0);
    // An unfinished send left its copy: the panel stays as it is.
    if (QFileInfo(m_reserve.reserveFolder()).isDir())
        return;
    // Resets the panel to its starting state: a previous send may have hidden buttons, disabled
    // them or renamed them.
    m_memo->clear();
    showSettings(true);
    m_finish->show();
    m_form.setControlVisible("sPanel13", true);
    m_dated->setText(kDatedCaption);
    m_replace->setText(QStringLiteral("Заменить резервный файл"));
    for (QPushButton *b : {m_dated, m_replace, m_both}) {
        b->show();
        b->setEnabled(true);
    }
    m_both->setText(kBothCaption);
}

void FtpPanel::BtnSetFtpClick()
{
    if (ReadOnlyGuard::refused(m_form.session()))
        return;
    // A set Error means the write failed; its message is shown.
    if (Error e = FtpSettingsFile::write(m_form.session().ProgDir, fields()))
        m_form.session().prompts().showError(*e);
}

void FtpPanel::sBtnSendReplaceClick()
{
    send(FtpReserve::Mode::Replace, kSendingCaption);
}

void FtpPanel::sBtnSendNewClick()
{
    send(FtpReserve::Mode::Dated, kSendingCaption);
}

void FtpPanel::sBtnBothClick()
{
    send(FtpReserve::Mode::Both, kSendingCaption);
}

void FtpPanel::sBtnFinishClick()
{
    m_reserve.finish();
    m_leftFiles = false;
    m_form.setControlVisible("sPanel13", false);
}

FtpReserve::Outcome FtpPanel::send(FtpReserve::Mode mode, const QString &caption)
{
    // A running or abandoned job, or a read-only base, gives Failed without touching the panel.
    if (m_job.running() || m_job.abandoned() || ReadOnlyGuard::refused(m_form.session(), kReadOnlySend))
        return FtpReserve::Outcome::Failed;
    // The button of the chosen mode; its caption is kept so a PackFailed outcome can restore it.
    QPushButton *own = mode == FtpReserve::Mode::Replace ? m_replace : mode == FtpReserve::Mode::Dated ? m_dated : m_both;
    const QString ownCaption = own->text();
    FtpReserve::Hooks hooks;
    // The hooks are called from the send's thread; each hands its widget work to m_job.post
    // instead of touching the widgets itself.
    hooks.log = [this](const QString &line) {
        m_job.post([this, line] { log(line); });
    };
    // Once the send really starts, only its own button stays visible, marked as running, and
    // neither it nor "Закрыть" can be pressed.
    hooks.running = [this, own] {
        m_job.post([this, own] {
            for (QPushButton *b : {m_replace, m_dated, m_both}) {
                if (b != own)
                    b->hide();
            }
            own->setText(kRunningCaption);
            own->setEnabled(false);
            m_finish->setEnabled(false);
        });
    };
    hooks.prompts = &m_job.prompts();
    FtpReserve::Outcome outcome = FtpReserve::Outcome::Failed;
    {
        // The dialog keeps the user out from start to end: no command runs while this one waits.
        ProgressFeedback busy(&m_form, caption, ProgressFeedback::Mode::Blocking);
        // The dialog's stop asks the reserve to stop the transfer.
        busy.setStopHandler([this] { m_reserve.stop(); });
        hooks.stages = m_job.stages(busy.stages());
        QEventLoop sending;
        // The end callback can fire before exec() is reached; the flag keeps the loop from waiting
        // for a quit that has already come.
        bool ended = false;
        // Lets abandon() quit this wait.
        m_sending = &sending;
        // The settings are copied when the send starts, so edits made during the send do not reach
        // it; outcome is written through a reference into this frame, which stays valid because
        // the function waits for the end or for abandonAndWait().
        m_job.start([this, mode, settings = fields(), hooks, &outcome] { outcome = m_reserve.send(mode, settings, hooks); },
                    [&ended, &sending] {
                        ended = true;
                        sending.quit();
                    });
        if (!ended)
            sending.exec();
        m_sending = nullptr;
        if (!ended) {
            // The run let its base go: nothing of the send is shown any more.
            m_job.abandonAndWait();
            return FtpReserve::Outcome::Failed;
        }
    }
    // Any outcome other than Done counts as leaving the copy or archive behind for "Закрыть" or
    // saveOnExit() to clear.
    m_leftFiles = outcome != FtpReserve::Outcome::Done;
    showProtection(outcome);
    switch (outcome) {
    // After the pause the panel closes. In Both mode the other two buttons stay as the running
    // hook left them.
    case FtpReserve::Outcome::Done:
        m_finish->setEnabled(true);
        pause(m_finishPause);
        m_form.setControlVisible("sPanel13", false);
        if (mode != FtpReserve::Mode::Both) {
            m_replace->setEnabled(true);
            m_dated->setEnabled(true);
        }
        break;
    case FtpReserve::Outcome::PackFailed:
        // Only this send can be tried again.
        own->setText(ownCaption);
        own->setEnabled(true);
        break;
    case FtpReserve::Outcome::EmptyFields:
    case FtpReserve::Outcome::Failed:
        break;
    }
    // The window's close asked for meanwhile comes now that the outcome has been shown.
    if (std::exchange(m_closeAsked, false))
        m_form.close();
    return outcome;
}

bool FtpPanel::holdClose()
{
    // With no send running, the close goes ahead.
    if (!m_job.running())
        return false;
    // The send at closing runs inside the close itself.
    if (!m_closingSend)
        m_closeAsked = true;
    return true;
}

void FtpPanel::showProtection(FtpReserve::Outcome outcome)
{
    // A failed send says so, whatever an earlier one managed.
    const FtpClient::Protection protection =
        outcome == FtpReserve::Outcome::Done ? m_reserve.client().lastTransfer() : FtpClient::Protection::None;
    switch (protection) {
    case FtpClient::Protection::None:
        m_protection->setText(QStringLiteral("Последняя передача на FTP не удалась"));
        break;
    case FtpClient::Protection::Tls:
        m_protection->setText(QStringLiteral("Последняя передача на FTP зашифрована (TLS)"));
        break;
    case FtpClient::Protection::Plain:
        // With a plain transfer, the login's protection tells whether the server refused to
        // encrypt the transfer or offered no TLS at all.
        m_protection->setText(m_reserve.client().login() == FtpClient::Protection::Tls
                                  ? QStringLiteral("Последняя передача на FTP не зашифрована: сервер отказался шифровать "
                                                   "передачу файлов")
                                  : QStringLiteral("Последняя передача на FTP не зашифрована: сервер не предлагает TLS"));
        break;
    }
    // Shown after every send, whatever its outcome.
    m_protection->show();
}

bool FtpPanel::saveOnExit()
{
    Session &s = m_form.session();
    // A send already running makes saveOnExit() return false without sending.
    if (m_job.running())
        return false;
    // A "Reserv" left by a send that was cut short does not stop this one: the send clears it first.
    if (s.FtpSaveOnExit != QLatin1String("FTPsave_Yes") || !s.online() || s.readOnly() || s.LocKind.isEmpty()
        || !fields().complete()) {
        // What a send of this run left goes as with the panel's "Закрыть".
        if (std::exchange(m_leftFiles, false))
            m_reserve.finish();
        return false;
    }
    if (QTabWidget *pages = m_form.PageC1())
        pages->setCurrentIndex(0);
    m_memo->clear();
    // The copy at closing runs with no settings and no buttons, so the user has nothing to press.
    showSettings(false);
    for (QPushButton *b : {m_dated, m_replace, m_both, m_finish})
        b->hide();
    m_form.setControlVisible("sPanel13", true);
    // The rollback resets m_closingSend on return, so holdClose() does not ask for another close
    // during this send.
    const QScopedValueRollback<bool> closing(m_closingSend, true);
    // A failed send clears its copy and archive at once, since no panel remains to close them; an
    // abandoned one leaves them as they are.
    if (send(FtpReserve::Mode::Both, QStringLiteral("Отправка копии базы на FTP перед закрытием программы…"))
            != FtpReserve::Outcome::Done
        && !m_job.abandoned()) {
        m_reserve.finish();
        m_leftFiles = false;
    }
    return true;
}
