#include "app/post.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace vf {

uiLoop::uiLoop() : uiLoop(WithCancel(Context::Background())) {}

uiLoop::uiLoop(std::pair<Context, CancelFunc> root) : ctx_(std::move(root.first)), cancel_(std::move(root.second)) {}

uiLoop::~uiLoop() {
  // The queue closes before the context ends: a worker freed by the cancel
  // must not take a queued job.
  std::vector<std::jthread> workers;
  std::deque<std::function<void(const Context&)>> dropped;
  {
    std::lock_guard lock(poolMu_);
    closing_ = true;
    dropped.swap(jobs_);
    workers.swap(workers_);
    idle_.WakeAll();
  }
  cancel_();
  dropped.clear();  // never started: their answers were not wanted
  workers.clear();  // joins each worker once its running job sees the cancelled context
  std::list<task> all;
  {
    std::lock_guard lock(tasksMu_);
    all.swap(tasks_);
  }
  all.clear();  // joins every thread; their late posts land in target_ and die with it
  target_.reset();
}

void uiLoop::Start(std::function<void()> redraw) {
  redraw_ = std::move(redraw);
  if (!target_) target_ = std::make_unique<QObject>();
}

void uiLoop::post(std::function<void()> fn) { queue(std::move(fn), true); }

void uiLoop::postQuiet(std::function<void()> fn) { queue(std::move(fn), false); }

void uiLoop::queue(std::function<void()> fn, bool redraw) {
  if (!target_) {
    fn();
    return;
  }
  // The functor runs in the thread of target_ (the interface thread); events
  // posted to one receiver are delivered in the order they were posted.
  QMetaObject::invokeMethod(
      target_.get(),
      [this, fn = std::move(fn), redraw] {
        ++wakes_;
        fn();
        if (redraw) this->redraw();
      },
      Qt::QueuedConnection);
}

void uiLoop::redraw() {
  if (owed_) {
    owed_ = false;
    owedTimer_->stop();
  }
  if (target_ && redraw_) redraw_();
}

void uiLoop::redrawAnswered() {
  if (!target_) return;
  if (answersDue_.load(std::memory_order_relaxed) == 0) {
    redraw();
    return;
  }
  if (owed_) return;
  owed_ = true;
  if (!owedTimer_) {
    owedTimer_ = new QTimer(target_.get());
    owedTimer_->setSingleShot(true);
    owedTimer_->setInterval(AnswerWait);
    QObject::connect(owedTimer_, &QTimer::timeout, target_.get(), [this] {
      ++wakes_;
      redraw();
    });
  }
  owedTimer_->start();
}

void uiLoop::payOwedRedraw() {
  if (owed_ && answersDue_.load(std::memory_order_relaxed) == 0) redraw();
}

void uiLoop::after(std::chrono::milliseconds d, std::function<void()> fn) {
  if (!target_) return;
  QTimer::singleShot(d, target_.get(), [this, fn = std::move(fn)] {
    ++wakes_;
    fn();
    redraw();
  });
}

size_t uiLoop::Running() {
  size_t n = 0;
  {
    std::lock_guard lock(poolMu_);
    n = jobs_.size() + busy_;
  }
  std::lock_guard lock(tasksMu_);
  for (const task& t : tasks_) n += t.done ? 0 : 1;
  return n;
}

size_t uiLoop::PoolSize() {
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 8);
}

void uiLoop::enqueue(std::function<void(const Context&)> job) {
  if (!target_) {
    job(ctx_);
    return;
  }
  {
    std::lock_guard lock(poolMu_);
    if (closing_) return;
    jobs_.push_back(std::move(job));
    // A worker is made only when every one is busy: at rest one or two do
    // all the runs.
    if (!idle_.WakeOne() && workers_.size() < PoolSize()) workers_.emplace_back([this] { serve(); });
  }
}

void uiLoop::serve() {
  std::unique_lock lock(poolMu_);
  for (;;) {
    while (!closing_ && jobs_.empty()) idle_.Wait(lock);
    if (closing_) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    ++busy_;
    lock.unlock();
    job(ctx_);
    job = nullptr;  // its captures go before Running can say it is done
    lock.lock();
    --busy_;
  }
}

void uiLoop::reapLocked() {
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->done) {
      it = tasks_.erase(it);  // the thread has returned from its task: join is immediate
    } else {
      ++it;
    }
  }
}

void uiLoop::spawn(std::function<void(const Context&)> task) {
  if (!target_) {
    task(ctx_);
    return;
  }
  std::lock_guard lock(tasksMu_);
  reapLocked();
  tasks_.emplace_back();
  auto it = std::prev(tasks_.end());
  it->thread = std::jthread([this, it, task = std::move(task)] {
    task(ctx_);
    std::lock_guard done(tasksMu_);
    it->done = true;
  });
}

}  // namespace vf
