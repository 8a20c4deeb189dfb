#pragma once
// The application's updater: whether this copy can update itself, the newer
// version found, the last check, the daily check, and the source it reads
// releases from. This build has no framework updater: its copies are
// development builds or installed by the package manager, so it reports that
// it cannot update, checks nothing and installs nothing. The source may still
// be set, so the choice of source behaves the same everywhere.
//
// THREAD SAFETY: interface thread, except that a source's Manifest and Open
// may be called from the updater's own tasks.

#include <cstdint>
#include <memory>
#include <string>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/files.h"

namespace vf::platform {

// Where the updater reads releases, other than its default feed.
class UpdateSource {
 public:
  virtual ~UpdateSource() = default;
  // The update manifest's bytes, of the newest release (any kind when newest).
  virtual Result<std::string> Manifest(const Context& ctx, bool newest) = 0;
  // One file the manifest names, on disk; gone when the updater drops it.
  virtual Result<files::TempFile> Open(const Context& ctx, const std::string& url) = 0;
};

class Updater {
 public:
  virtual ~Updater() = default;
  virtual bool CanUpdate() const = 0;
  // The newer version found; "" when none.
  virtual std::string Available() const = 0;
  // Unix milliseconds of the last check; 0 before the first.
  virtual int64_t LastCheck() const = 0;
  virtual void CheckNow() = 0;
  virtual bool AutoCheck() const = 0;
  virtual void SetAutoCheck(bool on) = 0;
  // Null: the default feed.
  virtual void SetSource(std::shared_ptr<UpdateSource> source) = 0;
  virtual std::shared_ptr<UpdateSource> Source() const = 0;
};

// The process's updater.
Updater& SystemUpdater();

}  // namespace vf::platform
