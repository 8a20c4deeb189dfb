#include "app/post.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

namespace vf {

uiLoop::uiLoop() : uiLoop(WithCancel(Context::Background())) {}

uiLoop::uiLoop(std::pair<Context, CancelFunc> root) : ctx_(std::move(root.first)), cancel_(std::move(root.second)) {}

uiLoop::~uiLoop() {
  cancel_();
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

void uiLoop::post(std::function<void()> fn) {
  if (!target_) {
    fn();
    return;
  }
  // The functor runs in the thread of target_ (the interface thread); events
  // posted to one receiver are delivered in the order they were posted.
  QMetaObject::invokeMethod(
      target_.get(),
      [this, fn = std::move(fn)] {
        fn();
        if (redraw_) redraw_();
      },
      Qt::QueuedConnection);
}

void uiLoop::after(std::chrono::milliseconds d, std::function<void()> fn) {
  if (!target_) return;
  QTimer::singleShot(d, target_.get(), [this, fn = std::move(fn)] {
    fn();
    if (redraw_) redraw_();
  });
}

size_t uiLoop::Running() {
  std::lock_guard lock(tasksMu_);
  size_t n = 0;
  for (const task& t : tasks_) n += t.done ? 0 : 1;
  return n;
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
