/*
 * Checks, at start-up and on each tick, that the computer has a network address and that the
 * selected base's folder still exists. From that it decides whether the watch goes on, stops, or
 * empties the selection for a restart. dropSelection is the only path that changes the session
 * beyond its address: it clears the selection and the read-only flag and tells the user.
 */
#include "NetworkWatch.h"

#include "BaseSelection.h"
#include "Prompts.h"
#include "ReaderMode.h"
#include "Session.h"
#include "System.h"

#include <QFileInfo>

namespace NetworkWatch {
namespace {

// Leaves the base behind without touching it; a selection that cannot be emptied would bring
// the lost base back at every start, so then nothing restarts.
Tick dropSelection(Session &s, const QString &message)
{
    if (Error e = BaseSelection::clear(s)) {
        s.prompts().showError(*e);
        return Tick::Halt;
    }
    // The flag is removed only after the selection was emptied, so a failed clear leaves both as
    // they were.
    ReaderMode::removeReadOnlyFlag(s);
    s.prompts().showMessage(message);
    return Tick::Restart;
}

} // namespace

bool atStartUp(Session &s)
{
    s.CurrentIP = s.platform.network->localAddress();
    if (!s.online())
        return false;
    // In reader mode the flag is kept.
    if (!ReaderMode::isOn(s))
        ReaderMode::removeReadOnlyFlag(s);
    return true;
}

Tick tick(Session &s)
{
    s.CurrentIP = s.platform.network->localAddress();
    if (!s.online()) {
        // A local base needs no network, so going offline only stops the watch; a selected base of
        // any other kind is dropped.
        if (!s.baseSelected() || s.LocKind == BaseSelection::KindLocal)
            return Tick::Stop;
        return dropSelection(
            s, QStringLiteral("Нештатная ситуация!\r"
                              "Нет Интернета!\r"
                              "Программа будет переведена в режим работы \"Без Интернета!\".\r"
                              "В этом режиме Локальные базы доступны.\r"
                              "Вы остались владельцем облачной базы.\r"
                              "До Вашего возвращения к базе и штатного выхода из неё,\r"
                              "остальные пользователи группы не смогут её редактировать."));
    }
    // This check runs only while online and only when a bases folder is set. The base folder is
    // LocBasesDir joined with LocBaseName, so a base that was renamed or deleted, or a drive that
    // went away, is caught here.
    if (!s.LocBasesDir.isEmpty() && !QFileInfo(s.LocBasesDir + s.LocBaseName).isDir()) {
        return dropSelection(s, QStringLiteral("Связь с базой ") + s.LocBasesDir + s.LocBaseName
                                    + QStringLiteral("/ потеряна\r"
                                                     "Возможные причины:\r"
                                                     "Нет Интернета,\r"
                                                     "Облачный сервис не запущен,\r"
                                                     "база удалена или переименована.\r"
                                                     "Программа перезапустится в состояние \"База не выбрана\".\r"
                                                     "Выполните обновление имён баз на этом диске."));
    }
    return Tick::Continue;
}

} // namespace NetworkWatch
