#pragma once

namespace app {

// Makes SIGTERM, SIGHUP and SIGINT (kill, a closed terminal, Ctrl+C) close the windows and end the event loop as a
// close does, so the exit path after QApplication::exec runs; a second one while quitting ends the process at once.
// A signal ignored at start (nohup, a background job) stays ignored. On Windows the same for the console's Ctrl+C,
// Ctrl+Break and close, and for the end of the session, where the exit path runs before the system ends the
// process. Call once, after QApplication is made.
void QuitOnTerminationSignals();

}  // namespace app
