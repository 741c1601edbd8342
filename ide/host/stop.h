#pragma once
// How idehost stops: the signals that ask a program to stop (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT) end the run at its next safe point and any wait,
// and idehost then ends by the signal itself. What idehost shares with other
// processes is never changed on the way: its output keeps its flags (a
// pipe's flags belong to every process that writes to it), and a write that
// waits for a reader is cut short by the stop itself or, where another
// writer of the same pipe took the room it waited for, by a timer of its own.

#include <string_view>

namespace idehost::stop {

// How long the lines written after a stop may wait for a reader in all: a
// slow reader still gets them, one that reads nothing does not hold the
// stop up.
inline constexpr int kLastLinesMilliseconds = 5000;

// Catches the stop signals (those the caller ignores stay ignored, as under
// nohup) without restarting the call they interrupt, so a write that waits
// for a reader returns; a write past the file size limit fails instead of
// killing the process.
void catchSignals();

// The stop signal received, 0 while none.
int received();

// Writes the text whole to the descriptor, waiting for the reader as long as
// it takes until a stop; after a stop, at most until kLastLinesMilliseconds
// after the first write that saw it, and what does not fit by then is
// dropped. False when not all of it was written.
bool writeAll(int fd, std::string_view text);

// Holds the stop signals back from here on, as the run ends.
void hold();

// Ends the process by the signal, as a shell expects of a program that a
// signal stopped: a loop around idehost then stops at Ctrl-C as a loop
// around any program does. The settings database is closed first, and
// SIGQUIT writes no core.
[[noreturn]] void endBy(int signal);

}  // namespace idehost::stop
