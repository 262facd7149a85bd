// Work that may hang for ever, done where it cannot hang the program: in a
// child process of its own process group, which is killed, with whatever it
// started, when its time is up. The bus and display proofs run there, so
// that no connect, handshake or started command can outlast their bound.
#pragma once

#include <functional>
#include <string>

namespace desktop {

struct ChildReport {
  std::string text;    // what the child wrote before it ended or was killed
  bool ended = false;  // it ended on its own within the bound
};

// Runs `work` in a forked child, which writes its report to the descriptor
// it is given, and waits at most `timeoutMs` for it to end. The child's
// process group is killed in any case once the report is read. Call while
// the process has one thread (before Qt starts).
ChildReport RunBounded(int timeoutMs, const std::function<void(int report)>& work);

// Kills the child group of a RunBounded that is still waiting. Safe in a
// signal handler: the ways out that end the program at once call it.
void KillBoundedChild() noexcept;

}  // namespace desktop
