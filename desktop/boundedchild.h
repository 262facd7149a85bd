// Work that may hang for ever, done where it cannot hang the program: in a
// child process of its own process group, which is killed, with whatever it
// started, when its time is up. The bus and display proofs run there, so
// that no connect, handshake or started command can outlast their bound;
// two proofs can run side by side.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace desktop {

struct ChildReport {
  std::string text;    // what the child wrote before it ended or was killed
  bool ended = false;  // it ended on its own within the bound
};

class BoundedChild {
 public:
  // Forks a child that runs `work`, which writes its report to the
  // descriptor it is given. Call while the process has one thread (before
  // Qt starts).
  explicit BoundedChild(const std::function<void(int report)>& work);
  ~BoundedChild();
  BoundedChild(const BoundedChild&) = delete;
  BoundedChild& operator=(const BoundedChild&) = delete;

  // Reads the report until the child ends or `timeoutMs` from its start
  // have passed, then kills the child's process group in any case.
  ChildReport Wait(int timeoutMs);

 private:
  void End();

  pid_t child_ = -1;
  int report_ = -1;
  std::chrono::steady_clock::time_point started_;
};

// Writes part of a child's report, in the child. A short write loses only
// what the report would have said; the parent reads what came.
void Mark(int report, std::string_view text);

// One child, waited for at once.
ChildReport RunBounded(int timeoutMs, const std::function<void(int report)>& work);

// Kills the groups of the children still running. Safe in a signal handler:
// the ways out that end the program at once call it.
void KillBoundedChildren() noexcept;

}  // namespace desktop
