#pragma once
// The disk cache under the data folder's "cache": the last body of each source
// request ("src"), a history of those bodies ("hist"), saved card results
// ("res") and pictures ("img"). Source answers fetched with what belongs to
// one script (its cookies, its credentials), its results and its pictures are
// kept apart under their Owner: the script's id and its holder. A new holder
// of an id finds nothing of an earlier one's, without any sweep; the sweep
// (SweepOwners) only frees the disk. Every entry is found by hashing the caller's
// key; source and result files keep the full key so a read can reject a file
// of another key with the same name. Files are written whole and atomically
// (mode 0600, folders 0755) without waiting for the disk (a file lost to a
// crash is a miss), and folders are made on the first write. A history grows
// by appended lines, and is written again with its newest entries once it is
// past its limits by a margin; a line cut short by a crash is skipped.
//
// THREAD SAFETY: one lock serialises every operation, file work and folder
// walks included.
//
// The store keeps a running total of the folder's bytes (one walk on the
// first result write, then each write and delete adjusts it), so a result
// write walks the folder only when that total passes the limit. Another
// process writing the same folder makes the total low: it only decides when
// to walk, and the walk's count is the truth, so such files are accounted
// and pruned at the next walk. Every call does file I/O and blocks; safe from any thread.
// Reads never fail: a missing, unreadable, unparsable or foreign file is a
// miss.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace vf::cache {

using Time = std::chrono::system_clock::time_point;

inline const Error ErrResponseNotKept = Sentinel("cache: the response is not kept");
inline const Error ErrResultNotJSON = Sentinel("cache: the result is not JSON");
inline const Error ErrPictureNeedsOwner = Sentinel("cache: a picture needs an owner");
inline const Error ErrPictureTooBig = Sentinel("cache: the picture is too big");

inline constexpr size_t MaxBody = 2 << 20;            // largest source body kept
inline constexpr size_t MaxPicture = 8 << 20;         // largest picture kept
inline constexpr int64_t PruneLimit = 64ll << 20;     // a result write prunes to this
inline constexpr size_t HistoryEntries = 500;         // newest entries a history keeps
inline constexpr size_t HistoryBytes = 512 << 10;     // body bytes + 32 per entry
inline constexpr std::chrono::minutes HistoryDedupe{15};

// A cached body and when it was fetched. Body is a JSON text.
struct Entry {
  Time At;
  std::string Body;
};

// A saved result: its JSON text and when it was saved.
struct StoredResult {
  std::string Data;
  Time At;
};

// Who keeps an entry to itself: a script's stored id and its holder. An
// empty ID is the shared part of the cache. An empty Holder names the id's
// own folder, where every holder's folder sits (and where entries were kept
// before owners had holders).
struct Owner {
  Owner() = default;
  Owner(std::string_view id, std::string_view holder) : ID(id), Holder(holder) {}
  // An id alone: its own folder. Implicit, so that an id reads as an owner.
  template <class S>
    requires std::convertible_to<const S&, std::string_view>
  Owner(const S& id) : ID(std::string_view(id)) {}
  std::string ID;
  std::string Holder;
};

// The 20 lower-case hex digits that name a key's files: the first 10 bytes of
// its SHA-256 digest.
std::string Name(std::string_view key);

class Store {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Through NewStore only.
  Store(Key, std::filesystem::path dir, int64_t pruneLimit) : dir_(std::move(dir)), limit_(pruneLimit) {}
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }

  // The last body stored under key.
  std::optional<Entry> Get(std::string_view key) { return GetOf("", key); }
  // Stores the body under key and adds it to the key's history. Refuses a
  // body over 2 MiB or one that is not JSON (ErrResponseNotKept) and writes
  // nothing then. A failed history write leaves the new entry in place.
  Result<void> Put(std::string_view key, std::string_view body, Time at) { return PutOf("", key, body, at); }
  // The key's history, oldest first: the last n entries when 0 < n < length,
  // else all.
  std::vector<Entry> History(std::string_view key, int64_t n) { return HistoryOf("", key, n); }
  // The same for the answers that owner keeps to itself (an empty owner: the
  // shared ones above). Another owner's reads never find them, nor do those
  // of another holder of the same id; ForgetOwner drops them.
  std::optional<Entry> GetOf(const Owner& owner, std::string_view key);
  Result<void> PutOf(const Owner& owner, std::string_view key, std::string_view body, Time at);
  std::vector<Entry> HistoryOf(const Owner& owner, std::string_view key, int64_t n);

  std::optional<StoredResult> GetResult(std::string_view key) { return GetResultOf({}, key); }
  std::optional<StoredResult> GetResultOf(const Owner& owner, std::string_view key);
  Result<void> PutResult(std::string_view key, std::string_view data, Time at) {
    return PutResultOf({}, key, data, at);
  }
  // Saves a result (ErrResultNotJSON unless data is JSON), then, when the
  // running total passes the prune limit, walks the folder and prunes the
  // whole cache to the limit, oldest files first.
  Result<void> PutResultOf(const Owner& owner, std::string_view key, std::string_view data, Time at);

  // Deletes the key's shared source entry, then its history; missing files are fine.
  Result<void> Forget(std::string_view key);
  // Deletes every result, picture and kept source answer of owner: of its
  // holder, or of every holder the id had when the holder is empty. An empty
  // id does nothing.
  Result<void> ForgetOwner(const Owner& owner);
  // Frees what no stored owner reads: for each id held (id to holder), the
  // folders of other holders and the answers kept under the id before owners
  // had holders (no holder is known to have fetched them). An id held with an
  // empty holder keeps everything, and so does an id not held: the data.json
  // that holds it may be put back. Walks the folders.
  void SweepOwners(const std::map<std::string, std::string>& held);
  // Moves the results and pictures kept under the id before owners had
  // holders into the folder of the holder it was given; an entry the holder
  // has already is left. Answers stay where they are.
  Result<void> AdoptHolder(std::string_view id, std::string_view holder);
  // The holders with entries of the id on disk, newest first.
  std::vector<std::string> HoldersOf(std::string_view id);

  // Stores a picture's bytes as given and returns its file's path.
  // ErrPictureNeedsOwner for an empty owner, ErrPictureTooBig over 8 MiB.
  // Pictures start no prune.
  Result<std::filesystem::path> PutBlob(const Owner& owner, std::string_view key, std::string_view bytes);
  // The path of a stored picture, or nothing.
  std::optional<std::filesystem::path> BlobPath(const Owner& owner, std::string_view key);
  Result<void> ForgetBlob(const Owner& owner, std::string_view key);

  // Bytes of all files under the cache folder; 0 when it is missing.
  int64_t Size();
  // Deletes the cache folder and everything in it; missing is fine.
  Result<void> Clear();

  // Folder walks made to prune so far; lets tests see a write that did not walk.
  int64_t PruneWalks();

 private:
  // The one place an entry's file is named: kind's folder, the owner's
  // folders in it, the key's name and ext.
  std::filesystem::path entryPath(std::string_view kind, const Owner& owner, std::string_view key,
                                  std::string_view ext) const;
  std::filesystem::path srcPath(const Owner& owner, std::string_view key) const;
  std::filesystem::path histPath(const Owner& owner, std::string_view key) const;
  std::filesystem::path resultPath(const Owner& owner, std::string_view key) const;
  std::filesystem::path blobPath(const Owner& owner, std::string_view key) const;
  // What the store knows of a history file it wrote, so that a new entry
  // neither reads nor writes the file whole: its last entry (to drop a
  // repeat), its size against the limits, and whether it ends with a whole line.
  struct histMemo {
    Time lastAt{};
    size_t lastSize = 0;
    size_t lastHash = 0;
    size_t entries = 0;
    size_t bytes = 0;  // body bytes + 32 per entry
    bool appendable = true;
  };
  static histMemo memoOf(const std::vector<Entry>& entries, bool whole);
  Result<void> appendHistoryLocked(const std::filesystem::path& path, std::string_view body, Time at);
  // Every readable entry, oldest first; whole tells whether the file ends with a whole line.
  static std::vector<Entry> readHistoryLocked(const std::filesystem::path& path, bool* whole = nullptr);
  Result<void> writeLocked(const std::filesystem::path& path, std::string_view data);
  Result<void> removeLocked(const std::filesystem::path& path);
  void pruneLocked();
  friend std::unique_ptr<Store> NewStore(std::filesystem::path dir, int64_t pruneLimit);

  std::filesystem::path dir_;
  const int64_t limit_;
  std::mutex mu_;                // serialises every operation on the files under dir_; guards below
  std::optional<int64_t> bytes_;  // the folder's bytes as far as this store knows; none before the first walk
  std::map<std::filesystem::path, histMemo> hist_;  // by file, for the histories written since they were read
  int64_t walks_ = 0;
};

// A store over dir (the data folder's "cache") that prunes to pruneLimit;
// nothing is created until the first write.
std::unique_ptr<Store> NewStore(std::filesystem::path dir, int64_t pruneLimit = PruneLimit);

}  // namespace vf::cache
