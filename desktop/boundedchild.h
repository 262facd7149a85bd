// Work that may hang for ever, done where it cannot hang the program: in a
// child process of its own process group, which is killed, with whatever it
// started, when its time is up. The bus proofs run there, so that no
// connect, handshake or started command can outlast their bound.
//
// Several proofs can run side by side, each with its own bound counted from
// its own start. A proof's report is what it wrote within its bound (the
// proof itself writes nothing later), and while the parent waits for one
// report it reads the others too: a proof that answered in time is heard
// however long the parent was held by another.
//
// A proof reports in lines of "key=value" (or a bare "key"), written by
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
  // What the proof wrote within its bound, line by line, in its order: each
  // line's key and value.
  std::vector<std::pair<std::string, std::string>> lines;
  bool ended = false;  // it finished its work within its bound

  bool Has(std::string_view key) const;
  // The value of the first line of `key`; empty when there is none.
  std::string Value(std::string_view key) const;
};

// The parent's end of one proof's report: the read end of a pipe, read
// until the proof finishes or its bound has passed.
class BoundedReport {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes `descriptor`; the proof has `timeoutMs` from now. `finished` runs
  // once, when the report is no longer read.
  BoundedReport(int descriptor, int timeoutMs, std::function<void()> finished = {});
  ~BoundedReport();
  BoundedReport(const BoundedReport&) = delete;
  BoundedReport& operator=(const BoundedReport&) = delete;

  // Reads this report, and every other one open, each until its own proof
  // finishes or its bound passes, until this one is done.
  ChildReport Wait();

 private:
  void Read();
  void Finish(bool ended);

  int descriptor_;
  int timeoutMs_;
  Clock::time_point deadline_;
  std::function<void()> finished_;
  std::string text_;  // as read so far
  ChildReport result_;
  BoundedReport* next_ = nullptr;  // the reports open
  friend class OpenReports;
};

class BoundedChild {
 public:
  // Forks a child that runs `work`, which writes its report to the
  // descriptor it is given; the child has `timeoutMs` from now. Call while
  // the process has one thread. When no process can be started, the
  // program ends there with one line saying why and exit code 1.
  BoundedChild(int timeoutMs, const std::function<void(int report)>& work);
  ~BoundedChild();
  BoundedChild(const BoundedChild&) = delete;
  BoundedChild& operator=(const BoundedChild&) = delete;

  // Reads the report until the child has finished or its bound has passed,
  // then kills the child's process group in any case.
  ChildReport Wait();

 private:
  void Kill();

  pid_t child_ = -1;
  BoundedReport* report_ = nullptr;  // none when no child could be started
};

// In a proof (a bounded child, or a thread given a bound by
// BoundMarksOfThisThread): writes one line of its report in one write; the
// value is cut at its first line break or NUL. Nothing is written once the
// proof's bound has passed. A short write loses only what the report would
// have said; the parent reads what came.
void Report(int report, std::string_view key, std::string_view value = {});

// In a proof: a further step starts here, and its bound with it; the proof
// has its `timeoutMs` again from now.
void NextBound(int report);

// In a proof: its work is done, within its bound if the mark is written.
void MarkFinished(int report);

// For a proof run on a thread: the bound the thread's marks keep to.
void BoundMarksOfThisThread(BoundedReport::Clock::time_point deadline, int timeoutMs);

// One child, waited for at once.
ChildReport RunBounded(int timeoutMs, const std::function<void(int report)>& work);

// Kills the groups of the children still running. Safe in a signal handler:
// the ways out that end the program at once call it.
void KillBoundedChildren() noexcept;

// Waits for the children already killed, so that none is left a zombie;
// killed children that had not quite ended are waited for here rather than
// while the start-up waits.
void ReapBoundedChildren();

}  // namespace desktop
