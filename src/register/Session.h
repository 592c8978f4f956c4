#pragma once

#include "Folder.h"
#include "HeldLock.h"

#include <QString>

class Prompts;
class Clock;
class Identity;
class Network;
class Launcher;
class Drives;
class Printers;
namespace Documents {
class Folder;
}

// The outside world as the program sees it; tests pass fakes.
struct Platform
{
    Prompts *prompts = nullptr;
    Clock *clock = nullptr;
    Identity *identity = nullptr;
    Network *network = nullptr;
    Launcher *launcher = nullptr;
    Drives *drives = nullptr;
    Documents::Folder *documents = nullptr; // where the documents the program makes are kept
    Printers *printers = nullptr;
};

// Program-wide state, read once at start-up and passed by reference to every feature.
// Folder strings end with "/" as the stored selection files expect.
struct Session
{
    Platform platform;

    QString ProgDir;        // folder of the running executable
    QString ExecutablePath; // the program itself, for a restart
    QString LocDBFDir, LocBasesDir, LocKind, LocBaseName; // "Localis.txt", lines 1..4
    QString DBFDir;  // data folder of the current base, or ProgDir + "DBF/"
    QString BaseDir; // LocBasesDir + LocBaseName + "/", or empty
    // BaseDir and DBFDir held as the starts of a base: no link is followed inside them.
    Folder::BaseRoot baseRoot, dataRoot;
    QString WorkDriveG, WorkDriveM, WorkDriveL;
    QString CurrentIP = QStringLiteral("127.0.0.1");
    QString BusyLine;
    // This run's hold on the busy lock while it edits the base: a second start of the same user
    // finds it taken and reads only. Let go before a restart, so the new run can take it.
    HeldLock busyHold;
    // Whether this run only reads, decided at start-up (reader mode, another user's or another
    // run's lock, a lock that could not be taken) and kept for the whole run. The flag file
    // "banned.txt" beside the program is written for the user's sake, but every run from that
    // folder removes it at its start and end: it never decides whether this run writes.
    bool readOnlyRun = false;
    // A restore put other folders in the place of the base's: what this run still holds of the base
    // belongs to the folders that went, and is never written into the restored ones.
    bool baseReplaced = false;
    // This run let the base's lock go to the run that follows it (a restart): from then on it
    // writes nothing, as a run that only reads.
    bool baseLetGo = false;

    // "Guard.cat"
    QString AdminPassword, SkinName, DateOrQuarter, OrgName, LabName, LogSizeLimit, WarnDays, FtpSaveOnExit;

    QString ProgVersion = QStringLiteral(DRAVELIN_VERSION);
    QString StartDateText;
    int BackUpCount = 0;
    QString ArchiveStamp; // stamp of the last operational archive, reserve copy or dated upload

    // A base is selected when the selection names a data folder.
    bool baseSelected() const { return !LocDBFDir.isEmpty(); }
    bool readOnly() const { return readOnlyRun || baseLetGo; }
    // Whole days of the warning period; 30 when the setting is empty or not a whole number.
    int warnDays() const;
    bool online() const { return CurrentIP != QLatin1String("127.0.0.1"); }
    // Holds BaseDir and DBFDir as they now stand (baseRoot, dataRoot).
    void holdBaseFolders();

    Prompts &prompts() const { return *platform.prompts; }
    const Clock &clock() const { return *platform.clock; }
};
