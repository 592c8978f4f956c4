/*
 * Builds the rename panel into sPanel10 when the form has one, and fills it from the session on
 * N20. On apply it checks the new name, takes an exclusive lock file, writes a rename order and
 * restarts; the folder itself is renamed by the next start. MenuDelBase hands over to BaseDeletion
 * after the read-only check. The lock object is a child of the form, so once taken it is held
 * until the form is destroyed.
 */
#include "BaseFolderMenus.h"

#include "BaseDeletion.h"
#include "BaseRename.h"
#include "Controls.h"
#include "FileNameValidator.h"
#include "Form1.h"
#include "Prompts.h"
#include "ReadOnlyGuard.h"
#include "Session.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPushButton>

namespace {

using Controls::named;

// Held from the rename order to the very end of this run. Made as the window's last child, it
// goes after everything the window's destruction still writes; the next start waits for it.
class RenameLock : public QObject
{
public:
    // The parent owns the lock, so it is released only when the parent deletes it.
    RenameLock(const QString &path, QObject *parent)
        : QObject(parent)
        , m_lock(path)
    {
        // Stale detection is off, so a lock held for a long time by a live run is never taken over
        // because of its age.
        m_lock.setStaleLockTime(0);
    }
    // Returns at once, false when another holder has the file.
    bool take() { return m_lock.tryLock(0); }

private:
    QLockFile m_lock;
};

} // namespace

BaseFolderMenus::BaseFolderMenus(Form1 &form)
    : QObject(&form)
    , m_form(form)
{
    setObjectName(QStringLiteral("BaseFolderMenus"));
    // Without the panel, build is skipped and N20 does nothing.
    m_panel = form.ctl(QStringLiteral("sPanel10"));
    if (m_panel)
        build(m_panel);
    Controls::onTriggered(form, "N20", this, &BaseFolderMenus::N20Click);
    Controls::onTriggered(form, "MenuDelBase", this, &BaseFolderMenus::MenuDelBaseClick);
}

void BaseFolderMenus::build(QWidget *panel)
{
    auto *grid = new QGridLayout(panel);
    QLabel *title = named(new QLabel(QStringLiteral("Переименование текущей базы"), panel), "sLabelRenTitle");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    grid->addWidget(title, 0, 0, 1, 3);
    grid->addWidget(named(new QLabel(QStringLiteral("Текущее имя"), panel), "sLabelOldName"), 1, 0);
    // Disabled: it only shows the current name.
    m_oldName = named(new QLineEdit(panel), "EditOldName");
    m_oldName->setEnabled(false);
    grid->addWidget(m_oldName, 1, 1, 1, 2);
    grid->addWidget(named(new QLabel(QStringLiteral("Новое имя"), panel), "sLabelNewName"), 2, 0);
    m_newName = named(new QLineEdit(panel), "EditNewName");
    // Characters no folder name may hold cannot be typed or pasted.
    m_newName->setValidator(new FileNameValidator(m_newName));
    m_newName->setMinimumWidth(220);
    grid->addWidget(m_newName, 2, 1, 1, 2);
    m_apply = named(new QPushButton(QStringLiteral("Применить"), panel), "BtnBRen");
    auto *close = named(new QPushButton(QStringLiteral("Скрыть"), panel), "BtnBrenClose");
    grid->addWidget(m_apply, 3, 1);
    grid->addWidget(close, 3, 2);
    connect(m_apply, &QPushButton::clicked, this, &BaseFolderMenus::BtnBRenClick);
    connect(close, &QPushButton::clicked, this, &BaseFolderMenus::BtnBrenCloseClick);
    // Sizes the panel to its contents.
    panel->adjustSize();
}

void BaseFolderMenus::N20Click()
{
    if (!m_panel)
        return;
    const Session &s = m_form.session();
    m_oldName->setText(s.LocBaseName);
    m_newName->setText(s.LocBaseName);
    // With no base the panel still opens, showing a notice, with apply and the new-name field
    // disabled.
    if (s.LocBaseName.isEmpty()) {
        m_oldName->setText(QStringLiteral("База не выбрана"));
        m_apply->setEnabled(false);
        m_newName->setEnabled(false);
    }
    m_panel->show();
    // Brings the panel above its sibling widgets.
    m_panel->raise();
}

void BaseFolderMenus::BtnBrenCloseClick()
{
    if (m_panel)
        m_panel->hide();
}

void BaseFolderMenus::BtnBRenClick()
{
    Session &s = m_form.session();
    Prompts &prompts = s.prompts();
    // Returns silently with no base, and after ReadOnlyGuard's own refusal.
    if (!s.baseSelected() || ReadOnlyGuard::refused(s))
        return;
    // The current name is captured before anything can change the session.
    const QString oldName = s.LocBaseName;
    const QString newName = m_newName->text();
    if (Error e = BaseRename::checkNewName(s, newName)) {
        prompts.showMessage(*e);
        return;
    }
    // Parented to the form. It is deleted explicitly on each failure, so the lock is freed there,
    // and kept on success so it outlives the restart request.
    auto *lock = new RenameLock(BaseRename::lockFile(s), &m_form);
    if (!lock->take()) {
        delete lock;
        prompts.showError(QStringLiteral("Переименование базы уже выполняется другим сеансом программы"));
        return;
    }
    // The order is written only while the lock is held, so two sessions cannot both write one.
    if (Error e = BaseRename::writeOrder(s, oldName, newName)) {
        delete lock;
        prompts.showError(*e);
        return;
    }
    // The folder is renamed by the next start, before it opens the base.
    m_form.Restart();
}

void BaseFolderMenus::MenuDelBaseClick()
{
    if (ReadOnlyGuard::refused(m_form.session()))
        return;
    // A temporary BaseDeletion does the whole deletion on the session.
    BaseDeletion(m_form.session()).run();
}
