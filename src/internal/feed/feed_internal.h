#pragma once
// Helpers shared by the files of the feed package and its tests.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/feed/feed.h"

namespace vf::feed {

// The address's text before its first ":", lower case; "" when there is no
// ":" or it comes first.
std::string schemeOf(std::string_view address);
// The protocol registered for scheme (any case), or null.
std::shared_ptr<const Protocol> protocolFor(std::string_view scheme);

// A number written as text: white space trimmed, every "," removed, then the
// whole rest read as a float. Overflow is no number; underflow gives 0.
std::optional<double> parseNumber(std::string_view s);

// Shell-like words: quotes, backslash escapes and line continuations.
Result<std::vector<std::string>> splitShell(std::string_view s);
void addCookies(std::map<std::string, std::string>& cookies, std::string_view text);
bool onlyIgnoredFlags(std::string_view word);

// The request's method in upper case, "GET" when empty.
std::string method(const Request& r);
// "a=1; b=2" with names in byte order.
std::string cookieHeader(const std::map<std::string, std::string>& cookies);

Result<std::string> filePath(std::string_view address);
Result<std::string> tcpAddr(std::string_view address);
Result<std::vector<std::string>> execArgs(std::string_view address);

// The tcp protocol (tcp.cpp).
std::shared_ptr<const Protocol> newTCPProtocol();
// One TCP exchange: waits up to firstByte for the first byte of the answer,
// then ends it after quiet without more bytes (or when the peer closes).
Result<std::string> tcpExchange(const Context& ctx, const Request& req,
                                std::chrono::milliseconds firstByte,
                                std::chrono::milliseconds quiet);

// Waits d or until ctx ends, then returns ctx's error.
Result<void> sleep(const Context& ctx, std::chrono::nanoseconds d);

// One sample as a compact JSON line without the line feed; fails for NaN and
// the infinities.
Result<std::string> encodeSample(const Sample& s);
// A sample from one line (without its line break), or nullopt when the line
// does not decode.
std::optional<Sample> decodeSample(std::string_view line);

}  // namespace vf::feed
