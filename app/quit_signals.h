#pragma once

namespace app {

// Makes SIGTERM, SIGHUP and SIGINT (kill, a closed terminal, Ctrl+C) close the windows and end the event loop as a
// close does, so the exit path after QApplication::exec runs; a second one while quitting ends the process at once.
// A signal ignored at start (nohup, a background job) stays ignored. Call once, after QApplication is made.
void QuitOnTerminationSignals();

}  // namespace app
