/*
 * Provides an updater that finds nothing and ignores requests to check; only the source is stored,
 * so callers read back what they set.
 */
#include "internal/platform/updater.h"

#include <utility>

namespace vf::platform {

namespace {

class noUpdater final : public Updater {
 public:
  bool CanUpdate() const override { return false; }
  std::string Available() const override { return {}; }
  int64_t LastCheck() const override { return 0; }
  void CheckNow() override {}
  bool AutoCheck() const override { return false; }
  void SetAutoCheck(bool) override {}
  void SetSource(std::shared_ptr<UpdateSource> source) override { source_ = std::move(source); }
  std::shared_ptr<UpdateSource> Source() const override { return source_; }

 private:
  std::shared_ptr<UpdateSource> source_;
};

}  // namespace

// Built on the first call and shared by later ones, so a source set through it stays until
// replaced.
Updater& SystemUpdater() {
  static noUpdater u;
  return u;
}

}  // namespace vf::platform
