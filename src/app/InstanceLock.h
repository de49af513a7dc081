#pragma once
// One game per data directory: two instances writing one store would put a lower best over a
// higher one, and two first launches could each move the other's new store aside. The lock is an
// flock on DIR/gobble.lock, which the kernel drops when the process ends however it ends (kill -9
// included), so a stale lock file never keeps the game out.
#include <string>

namespace app {

class InstanceLock {
 public:
  static constexpr const char* kFileName = "gobble.lock";

  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  enum class Result { Held, Busy, Unavailable };
  // Held: this process has the directory. Busy: another process has it (why names it).
  // Unavailable: no lock file can be made (a read-only directory); nothing can be saved there
  // either, so the game may run.
  Result acquire(const std::string& dir, std::string& why);
  void release();

 private:
  int fd_ = -1;
};

}  // namespace app
