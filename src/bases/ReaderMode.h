#pragma once

#include "Error.h"

#include <QString>

struct Session;

// Reader mode ("Reader.txt" beside the program): every start is read-only and takes no lock.
// The run keeps its read-only state itself (Session::readOnly()); "banned.txt" beside the program
// is only the flag the user sees.
namespace ReaderMode {

QString flagPath(const Session &session);     // ProgDir + "Reader.txt"
QString readOnlyPath(const Session &session); // ProgDir + "banned.txt"
bool isOn(const Session &session);

// The first step of start-up: in reader mode the run becomes read-only, the flag is made (empty)
// and the user is told; otherwise a flag left by an earlier run is removed. True when reader mode
// is on.
bool atStartUp(Session &session);
// Removes the read-only flag; a missing flag is no error.
Error removeReadOnlyFlag(const Session &session);

// "Отключить редактор базы": reader mode on, the user's own lock released (a failed release is
// shown). The caller restarts when nothing is returned.
Error turnOn(const Session &session);
// "Включить редактор базы": reader mode off. The caller restarts when nothing is returned.
Error turnOff(const Session &session);

} // namespace ReaderMode
