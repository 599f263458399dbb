/*
 * Runs queued tasks on a fixed set of threads and counts the memory claimed against a budget. One
 * mutex guards the queues, counters and flags; it is let go while a task runs, so a task may post
 * or reserve in turn. Workers take bitmap tasks before file tasks, and a thread waiting in
 * AdmitFile or HelpUntil runs bitmap tasks meanwhile. Conditions passed in are tested under the
 * mutex, so they must not call methods that lock it.
 */
#include "app/WorkerPool.h"

#include <algorithm>
#include <utility>

namespace movitra {

WorkerPool::WorkerPool(int threads, uint64_t memoryBudget) : budget_(memoryBudget) {
  // A thread may enter Work at once, so every member it uses must be initialised by now: threads_
  // is declared last.
  for (int i = 0; i < (threads > 0 ? threads : 1); ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workPosted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool WorkerPool::TryReserve(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (used_ + bytes > budget_) return false;
  used_ += bytes;
  peak_ = std::max(peak_, used_);
  return true;
}

void WorkerPool::Release(uint64_t bytes) {
  if (bytes == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    used_ -= bytes;
  }
  progress_.notify_all();
}

void WorkerPool::Post(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bitmapTasks_.push_back(std::move(task));
    // With no worker idle, one of those waiting for their frames may help.
    if (idleWorkers_ == 0) progress_.notify_one();
  }
  workPosted_.notify_one();
}

void WorkerPool::PostFile(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fileTasks_.push_back(std::move(task));
  }
  workPosted_.notify_one();
}

void WorkerPool::WaitHelping(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready) {
  while (!ready()) {
    if (bitmapTasks_.empty()) {
      progress_.wait(lock);
      continue;
    }
    Task task = std::move(bitmapTasks_.front());
    bitmapTasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
    // Taking the lock again first means a waiter either sees what the task changed or is already
    // asleep and gets this wake-up.
    progress_.notify_all();
  }
}

void WorkerPool::HelpUntil(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitHelping(lock, done);
}

void WorkerPool::WaitUntil(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  progress_.wait(lock, done);
}

void WorkerPool::AdmitFile(uint64_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitHelping(lock, [this] { return !admitting_; });
  admitting_ = true;
  // With a budget of 100 and 30 in use, a file of 80 waits until at most 20 is in use; one of 150
  // waits for 0.
  WaitHelping(lock, [this, bytes] { return used_ + bytes <= budget_ || used_ == 0; });
  used_ += bytes;
  peak_ = std::max(peak_, used_);
  admitting_ = false;
  // Files wait while one is being admitted.
  workPosted_.notify_all();
  progress_.notify_all();
}

uint64_t WorkerPool::PeakUse() {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Bitmaps first: they free the memory that files in flight hold.
    std::deque<Task>* queue = !bitmapTasks_.empty()                       ? &bitmapTasks_
                              : !fileTasks_.empty() && !admitting_ ? &fileTasks_
                                                                          : nullptr;
    if (queue == nullptr) {
      // The queue is also null while admitting_ holds files back, so a stopping worker must find
      // both queues empty before it ends.
      if (stopping_ && bitmapTasks_.empty() && fileTasks_.empty()) return;
      ++idleWorkers_;
      workPosted_.wait(lock);
      --idleWorkers_;
      continue;
    }
    Task task = std::move(queue->front());
    queue->pop_front();
    lock.unlock();
    task();
    lock.lock();
    progress_.notify_all();
  }
}

}  // namespace movitra
