// Work that may hang for ever, done where it cannot hang the program: in a
// child process of its own process group, which is killed, with whatever it
// started, when its time is up. The bus and display proofs run there, so
// that no connect, handshake or started command can outlast their bound;
// two proofs can run side by side.
//
// The child reports in lines of "key=value" (or a bare "key"), written by
// Report and read back, in order, by the parent's Wait.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace desktop {

struct ChildReport {
  // What the child wrote before it ended or was killed, line by line, in
  // its order: each line's key and value.
  std::vector<std::pair<std::string, std::string>> lines;
  bool ended = false;  // it ended on its own within the bound

  bool Has(std::string_view key) const;
  // The value of the first line of `key`; empty when there is none.
  std::string Value(std::string_view key) const;
};

class BoundedChild {
 public:
  // Forks a child that runs `work`, which writes its report to the
  // descriptor it is given. Call while the process has one thread (before
  // Qt starts). When no process can be started, the program ends there
  // with one line saying why and exit code 1.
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

// Writes one line of a child's report, in the child, in one write: the
// value is cut at its first line break. A short write loses only what the
// report would have said; the parent reads what came.
void Report(int report, std::string_view key, std::string_view value = {});

// One child, waited for at once.
ChildReport RunBounded(int timeoutMs, const std::function<void(int report)>& work);

// Kills the groups of the children still running. Safe in a signal handler:
// the ways out that end the program at once call it.
void KillBoundedChildren() noexcept;

}  // namespace desktop
