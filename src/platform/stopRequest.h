// The system's requests that the program end: SIGINT and SIGTERM on POSIX;
// on Windows the console's Ctrl+C and Ctrl+Break, its close button, and the
// end of the session (log-off, shut-down).
#pragma once

#include <functional>

namespace velvo::platform {

// Hands every later request to `stop`, on a thread of its own (never inside
// a signal handler). Called once, at the start of the program, before any
// other thread exists (POSIX: the signals are blocked here, so every thread
// made later inherits the mask, and one thread waits for them).
//
// `stop` asks the run to end; the program then ends by returning from main.
// Where the system ends the process as soon as it has told it (Windows: the
// console closed, the session ending), the request is held until then, so
// the run reaches its end (settings flushed) within the time the system allows.
void OnStopRequest(std::function<void()> stop);

}  // namespace velvo::platform
