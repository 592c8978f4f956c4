#include "HelpController.h"

#include "AboutBox.h"
#include "Controls.h"
#include "Form1.h"
#include "Session.h"

#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpController::HelpController(Form1 &window)
    : QObject(&window)
    , m_window(window)
{
    setObjectName(QStringLiteral("HelpController"));
    Controls::onTriggered(window, "C1", this, &HelpController::C1Click);
    Controls::onTriggered(window, "J1", this, &HelpController::J1Click);
}

void HelpController::C1Click()
{
    // Like the help viewer it replaces, a missing help file is not reported.
    const QString file = m_window.session().ProgDir + helpFileName();
    if (!QFileInfo(file).isFile())
        return;
    if (!m_help) {
        // A window of its own, not a child of the main window: the main window's controls are
        // found by name and the help must not add names to them.
        auto *help = new QDialog(nullptr, Qt::Window);
        help->setObjectName(QStringLiteral("HelpWindow"));
        help->setWindowTitle(QStringLiteral("Справка - Дравелин мульти"));
        auto *browser = new QTextBrowser(help);
        browser->setObjectName(QStringLiteral("HelpBrowser"));
        browser->setOpenExternalLinks(true);
        auto *v = new QVBoxLayout(help);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(browser);
        help->resize(820, 640);
        browser->setSource(QUrl::fromLocalFile(file));
        connect(&m_window, &QObject::destroyed, help, [help] { delete help; });
        m_help = help;
    }
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void HelpController::J1Click()
{
    AboutBox *box = AboutBox::instance();
    std::unique_ptr<AboutBox> own;
    if (!box) {
        own = std::make_unique<AboutBox>();
        box = own.get();
    }
    box->Label1()->setText(QStringLiteral("Версия: ") + m_window.session().ProgVersion);
    box->exec();
}
