#pragma once
// The version-4 build's shortcut repair: a thread waits for the IDE's
// application window ("TApplication" titled "Delphi 4"), at most 30 attempts
// one second apart, and then has the expert's D4FixClick run on the IDE's
// main thread.

namespace expert {

void StartShortCutFixer();
// Stops and joins the thread and withdraws a repair it posted and that has
// not run yet. Safe to call when none is running.
void StopShortCutFixer();

}  // namespace expert
