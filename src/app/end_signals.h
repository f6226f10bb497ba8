#pragma once

// SIGTERM and SIGHUP (the session logging out, `kill`, a closed terminal)
// end the program as closing the main window does: the signal only wakes the
// event loop, which then closes an open modal window and the main window
// Form1 through their usual close path. Installed once at the start of the
// run. A signal that comes while the program is still starting (the login
// dialog or a start-up message open, or the store still being opened) closes
// what is open and is remembered: start-up asks and tells the user nothing
// more and ends without showing the main window.
void closeOnEndSignals();

// Whether SIGTERM or SIGHUP has come (and been seen by the event loop).
bool endSignalled();
