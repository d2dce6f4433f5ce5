// Standard output that takes nothing more (a full disk, a reader that has gone) is an error of
// the session, never lost in silence.
#pragma once

namespace NDorerShellStdout {

// Flushes standard output. When it or an earlier write into it failed: records
// "ERRCLN_FAILED_OUT" (so the exit status tells), says so on standard error once per process
// and returns false. Called on the component thread.
bool flush();

}  // namespace NDorerShellStdout
