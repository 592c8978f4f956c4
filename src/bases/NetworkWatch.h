#pragma once

struct Session;

// Once a second while the computer has a network address: the network and the folder of the
// selected base must still be there. When a cloud base loses the network, or any base loses its
// folder, the selection is emptied and the program restarts without a base. Nothing in the base
// is touched: the user's lock stays, so nobody else edits the base until the user comes back.
namespace NetworkWatch {

enum class Tick {
    Continue, // all is well: keep watching
    Stop,     // offline with no base or a local base: stop watching, the base stays open
    Restart,  // the selection was emptied and the user told: stop watching and restart
    Halt,     // the selection could not be emptied (reported): stop watching, no restart
};

// Start-up: reads the address; online, the read-only flag left by an earlier run is removed
// outside reader mode. True when the watch is to run.
bool atStartUp(Session &session);

// One tick: reads the address into CurrentIP and decides.
Tick tick(Session &session);

} // namespace NetworkWatch
