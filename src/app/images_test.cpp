/*
 * Runs keepImages, fetchImage and clearImages against the fixture's app, with its disk cache and a
 * test server that counts requests. Most cases make several runs for one card, since the blobs and
 * history left by one run decide what the next returns. Results are checked both in the returned
 * list and in the cache, which shows whether a copy was really stored or dropped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "app/images.h"

namespace vf {
namespace {

using testing::appTest;

class Images : public appTest {
 protected:
  // Passes no held callback, so each run stores its history unconditionally.
  std::vector<engine::Image> keep(std::vector<engine::Image> images) {
    return keepImages(Context::Background(), a->cache.get(), *a->client, std::move(images), clock.Now(), card);
  }
  engine::Image img(const std::string& path) { return {.URL = server.url(path)}; }

  cache::Owner card{"w"};
};

TEST_F(Images, EachPictureIsDownloadedOnceAndKeptInTheHistory) {
  server.answer("/a.png", "AAAA");
  server.answer("/b.png", "BBBB");
  // Four pictures go in and two come out, in the order they were given.
  auto first = keep({img("/a.png"), engine::Image{.URL = ""}, img("/a.png"), img("/b.png")});
  ASSERT_EQ(first.size(), 2u);  // the empty address and the repeat are dropped
  EXPECT_EQ(Must(files::ReadFile(first[0].Local)), "AAAA");
  EXPECT_NE(first[1].Local, "");

  server.answer("/c.png", "CCCC");
  // The new picture leads, the repeated one follows from this run, and b.png comes from the
  // history alone.
  auto second = keep({img("/c.png"), img("/a.png")});
  std::vector<std::string> urls;
  for (const auto& im : second) urls.push_back(im.URL);
  EXPECT_THAT(urls, ::testing::ElementsAre(server.url("/c.png"), server.url("/a.png"), server.url("/b.png")));
  EXPECT_EQ(server.hits("/a.png"), 1);  // the second run found the blob
  EXPECT_EQ(imageHistory(a->cache.get(), "w").size(), 3u);
}

TEST_F(Images, PicturesThatCannotBeHadKeepNoCopy) {
  server.answer("/missing.png", "x", 404);
  server.answer("/empty.png", "");
  // 9 MiB, or 9,437,184 bytes, which has to lie above cache::MaxPicture for this case to hold.
  server.answer("/huge.png", std::string((9u << 20), 'x'));
  for (const char* path : {"/missing.png", "/empty.png", "/huge.png"}) {
    auto out = keep({img(path)});
    // A picture without a copy still stays in the list. From the second pass on, earlier failures
    // follow it as history, so index 0 is the one just tried.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].Local, "") << path;
    EXPECT_FALSE(a->cache->BlobPath("w", server.url(path))) << path;
  }
  EXPECT_EQ(fetchImage(Context::Background(), a->cache.get(), *a->client, "w", server.url("/missing.png")), "");
  EXPECT_EQ(server.hits("/missing.png"), 2);  // tried again on the next run
}

TEST_F(Images, APathTheScriptNamesNeverBecomesTheKeptCopy) {
  server.answer("/ok.png", "OKOK");
  const std::string secret = "/etc/hostname";
  // Builds a picture whose Local is already set, as a script could return it.
  auto named = [&](const std::string& path) { return engine::Image{.URL = server.url(path), .Local = secret}; };

  auto cached = keep({named("/ok.png"), named("/gone.png")});
  ASSERT_EQ(cached.size(), 2u);
  EXPECT_EQ(Must(files::ReadFile(cached[0].Local)), "OKOK");  // the cache's own copy
  EXPECT_EQ(cached[1].Local, "");

  // Without a cache keepImages returns early, so this shows that the paths are cleared before that
  // return.
  auto uncached = keepImages(Context::Background(), nullptr, *a->client, {named("/ok.png")}, clock.Now(), card);
  ASSERT_EQ(uncached.size(), 1u);
  EXPECT_EQ(uncached[0].Local, "");
}

TEST_F(Images, TheHistoryKeepsTheNewest200) {
  std::vector<engine::Image> old;
  for (int i = 0; i < 150; ++i) {
    const std::string url = "http://old.example/" + std::to_string(i);
    // Storing the blob beforehand lets keepImages find it without asking the network for these
    // made-up hosts.
    Must(a->cache->PutBlob("w", url, "o"));
    old.push_back({.URL = url});
  }
  // An earlier run left 150 pictures, newest first.
  keepImages(Context::Background(), a->cache.get(), *a->client, old, clock.Now(), card);
  std::vector<engine::Image> fresh;
  for (int i = 0; i < 60; ++i) {
    const std::string url = "http://new.example/" + std::to_string(i);
    Must(a->cache->PutBlob("w", url, "n"));  // already downloaded: nothing is fetched
    fresh.push_back({.URL = url});
  }
  // 60 new and 150 old make 210, so the last ten, old 140 to 149, lose both their entry and their
  // blob.
  auto out = keep(fresh);
  ASSERT_EQ(out.size(), 200u);
  EXPECT_EQ(out[0].URL, "http://new.example/0");
  EXPECT_EQ(out[60].URL, "http://old.example/0");
  // The old pictures start at index 60, and 60 + 139 = 199.
  EXPECT_EQ(out[199].URL, "http://old.example/139");
  EXPECT_TRUE(a->cache->BlobPath("w", "http://old.example/139"));
  EXPECT_FALSE(a->cache->BlobPath("w", "http://old.example/140"));
  EXPECT_FALSE(a->cache->BlobPath("w", "http://old.example/149"));
}

TEST_F(Images, ClearingStartsANewHistory) {
  server.answer("/a.png", "AAAA");
  auto first = keep({img("/a.png")});
  // Gives the card a run state, so the check below can show that clearing drops it.
  a->runs["w"] = runState{};
  a->clearImages(store::Script{.ID = "w"});
  EXPECT_FALSE(a->cache->BlobPath("w", server.url("/a.png")));
  EXPECT_TRUE(imageHistory(a->cache.get(), "w").empty());
  EXPECT_FALSE(a->runs.contains("w"));
  EXPECT_EQ(a->status, "已清空图片历史");

  server.answer("/b.png", "BBBB");
  auto next = keep({img("/b.png")});
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].URL, server.url("/b.png"));
}

}  // namespace
}  // namespace vf
