#pragma once
// Pictures in results (worker side): each downloaded once per card into the
// disk cache, and a per-card history so earlier pictures stay visible,
// offline too. Clearing a card's pictures is a method of the app.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/cache/cache.h"
#include "internal/engine/result.h"
#include "internal/net/http.h"
#include "internal/store/store.h"

namespace vf {

// The card's image history, newest first; empty without cache or history.
std::vector<engine::Image> imageHistory(cache::Store* c, const cache::Owner& owner);
// The path of the local copy of a picture, downloading it once; "" when it
// cannot be had. Blocks up to 20 s.
std::string fetchImage(const Context& ctx, cache::Store* c, net::RoundTripper& client, const cache::Owner& owner,
                       std::string_view url);
// The pictures of a new result followed by the card's earlier ones, each
// with its local copy (a path the script set is dropped); keeps the history
// (at most 200) while held() says the script is still the one stored. All
// are the owner's (the script's id and holder): no later holder sees them.
std::vector<engine::Image> keepImages(const Context& ctx, cache::Store* c, net::RoundTripper& client,
                                      std::vector<engine::Image> images, Clock::time_point at,
                                      const cache::Owner& owner, const std::function<bool()>& held = {});

}  // namespace vf
