// Pictures in results: each downloaded once per card into the disk cache,
// and a per-card history so earlier pictures stay visible, offline too.

#include "app/images.h"

#include <set>

#include "app/app.h"
#include "internal/base/json.h"
#include "look/tr.h"

namespace vf {

namespace {

constexpr std::string_view historyKey = "images-history";
constexpr size_t maxHistory = 200;
constexpr std::chrono::seconds imageDeadline{20};

// Replaces the whole stored list, so callers pass the complete history, not just new entries. The
// outcome is ignored: a failed write does not stop the caller.
void storeHistory(cache::Store* c, const cache::Owner& owner, const std::vector<engine::Image>& images,
                  Clock::time_point at) {
  Json arr = Json::array();
  for (const engine::Image& im : images) arr.push_back(im.toJson());
  (void)c->PutResultOf(owner, historyKey, json::Dump(arr), at);
}

}  // namespace

std::vector<engine::Image> imageHistory(cache::Store* c, const cache::Owner& owner) {
  if (!c) return {};
  auto stored = c->GetResultOf(owner, historyKey);
  if (!stored) return {};
  auto j = json::Parse(stored->Data);
  if (!j || !j->is_array()) return {};
  std::vector<engine::Image> out;
  for (const Json& e : *j) {
    auto im = engine::Image::fromJson(e);
    // One entry that does not decode discards the whole list, and keepImages then rebuilds the
    // history from the new pictures alone.
    if (!im) return {};
    out.push_back(std::move(*im));
  }
  return out;
}

std::string fetchImage(const Context& ctx, cache::Store* c, net::RoundTripper& client, const cache::Owner& owner,
                       std::string_view url) {
  if (auto p = c->BlobPath(owner, url)) return p->string();
  net::Request req;
  req.URL = std::string(url);
  // One byte above the limit, so a picture of exactly MaxPicture bytes fits the request's cap and
  // the size test below draws the line.
  req.MaxBody = static_cast<int64_t>(cache::MaxPicture) + 1;
  auto [bounded, cancel] = WithTimeoutCancel(ctx, imageDeadline);
  CancelGuard release(std::move(cancel));
  auto resp = client.RoundTrip(bounded, req);
  if (!resp || resp->StatusCode != 200) return "";
  if (resp->Body.empty() || resp->Body.size() > cache::MaxPicture) return "";
  auto path = c->PutBlob(owner, url, resp->Body);
  return path ? path->string() : "";
}

std::vector<engine::Image> keepImages(const Context& ctx, cache::Store* c, net::RoundTripper& client,
                                      std::vector<engine::Image> images, Clock::time_point at,
                                      const cache::Owner& owner, const std::function<bool()>& held) {
  // A kept copy's path is ours to fill: one a script names (any file on the
  // disk) would have the card decode, save or share it.
  for (engine::Image& im : images) im.Local.clear();
  if (!c || (held && !held())) return images;
  std::vector<engine::Image> history = imageHistory(c, owner);
  if (images.empty() && history.empty()) return {};

  std::vector<engine::Image> kept;
  std::set<std::string> seen;
  auto keep = [&](engine::Image im) {
    // The first entry for an address wins. New pictures come before the history, so a repeated one
    // moves to the front with its new fields.
    if (im.URL.empty() || !seen.insert(im.URL).second) return;
    kept.push_back(std::move(im));
  };
  for (engine::Image& im : images) {
    im.Local = fetchImage(ctx, c, client, owner, im.URL);
    keep(std::move(im));
  }
  for (engine::Image& im : history) {
    auto p = c->BlobPath(owner, im.URL);
    // Looked up again because the blob may be gone since the last run; an earlier picture is not
    // downloaded again here.
    im.Local = p ? p->string() : "";
    keep(std::move(im));
  }
  if (kept.size() > maxHistory) {
    // Blobs are forgotten before resize drops the addresses that find them. Addresses in kept are
    // unique, so no remaining entry loses its copy.
    for (size_t i = maxHistory; i < kept.size(); ++i) (void)c->ForgetBlob(owner, kept[i].URL);
    kept.resize(maxHistory);
  }
  // Asked a second time because the script may have been replaced while the downloads ran.
  if (!held || held()) storeHistory(c, owner, kept, at);
  return kept;
}

void app::clearImages(const store::Script& s) {
  if (!cache) return;
  const cache::Owner owner{s.ID, s.Holder.empty() ? store->HolderOf(s.ID).value_or("") : s.Holder};
  // The history is the list of addresses to forget, so it must be read before the next line
  // overwrites it.
  for (const engine::Image& im : imageHistory(cache.get(), owner)) (void)cache->ForgetBlob(owner, im.URL);
  storeHistory(cache.get(), owner, {}, clock.Now());
  invalidate(s.ID);
  status = tr("已清空图片历史");
}

}  // namespace vf
