#ifndef INTERRUPTION_H
#define INTERRUPTION_H

// Catches the user's interruption (Ctrl+C, SIGINT), the system's (SIGTERM, as when a
// cluster's job is cancelled) and a closed terminal's (SIGHUP), so that the runs stop at
// their next frame and keep what they have found, rather than the process being killed.
// Output to a closed pipe (`… 2>&1 | head -1`) is then lost, but ends nothing.
void catchInterruptions();

// 0 until interrupted; then the exit status to end with: 130 (SIGINT), 143 (SIGTERM) or
// 129 (SIGHUP).
int interruptionStatus();

// Once what the program ran has been finished: ends the process as the interruption
// would have, so that a shell sees the program killed by that signal (on Windows, ends
// it with interruptionStatus()).
[[noreturn]] void endAsInterrupted();

#endif // INTERRUPTION_H
