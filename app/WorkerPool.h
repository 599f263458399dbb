// Worker threads for a batch: each converts files, and every thread, a
// file's reader included, compresses the bitmaps that readers hand over.
// Screens and frames in flight share one memory budget.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "frames/BitmapWorkers.h"

namespace movitra {

class WorkerPool final : public BitmapWorkers {
 public:
  using Task = std::function<void()>;

  // threads workers (at least 1).
  WorkerPool(int threads, uint64_t memoryBudget);
  // Runs what is still queued, then ends the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Threads() const override { return static_cast<int>(threads_.size()); }
  bool TryReserve(uint64_t bytes) override;
  void Release(uint64_t bytes) override;
  void Post(Task task) override;
  void HelpUntil(const std::function<bool()>& done) override;
  void WaitUntil(const std::function<bool()>& done) override;

  // A file's work; files are started in the order posted, each by the first
  // worker that has no bitmap to compress.
  void PostFile(Task task);
  // A file that alone needs more than the budget is admitted once nothing
  // else holds any of it, and so runs alone. No other file starts while one
  // waits to be admitted.
  void AdmitFile(uint64_t bytes) override;
  // The most the budget ever had taken from it at once.
  uint64_t PeakUse();

 private:
  void Work();
  // Waits on the lock until ready() holds, running bitmap tasks meanwhile.
  void WaitHelping(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);

  std::mutex mutex_;
  // Idle workers wait for work; whoever waits for a task to finish, or for
  // memory, waits for progress. Apart, so that work wakes one worker and
  // not every thread.
  std::condition_variable workPosted_;
  std::condition_variable progress_;
  std::deque<Task> bitmapTasks_;
  std::deque<Task> fileTasks_;
  const uint64_t budget_;
  uint64_t used_ = 0;
  uint64_t peak_ = 0;
  int idleWorkers_ = 0;  // waiting for work
  bool admitting_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace movitra
