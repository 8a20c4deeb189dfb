/*
 * Turns the data-source form into a feed::Source and back, and lets the user test and save it.
 * editFeed fills the form from a source, with requestText writing its requests as text; formSource
 * reads the form back for both addFeed and testFeed. The steps share a.feedForm: editing is empty
 * for a new source and holds the id of an edited one, while rec tracks the stored record under
 * edit, so that its loss can be noticed. A successful save resets the form and then starts a
 * fetch; a test runs in the background and leaves just a note.
 */
#include "feeds/feed_form.h"

#include <iterator>
#include <span>

#include "app/app.h"
#include "app/slug.h"
#include "feeds/feeds.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/store/store.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

namespace {

// Applies to each request, not to the whole test: tryFeed starts a new timeout per attempt, so a
// main request and two fallbacks may take up to 45 seconds together.
constexpr auto tryLimit = std::chrono::seconds(15);

// A single quote cannot stand inside a single-quoted shell string, so the string is closed, an
// escaped quote is added and the string is opened again: it's becomes 'it'\''s'.
std::string shellQuote(std::string_view s) { return "'" + text::ReplaceAll(s, "'", "'\\''") + "'"; }

}  // namespace

// formSource compares its input with this text to recognise an untouched request, so equal
// requests must give equal text. A GET with nothing else stays a bare address; a POST with header
// A: b and body x gives curl, the quoted address, then -X POST -H 'A: b' -d 'x'. Cookies are
// joined into a single -b argument.
std::string requestText(const std::string& method, const std::string& url,
                        const std::map<std::string, std::string>& headers,
                        const std::map<std::string, std::string>& cookies, const std::string& body) {
  const size_t colon = url.find(':');
  const std::string scheme = text::ToLower(colon == std::string::npos ? url : url.substr(0, colon));
  const std::string m = text::ToUpper(method);
  const bool plain = (m.empty() || m == "GET") && headers.empty() && cookies.empty() && body.empty();
  // For other schemes the text holds just the address, with a body following on the next line;
  // method, headers and cookies are not written. The scheme was lowercased above, so HTTPS is
  // treated as https.
  if (scheme != "http" && scheme != "https") return body.empty() ? url : url + "\n" + body;
  if (plain) return url;
  std::string out = "curl " + shellQuote(url);
  if (!m.empty() && m != "GET") out += " -X " + m;
  for (const auto& [k, v] : headers) out += " -H " + shellQuote(k + ": " + v);  // std::map: byte order
  if (!cookies.empty()) {
    std::vector<std::string> parts;
    for (const auto& [k, v] : cookies) parts.push_back(k + "=" + v);
    out += " -b " + shellQuote(text::Join(parts, "; "));
  }
  if (!body.empty()) out += " -d " + shellQuote(body);
  return out;
}

std::string requestText(const feed::Request& r) { return requestText(r.Method, r.URL, r.Headers, r.Cookies, r.Body); }

Result<feed::Source> formSource(app& a, bool test) {
  const feedFormState& fm = a.feedForm;
  const std::optional<feed::Source> was = fm.editing.empty() ? std::nullopt : a.store->Feed(fm.editing);
  // A request left as the form wrote it stays exactly as stored (a curl
  // command without -X would read back as GET).
  auto parse = [](std::string_view text, const feed::Request* stored) -> Result<feed::Request> {
    if (stored && text == requestText(*stored)) return *stored;
    return feed::ParseRequest(text);
  };
  auto req = parse(fm.curl, was ? &was->Request : nullptr);
  if (!req) return Error(trErr(req.error()));
  std::vector<feed::Request> fallbacks;
  // Line ends are unified first, because a blank line made of \r\n pairs would not match the \n\n
  // separator.
  const std::string fallbackText = text::ReplaceAll(fm.fallbacks, "\r\n", "\n");
  for (std::string_view piece : text::Split(fallbackText, "\n\n")) {
    if (text::TrimSpace(piece).empty()) continue;
    // Counts the accepted fallbacks, not the pieces, so blank pieces do not shift the pairing with
    // the stored ones.
    const size_t i = fallbacks.size();
    auto fb = parse(piece, was && i < was->Fallbacks.size() ? &was->Fallbacks[i] : nullptr);
    if (!fb) return Error(tr("备用请求：") + trErr(fb.error()));
    fallbacks.push_back(std::move(*fb));
  }
  std::string name = text::Trimmed(fm.name);
  if (name.empty()) name = tr("数据源");
  std::string id = !fm.editing.empty() ? fm.editing : text::Trimmed(fm.id);
  // An edited source keeps its id. A new one takes the typed id or, when that is blank, one made
  // from the name and the clock in seconds; each of these must then pass ValidID.
  if (id.empty()) id = slugOf(name, a.clock.NowMs() / 1000);
  if (!feed::ValidID(id)) return Error(tr("id 只能用小写字母、数字和连字符，2 到 40 个字符"));
  std::optional<feed::Source> stored = a.store->Feed(id);
  // A test saves nothing, so a taken id does not stop it, and an edit is expected to find its own
  // id in the store.
  if (fm.editing.empty() && !test && stored) return Error(tr("已经有 id 为 ") + id + tr(" 的数据源了"));

  // An edit starts from the stored record, so fields the form does not show keep their values.
  // Those it does show are overwritten below, and Names is cleared first because its loop appends.
  feed::Source src = !fm.editing.empty() && stored ? *stored : feed::Source{};
  src.ID = id;
  src.Name = name;
  src.Request = std::move(*req);
  src.Extract = fm.kind == 1 ? feed::Extract{.Kind = "regex", .Pattern = text::Trimmed(fm.rule)}
                             : feed::Extract{.Kind = "json", .Path = text::Trimmed(fm.rule)};
  src.Names.clear();
  for (std::string_view n : text::Split(fm.names, ",")) {
    if (!text::TrimSpace(n).empty()) src.Names.push_back(text::Trimmed(n));
  }
  // An index outside the choices, such as the -1 that editFeed sets, falls back to the kept value,
  // so saving an edit does not replace an interval that no choice shows.
  src.Every = fm.every >= 0 && fm.every < int64_t(std::size(feedEveryChoices)) ? feedEveryChoices[fm.every]
                                                                                : fm.keptEvery;
  src.Agg = fm.agg >= 0 && fm.agg < int64_t(std::size(feedAggChoices)) ? feedAggChoices[fm.agg] : fm.keptAgg;
  src.Fallbacks = std::move(fallbacks);
  if (auto ok = src.Validate(); !ok) return Error(trErr(ok.error()));
  return src;
}

namespace {

// What the form holds, to tell when a message about it has gone stale.
std::string formInputs(const feedFormState& fm) {
  // The separator keeps text moved between neighbouring fields from giving the same string: "ab"
  // and "c" differ from "a" and "bc".
  return text::Join({fm.name, fm.curl, fm.rule, fm.names, fm.id, fm.fallbacks, std::to_string(fm.kind),
                     std::to_string(fm.every), std::to_string(fm.agg)},
                    "\x1f");
}

// A message about what the form holds, shown beside its buttons.
void formNote(feedFormState& fm, std::string text, bool failed) {
  fm.note = std::move(text);
  fm.noteFailed = failed;
  fm.noteAt = "form";
  fm.noteInputs = formInputs(fm);
}

}  // namespace

void seeGoneFeed(app& a) {
  feedFormState& fm = a.feedForm;
  // A new source has no record that could vanish, so only an open form in edit mode is checked.
  if (fm.open && !fm.editing.empty()) fm.rec.see(a.store->Feed(fm.editing).has_value());
}

void addFeedAsNew(app& a) {
  feedFormState& fm = a.feedForm;
  // With both ids empty, formSource chooses a new id and addFeed asks the store to add instead of
  // update. rec is cleared as well, since its gone flag and base belong to the lost record. The
  // other inputs stay.
  fm.editing.clear();
  fm.id.clear();
  fm.rec = {};
  addFeed(a);
}

void resetFeedForm(app& a) {
  feedFormState& fm = a.feedForm;
  feedFormState fresh;
  // A message about the form goes with it.
  if (fm.noteAt != "form") {
    // A note tied to a card does not speak of the form, so it survives the reset, as does newest;
    // the rest returns to its defaults.
    fresh.note = std::move(fm.note);
    fresh.noteAt = std::move(fm.noteAt);
    fresh.noteDeleted = std::move(fm.noteDeleted);
    fresh.noteFailed = fm.noteFailed;
  }
  fresh.newest = std::move(fm.newest);
  fm = std::move(fresh);
}

void addFeed(app& a) {
  feedFormState& fm = a.feedForm;
  const bool edited = !fm.editing.empty();
  // Gone (deleted, or stored anew elsewhere): the form says so and keeps its text.
  if (edited && !fm.rec.holds(a.store->Feed(fm.editing))) return;
  auto src = formSource(a, false);
  if (!src) {
    formNote(fm, src.error().Message(), true);
    return;
  }
  // Another process may have deleted it since this store last read the file.
  const feed::Source* was = edited && fm.rec.base ? &*fm.rec.base : nullptr;
  // The store can still answer ErrGone although the check above passed. That sets the gone flag
  // instead of a note, so the form offers to save the text as a new source.
  if (auto saved = a.store->SaveFeed(*src, edited ? store::Add::No : store::Add::Yes, was); !saved) {
    if (Is(saved.error(), store::ErrGone)) {
      fm.rec.gone = true;
      return;
    }
    formNote(fm, saved.error().Message(), true);
    return;
  }
  // This empties fm.editing, so edited had to be read beforehand. The note that follows is tied to
  // the source's card, as the form is now blank.
  resetFeedForm(a);
  fm.noteAt = "card:" + src->ID;
  fm.noteFailed = false;
  if (edited) {
    fm.note = tr("已保存 ") + src->Name;
    a.runner->Forget(src->ID);
  } else {
    fm.note = tr("已添加 ") + src->Name + "（id：" + src->ID + tr("），正在获取第一次数据…");
  }
  refreshFeed(a, src->ID);
  pollInBackground(a, *src);
}

void editFeed(app& a, const feed::Source& src) {
  feedFormState& fm = a.feedForm;
  feedFormState fresh;
  fresh.newest = std::move(fm.newest);
  fm = std::move(fresh);
  fm.open = true;
  fm.editing = fm.id = src.ID;
  // Later checks compare against the store's current record, or against src itself when the store
  // has none under this id.
  fm.rec.open(a.store->Feed(src.ID).value_or(src));
  fm.name = src.Name;
  fm.curl = requestText(src.Request);
  std::vector<std::string> fbs;
  for (const feed::Request& r : src.Fallbacks) fbs.push_back(requestText(r));
  fm.fallbacks = text::Join(fbs, "\n\n");
  if (src.Extract.Kind == "regex") {
    fm.kind = 1;
    fm.rule = src.Extract.Pattern;
  } else {
    fm.rule = src.Extract.Path;
  }
  fm.names = text::Join(src.Names, ",");
  // An interval or aggregation that no choice shows selects none and is kept.
  fm.every = fm.agg = -1;
  fm.keptEvery = src.Every;
  fm.keptAgg = src.Agg;
  for (size_t i = 0; i < std::size(feedEveryChoices); i++) {
    if (feedEveryChoices[i] == src.Every) fm.every = int64_t(i);
  }
  for (size_t i = 0; i < std::size(feedAggChoices); i++) {
    if (feedAggChoices[i] == src.Agg) fm.agg = int64_t(i);
  }
}

std::string tryFeed(const Context& ctx, feed::Fetcher& fetcher, const feed::Source& src, bool* failed) {
  if (failed) *failed = false;
  const std::vector<feed::Request> reqs = src.Requests();
  std::optional<Error> last;
  for (size_t i = 0; i < reqs.size(); i++) {
    auto body = fetcher.Fetch(WithTimeout(ctx, tryLimit), reqs[i]);
    // A reply without usable numbers counts as a failure just like a failed fetch, so the next
    // request is tried. Just the latest error is kept for the final message.
    auto nums = body ? src.Extract.Numbers(*body) : Result<std::vector<double>>(body.error());
    if (!nums) {
      last = nums.error();
      continue;
    }
    // Index 0 is the main request, so i is already the fallback's number counted from 1.
    const std::string label = i == 0 ? tr("主请求") : format(tr("备用请求 %d"), i);
    return tr("测试通过（") + label + tr("）：") + readingsText(src, *nums);
  }
  if (failed) *failed = true;
  return tr("测试失败：") + (last ? trFailure(*last) : std::string());
}

void testFeed(app& a) {
  feedFormState& fm = a.feedForm;
  if (a.set.Offline) {
    formNote(fm, tr("离线模式下不请求网络，关闭离线模式后再获取"), false);
    return;
  }
  auto src = formSource(a, true);
  if (!src) {
    formNote(fm, src.error().Message(), true);
    return;
  }
  if (fm.testing) return;
  fm.testing = true;
  // The job owns a copy of the source, so typing on in the form does not alter a running test. The
  // second function clears testing and puts the result into the form's note.
  a.background(
      [fetcher = a.feedFetcher.get(), src = *src](const Context& ctx) {
        bool failed = false;
        std::string text = tryFeed(ctx, *fetcher, src, &failed);
        return std::pair{std::move(text), failed};
      },
      [&a](std::pair<std::string, bool> result) {
        a.feedForm.testing = false;
        formNote(a.feedForm, std::move(result.first), result.second);
      });
}

void feedAddForm(ui::Frame& f, app& a, bool compact) {
  feedFormState& fm = a.feedForm;
  const palette p = pal(f);
  const float w = compact ? 300 : 380;
  const bool editing = !fm.editing.empty();
  sectionTitle(f, editing ? tr("编辑数据源") : tr("添加数据源"));
  skinCard card(f, {.key = "feed-form", .padding = 18, .gap = 14});
  bool submit = false;  // Return in a field saves, as the button does
  if (fm.rec.gone && goneRecordNote(f, "feed-gone", fm.editing).saveAsNew) addFeedAsNew(a);
  field(f, tr("名称"), "", [&] { inputOf(f, w, [&] {
    // The field stands left of ||, so it is drawn even when submit is already true; the other way
    // round it would be skipped in that frame.
    submit = textField(f, "name", fm.name, tr("例如 金价实时")).submitted || submit;
  }); });
  field(f, tr("请求"),
        tr("curl 命令（可带 -b 'cookie' 和 -H，直接从浏览器开发者工具复制），或 https://、tcp://、file://、exec: 地址"),
        [&] { textArea(f, "curl", fm.curl, "curl 'https://example.com/api/…' -b 'session=…'", 5); });
  field(f, tr("备用请求（可选）"), tr("主请求失败，或取不到数字时依次尝试；多个之间空一行"),
        [&] { textArea(f, "fallbacks", fm.fallbacks, "curl 'https://backup.example.com/api/…'", 3); });
  field(f, tr("取数方式"), "", [&] { segmented(f, "kind", fm.kind, {tr("JSON 路径"), tr("正则")}).el.AlignSelf(ui::Align::Start); });
  if (fm.kind == 1) {
    field(f, tr("正则"), tr("第一个分组就是数字，如 价格 ([0-9.]+)"),
          [&] { inputOf(f, w, [&] {
            submit = textField(f, "rule", fm.rule, tr("价格 ([0-9.]+)")).submitted || submit;
          }); });
  } else {
    field(f, tr("JSON 路径"), tr("用 . 连接字段；# 表示数组的每一项，如 data.items.#.v"),
          [&] { inputOf(f, w, [&] { submit = textField(f, "rule", fm.rule, "data.price").submitted || submit; }); });
  }
  {
    ui::Row choices(f, {.gap = 20, .wrap = true});
    choices.CrossGap(14);
    field(f, tr("间隔"), "", [&] { segmented(f, "every", fm.every, trAll(feedEveryLabels)).el.AlignSelf(ui::Align::Start); });
    field(f, tr("汇总"), "", [&] { segmented(f, "agg", fm.agg, trAll(feedAggLabels)).el.AlignSelf(ui::Align::Start); });
  }
  field(f, tr("数字的名字"), tr("可选，逗号分隔，如 金价,成交量"),
        [&] { inputOf(f, w, [&] { submit = textField(f, "names", fm.names, tr("金价,成交量")).submitted || submit; }); });
  if (editing) {
    field(f, "id", tr("id 创建后不能改，脚本用它在 meta.feeds 里引用"),
          [&] { ui::Text(f, fm.editing, {.size = f.Theme().sizeSmall, .family = "monospace"}); });
  } else {
    field(f, "id", tr("可选，留空自动生成；脚本用它在 meta.feeds 里引用"),
          [&] { inputOf(f, w, [&] { submit = textField(f, "id", fm.id, "gold-live").submitted || submit; }); });
  }
  {
    ui::Row actions(f, {.gap = 8, .wrap = true});
    actions.CrossGap(8);
    if (primaryBtn(f, "save", editing ? tr("保存") : tr("添加并获取一次")).clicked || submit) addFeed(a);
    if (btn(f, "test", fm.testing ? tr("测试中…") : tr("测试请求")).clicked && !fm.testing) testFeed(a);
    if (btn(f, "cancel", tr("取消")).clicked) resetFeedForm(a);
  }
  // Runs after the fields are drawn, so an edit made in this frame already removes the note. A
  // note tied to a card is left alone.
  if (fm.noteAt == "form" && fm.noteInputs != formInputs(fm)) {
    fm.note.clear();  // it spoke of inputs that are no longer there
    fm.noteAt.clear();
  }
  noteHere(f, fm.note, fm.noteAt, "form", fm.noteFailed);
  ui::Text(f, tr("「测试请求」只发一次请求并显示取到的数字，不保存。"), {.size = f.Theme().sizeSmall, .color = p.muted});
}

}  // namespace vf
