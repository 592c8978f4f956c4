#pragma once

struct Session;

// "Выйти из текущей базы": the user's lock goes, the journal gets the log-out record, the
// selection is emptied. The caller restarts when told to.
namespace LeavingBase {

enum class Outcome { Stay, Restart };

Outcome run(Session &session);

} // namespace LeavingBase
