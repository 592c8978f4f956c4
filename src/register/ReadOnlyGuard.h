#pragma once

#include <QString>

struct Session;

// The one check every command that writes makes before anything else: a run that only reads the
// base (another user's lock, reader mode) refuses it and says so. Menus and buttons are switched
// off in such a run as well, but a command never counts on that. Whether the run may write is
// decided here alone.
namespace ReadOnlyGuard {

// "База открыта в режиме "Только чтение"." and "Изменения в базе недоступны." on two lines.
QString message();

// True, after showing text, when the command must not write: the caller stops at once.
[[nodiscard]] bool refused(const Session &session, const QString &text = message());

} // namespace ReadOnlyGuard
