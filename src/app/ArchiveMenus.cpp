/*
 * Connects the archive menu commands of Form1 to two workers made on the form's session:
 * m_archives for operational archives and m_reserve for reserve copies. Each command first asks
 * ReadOnlyGuard whether the session may write, then runs through shown(). shown() lends both
 * workers the progress stages of one ProgressFeedback and takes them back when the command ends.
 * Operational-archive commands also switch PageC1 to its first page and afterwards refresh the
 * four archive items from m_archives.menus(). A restore that answers Restart marks the base as
 * replaced before the form restarts.
 */
#include "ArchiveMenus.h"

#include "ArchiveChoiceDialog.h"
#include "Controls.h"
#include "Form1.h"
#include "ProgressFeedback.h"
#include "ReadOnlyGuard.h"
#include "Session.h"

#include <QTabWidget>

// Parented to the form, so it is destroyed with it.
ArchiveMenus::ArchiveMenus(Form1 &form)
    : QObject(&form)
    , m_form(form)
    , m_archives(form.session(), {})
    , m_reserve(form.session(), {})
{
    setObjectName(QStringLiteral("ArchiveMenus"));
    // The default chooser is the modal ArchiveChoiceDialog over the form. Tests replace it through
    // setChooser.
    setChooser([&form](const QString &caption, const QString &root) {
        return ArchiveChoiceDialog::choose(&form, caption, root);
    });
    // Pairs control object names with handlers. Controls::onTriggered connects each by name.
    const struct {
        const char *name;
        void (ArchiveMenus::*handler)();
    } commands[] = {{"N18", &ArchiveMenus::N18Click},           {"N19", &ArchiveMenus::N19Click},
                    {"N21", &ArchiveMenus::N21Click},           {"DelBackUp", &ArchiveMenus::DelBackUpClick},
                    {"OpenCsDir", &ArchiveMenus::OpenCsDirClick}, {"J2", &ArchiveMenus::J2Click},
                    {"MenuDelReserve", &ArchiveMenus::MenuDelReserveClick}};
    for (const auto &c : commands)
        Controls::onTriggered(form, c.name, this, c.handler);
}

void ArchiveMenus::setChooser(OperationalArchives::Chooser chooser)
{
    // Copy first, move last: moving into m_archives first would leave m_reserve an empty chooser.
    m_archives.setChooser(chooser);
    m_reserve.setChooser(std::move(chooser));
}

void ArchiveMenus::activateTS1()
{
    // Without PageC1 nothing is switched.
    if (QTabWidget *pages = m_form.PageC1())
        pages->setCurrentIndex(0);
}

void ArchiveMenus::showMenus()
{
    // The state after the last command, since archives may have been added or deleted.
    const OperationalArchives::Menus &m = m_archives.menus();
    m_form.setControlEnabled("N18", m.create);
    m_form.setControlEnabled("N19", m.restore);
    m_form.setControlEnabled("N21", m.deleteOne);
    m_form.setControlEnabled("DelBackUp", m.deleteAll);
}

template <typename Command>
auto ArchiveMenus::shown(Command command)
{
    // busy lives for the whole command, and both workers report into its stages.
    ProgressFeedback busy(&m_form);
    m_archives.setProgress(busy.stages());
    m_reserve.setProgress(busy.stages());
    // Declared after busy, so its destructor runs first, on return or on an exception. The workers
    // therefore never keep stages of a destroyed ProgressFeedback.
    struct Clear
    {
        ArchiveMenus &menus;
        ~Clear()
        {
            menus.m_archives.setProgress({});
            menus.m_reserve.setProgress({});
        }
    } clear{*this};
    // The return type follows the command: void for most, an Outcome for the restores.
    return command();
}

void ArchiveMenus::startUp()
{
    // At ten archives the deletion comes first, with its progress.
    shown([this] {
        // The completion callback is queued, so awaitArchive runs later from the event loop rather
        // than inside the callback.
        m_archives.startUp([this] { QMetaObject::invokeMethod(this, &ArchiveMenus::awaitArchive, Qt::QueuedConnection); });
    });
    // Start-up may have created or deleted archives, so the items are refreshed.
    showMenus();
}

void ArchiveMenus::N18Click()
{
    if (ReadOnlyGuard::refused(m_form.session()))
        return;
    activateTS1();
    shown([this] { m_archives.create(); });
    showMenus();
}

void ArchiveMenus::N19Click()
{
    if (ReadOnlyGuard::refused(m_form.session()))
        return;
    activateTS1();
    // Only a restore answering Restart leads to a restart.
    if (shown([this] { return m_archives.restore(); }) == OperationalArchives::Outcome::Restart)
        restartOnRestoredBase();
}

void ArchiveMenus::N21Click()
{
    if (ReadOnlyGuard::refused(m_form.session()))
        return;
    activateTS1();
    shown([this] { m_archives.deleteOne(); });
    showMenus();
}

void ArchiveMenus::DelBackUpClick()
{
    if (ReadOnlyGuard::refused(m_form.session()))
        return;
    activateTS1();
    shown([this] { m_archives.deleteAll(); });
    showMenus();
}

void ArchiveMenus::OpenCsDirClick()
{
    if (ReadOnlyGuard::refused(m_form.session()))
        return;
    // Reserve-copy commands neither switch the page nor refresh the archive items.
    shown([this] { m_reserve.make(); });
}

void ArchiveMenus::J2Click()
{
    if (ReadOnlyGuard::refused(m_form.session()))
        return;
    if (shown([this] { return m_reserve.restore(); }) == ReserveCopies::Outcome::Restart)
        restartOnRestoredBase();
}

void ArchiveMenus::restartOnRestoredBase()
{
    // The run ends through the window's destruction, which would otherwise write what this run
    // holds of the old folders into the restored ones.
    m_form.session().baseReplaced = true;
    m_form.Restart();
}

void ArchiveMenus::MenuDelReserveClick()
{
    if (ReadOnlyGuard::refused(m_form.session()))
        return;
    shown([this] { m_reserve.remove(); });
}
