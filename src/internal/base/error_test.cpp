/*
 * Pins down how errors behave once they have passed through several layers: identity, HTTP status
 * and kinds must survive Errorf with %w, and identity must be lost with %v. It also covers VF_TRY,
 * which hands an error on without adding a layer, and Must, which aborts on one.
 */
#include "internal/base/error.h"

#include <gtest/gtest.h>

#include "internal/base/format.h"

namespace vf {
namespace {

inline const Error ErrTestMissing = Sentinel("test: missing");

TEST(Error, ErrorfWrapKeepsTheCauseThroughLayers) {
  Error one = Errorf("one %d: %w", 1, ErrTestMissing);
  Error two = Errorf("two: %w", one);
  Error three = Errorf("three %s: %w", "x", two);
  EXPECT_EQ(three.Message(), "three x: two: one 1: test: missing");
  EXPECT_TRUE(Is(three, ErrTestMissing));
  EXPECT_TRUE(Is(three, one));
  ASSERT_NE(three.Cause(), nullptr);
  // The cause is stored as a copy of two, which shares its node and so counts as the same error.
  EXPECT_TRUE(three.Cause()->SameAs(two));

  // %v keeps the text but not the identity; equal text is not the same error.
  Error flat = Errorf("flat: %v", ErrTestMissing);
  EXPECT_EQ(flat.Message(), "flat: test: missing");
  EXPECT_FALSE(Is(flat, ErrTestMissing));
  EXPECT_FALSE(Is(Error("test: missing"), ErrTestMissing));
  EXPECT_EQ(Errorf("plain %d", 3).Cause(), nullptr);
}

TEST(Error, TagsAreFoundThroughWraps) {
  Error http = Error("server said no").WithHTTPStatus(404);
  Error wrapped = Errorf("fetch: %w", Errorf("get: %w", http));
  EXPECT_EQ(HTTPStatusOf(wrapped), 404);
  EXPECT_EQ(HTTPStatusOf(wrapped.WithHTTPStatus(503)), 503);  // the outer layer wins
  EXPECT_EQ(HTTPStatusOf(Error("x")), 0);
  EXPECT_EQ(http.Message(), "server said no");  // tagging keeps the text

  Error net = Error("connection refused").WithKind(ErrorKind::Network);
  Error outer = Errorf("poll: %w", net);
  EXPECT_TRUE(IsNetwork(outer));
  EXPECT_FALSE(IsPermanent(outer));
  // Permanent() adds a layer around outer, so the chain is permanent, "poll", network, "connection
  // refused". The network tag and net itself are still found further in.
  EXPECT_TRUE(IsPermanent(Permanent(outer)));
  EXPECT_TRUE(IsNetwork(Permanent(outer)));
  EXPECT_TRUE(Is(Permanent(outer), net));

  EXPECT_TRUE(IsCancellation(Errorf("run: %w", DeadlineExceeded)));
  EXPECT_TRUE(IsCancellation(Errorf("run: %w", Canceled)));
  EXPECT_FALSE(IsCancellation(Errorf("run: %v", Canceled)));
}

Result<int> parse(bool ok) {
  // A plain Error converts to a failed Result, just as the 7 below converts to a successful one.
  if (!ok) return ErrTestMissing;
  return 7;
}

Result<int> twice(bool ok) {
  int v = VF_TRY(parse(ok));
  return v * 2;
}

TEST(Error, TryPropagatesTheSameError) {
  EXPECT_EQ(*twice(true), 14);
  auto r = twice(false);
  ASSERT_FALSE(r);
  // The same node, not just the same text, so callers can still test for the sentinel after
  // VF_TRY.
  EXPECT_TRUE(r.error().SameAs(ErrTestMissing));
  // This style runs the test binary afresh for the death test instead of carrying on in a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Must(parse(false)), "fatal: test: missing");
}

}  // namespace
}  // namespace vf
