// Engine start and stop: the process's two built-in databases "MEMORY" and
// "TEMP" in the shared list of database cores, the design-mode flag, the
// session list with the default session "Default" (made by the installed
// session component factory; none without one), and the
// registration of this layer's routines with the lower layers (local cursors,
// local BLOB streams, the key constraint of an index), of the B-tree index
// kind and of the expression layer (filters, Locate, computed DEFAULTs). The shared list owns every core in it; stopping the engine frees them
// all, the built-in ones included, so a session or cursor must not outlive it.
#pragma once

namespace kdr {

// Makes the built-in databases and registers the routines. Starting a
// started engine does nothing.
void KDRStartEngine();
// Frees the session list with its sessions, then every database core of the
// shared list; nothing when not started.
void KDRStopEngine();
bool KDREngineStarted();
// The registration step of KDRStartEngine alone, for callers that replaced
// the routines in between (tests that install stand-ins).
void KDRRegisterLocalEngineServices();

}  // namespace kdr
