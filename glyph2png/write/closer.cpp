// The closer thread: descriptors queued, closed one by one, and a wait for the queue to empty.
#include "closer.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace glyph2png {
namespace {

// Descriptors closed one by one on a thread of their own. The thread holds every signal, so that
// a signal finds the thread that names partial files.
class Releaser {
 public:
  ~Releaser() {
    {
      const std::lock_guard<std::mutex> held(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    if (closer_.joinable()) closer_.join();
    close_waiting_here();
  }

  // Closes fd soon, or now when no thread can be had for it. The first waits for a second before
  // the thread starts: a call that replaces one file closes it in wait(), rather than start a
  // thread for one close (its start and end took about 0.9 ms of such a call).
  void let_go(int fd) {
    std::unique_lock<std::mutex> held(lock_);
    waiting_.push_back(fd);
    if (!closer_.joinable() && (waiting_.size() < 2 || !start())) {
      if (waiting_.size() < 2) return;
      held.unlock();
      close_waiting_here();
      return;
    }
    held.unlock();
    changed_.notify_all();
  }

  // Returns once every descriptor given so far is closed.
  void wait() {
    std::unique_lock<std::mutex> held(lock_);
    if (!closer_.joinable()) {
      held.unlock();
      close_waiting_here();
      return;
    }
    changed_.wait(held, [this] { return waiting_.empty() && !closing_; });
  }

 private:
  bool start() {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
      closer_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return closer_.joinable();
  }

  // With no thread: the waiting descriptors closed on the calling one.
  void close_waiting_here() {
    std::deque<int> now;
    {
      const std::lock_guard<std::mutex> held(lock_);
      now.swap(waiting_);
    }
    for (const int fd : now) close(fd);
  }

  void run() {
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
      changed_.wait(held, [this] { return stop_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      const int fd = waiting_.front();
      waiting_.pop_front();
      closing_ = true;
      held.unlock();
      close(fd);
      held.lock();
      closing_ = false;
      changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<int> waiting_;
  bool closing_ = false;
  bool stop_ = false;
  std::thread closer_;
};

Releaser& releaser() {
  static Releaser one;
  return one;
}

}  // namespace

void close_later(int fd) { releaser().let_go(fd); }

void let_go_of_replaced_files() { releaser().wait(); }

}  // namespace glyph2png
