#pragma once

// SIGTERM and SIGHUP (the session logging out, `kill`, a closed terminal)
// end the program as closing the main window does: the signal only wakes the
// event loop, which then closes an open modal window and the main window
// Form1 through their usual close path. Installed once at the start of the
// run; a signal that comes while the program is still starting is acted on
// as soon as the event loop runs.
void closeOnEndSignals();
