/*
 * Sets up the storage menus. The constructor connects the three synchronise commands to one
 * drive-command runner. Four static start-up steps give the menus their captions, enabled states
 * and picture from BaseSelection and the session. Errors found along the way go to the session's
 * prompts, and start-up carries on. A drive command that returns Restart restarts the form.
 */
#include "StorageMenus.h"

#include "Controls.h"
#include "DriveCommand.h"
#include "Form1.h"
#include "Prompts.h"
#include "Session.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Pictures of the base menu: 0 local disk (or no base), 1 Google Drive, 2 Disk-O.
QPixmap kindPixmap(int index)
{
    // Each picture is drawn in code at 24 by 24 pixels on a transparent background; any index
    // other than 1 or 2 gets the default drawing.
    QPixmap pix(24, 24);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 1: {
        // Three coloured sides of a triangle.
        const QPointF top(12, 3), left(2, 20), right(22, 20);
        p.setPen(QPen(QColor(0x1e, 0xa3, 0x62), 4));
        p.drawLine(top, left);
        p.setPen(QPen(QColor(0xff, 0xba, 0x00), 4));
        p.drawLine(top, right);
        p.setPen(QPen(QColor(0x46, 0x88, 0xf1), 4));
        p.drawLine(left, right);
        break;
    }
    case 2: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x00, 0x5f, 0xf9));
        p.drawEllipse(QRectF(1, 1, 22, 22));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(7, 7, 10, 10));
        break;
    }
    default: {
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.5));
        p.setBrush(QColor(0xc8, 0xc8, 0xc8));
        p.drawRoundedRect(QRectF(2, 7, 20, 11), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0xc0, 0x20));
        p.drawEllipse(QRectF(16, 11, 3, 3));
        break;
    }
    }
    return pix;
}

// Finds an action by object name anywhere under the form; it is null when there is none, and every
// caller checks for that.
QAction *action(const Form1 &form, const char *name)
{
    return form.findChild<QAction *>(QString::fromLatin1(name));
}

} // namespace

StorageMenus::StorageMenus(Form1 &form)
    : QObject(&form)
    , m_form(form)
{
    setObjectName(QStringLiteral("StorageMenus"));
    const struct {
        const char *name;
        void (StorageMenus::*handler)();
    } commands[] = {{"SynchronG", &StorageMenus::SynchronGClick},
                    {"SynchronM", &StorageMenus::SynchronMClick},
                    {"SynchronL", &StorageMenus::SynchronLClick}};
    for (const auto &c : commands)
        Controls::onTriggered(form, c.name, this, c.handler);
}

void StorageMenus::showDriveMemories(Form1 &form)
{
    Session &s = form.session();
    const QStringList unread = BaseSelection::readDriveMemories(s);
    // Drive memories that could not be read are shown in one message, one per line, and the menus
    // are still set up from the ones that were read.
    if (!unread.isEmpty())
        s.prompts().showError(unread.join(QLatin1Char('\r')));
    for (StorageKind kind : AllStorageKinds) {
        const StorageInfo &info = storageInfo(kind);
        const QString &root = BaseSelection::driveMemory(s, kind);
        if (QAction *a = action(form, info.driveCommand))
            a->setText(BaseSelection::driveCommandCaption(root));
        // A kind's base items are enabled only while its drive memory names a root; an empty root
        // disables them.
        for (const char *item : info.baseItems)
            form.setControlEnabled(item, !root.isEmpty());
    }
}

void StorageMenus::showBaseLists(Form1 &form)
{
    Session &s = form.session();
    // A failed refresh is reported, and the local lists are still read below.
    if (Error e = BaseSelection::refreshLocalLists(s))
        s.prompts().showError(*e);
    for (StorageKind kind : AllStorageKinds) {
        const StorageInfo &info = storageInfo(kind);
        const TextLines::Read list = BaseSelection::localList(s, kind);
        if (list.isFailed()) {
            // No item is named from a list that was not read: they stay off.
            s.prompts().showError(*list.failure());
            for (const char *item : info.baseItems)
                form.setControlEnabled(item, false);
            continue;
        }
        // Only the first three lines are used, matched to baseItems by position; an empty line
        // leaves its item's caption and state as they were.
        const QStringList names{list.line(0), list.line(1), list.line(2)};
        QStringList refused;
        for (int i = 0; i < 3; ++i) {
            if (names[i].isEmpty())
                continue;
            if (Error e = BaseSelection::checkBaseName(names[i])) {
                // Such a base could not be entered: its item stays without a name and off.
                refused.append(*e);
                form.setControlEnabled(info.baseItems[i], false);
                continue;
            }
            if (QAction *a = action(form, info.baseItems[i]))
                a->setText(names[i]);
        }
        // All refused names of one list go into a single message headed by the path of the list
        // file.
        if (!refused.isEmpty()) {
            s.prompts().showError(QStringLiteral("Список баз %1:\r").arg(s.ProgDir + info.listFile)
                                  + refused.join(QLatin1Char('\r')));
        }
    }
}

void StorageMenus::showKindImage(Form1 &form)
{
    // The index is stored on the menu action as the "imageIndex" property and is also drawn into a
    // label at the menu bar's top-left corner.
    const int index = BaseSelection::kindImage(form.session().LocKind);
    if (QAction *menu = action(form, "Menu_BaseMenager"))
        menu->setProperty("imageIndex", index);
    // A menu bar item shows either a picture or its caption; the picture goes just before it.
    QMenuBar *bar = form.menuBar();
    auto *label = qobject_cast<QLabel *>(bar->cornerWidget(Qt::TopLeftCorner));
    // The label is created on the first call; later calls find it again as the corner widget and
    // reuse it.
    if (!label) {
        label = new QLabel(bar);
        label->setObjectName(QStringLiteral("ImageList1"));
        label->setContentsMargins(4, 0, 0, 0);
        bar->setCornerWidget(label, Qt::TopLeftCorner);
    }
    label->setPixmap(kindPixmap(index));
    label->show();
}

void StorageMenus::showOffline(Form1 &form)
{
    // Does nothing unless BaseSelection reports offline with a local base; then the base menu's
    // caption becomes a warning and only the local storage submenu stays visible.
    if (!BaseSelection::offlineWithLocalBase(form.session()))
        return;
    if (QAction *menu = action(form, "Menu_BaseMenager"))
        menu->setText(QStringLiteral("Без Интернета!"));
    form.setControlVisible("MenuGDS", false);
    form.setControlVisible("MenuMDS", false);
    form.setControlVisible("MenuLDS", true);
}

void StorageMenus::runDriveCommand(StorageKind kind)
{
    // A DriveCommand is built for this one run; a Restart outcome restarts the form, and any other
    // outcome leaves it as it is.
    if (DriveCommand(m_form.session()).run(kind) == DriveCommand::Outcome::Restart)
        m_form.Restart();
}
