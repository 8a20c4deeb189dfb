/*
 * Turns stored scripts into share text and back, and draws the panel where that text is pasted or
 * copied. importScript picks a path by the shape of the text: bar source goes to a hook that
 * answers through a callback, anything else is parsed, compiled, stored and opened before the call
 * returns. Both paths report through the same done callback, which the panel uses to close itself
 * or show the error.
 */
#include "shell/share_doc.h"

#include <chrono>
#include <functional>

#include "app/app.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/engine/engine.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/tr.h"
#include "shell/app_state.h"

namespace vf {

namespace {

// Compiling runs the module's meta(); a script that hangs must not hold the
// interface thread past the engine's own limit.
Result<engine::Script> compile(std::string_view name, std::string_view source) {
  return engine::CompileLang(WithTimeout(Context::Background(), std::chrono::seconds(3)), name, source, "");
}

// Unless alwaysRoute is set, the page changes only when an editor route is showing: from
// "/edit/abc" it moves to the new script, from "/" it stays put.
void openImported(app& a, const std::string& id, bool alwaysRoute) {
  mainWindowState& w = a.mainWindow;
  const std::string path = w.router.Current();
  if (alwaysRoute || (path.size() >= 5 && path.starts_with("/edit"))) {
    w.editorRouteID = id;
    w.router.Push("/edit/" + id);
  }
}

// A widget script's share text, stored under a new id and opened.
Result<void> importWidgetScript(app& a, std::string_view text, std::string_view origin, std::string_view communityID) {
  // Parsing also compiles, so text that cannot run is refused before anything is stored.
  auto parsed = parseScript(text);
  if (!parsed) return std::unexpected(parsed.error());
  store::Script s = std::move(*parsed);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(a.clock.Now().time_since_epoch()).count();
  // The ID comes from the app's clock in nanoseconds, so importing the same text again later adds
  // another script rather than replacing the first.
  s.ID = "import-" + std::to_string(ns);
  s.Origin = origin;
  s.CommunityID = communityID;
  VF_TRY(a.store->SaveScript(s));
  if (a.hooks.openEditor) a.hooks.openEditor(s.ID);
  a.status = tr("已导入");
  openImported(a, s.ID, a.mainWindow.compact);
  return Ok();
}

}  // namespace

// Surrounding space is ignored, but the opening tag must come first: "<bar>" without a closing tag
// is handled as a widget script.
bool isBarSource(std::string_view text) {
  const std::string_view t = text::TrimSpace(text);
  return t.starts_with("<bar") && t.find("</bar>") != std::string_view::npos;
}

// Bar source is its own share form. A widget script that does not compile is still exported, with
// an empty icon.
std::string exportScript(const store::Script& s) {
  if (s.IsBar()) return s.Source;
  auto compiled = compile(s.Name, s.Source);
  return shareDoc(s.Name, compiled ? compiled->Meta.Icon : "", s.Source);
}

// The name comes from the document, else from the script's meta, else a fixed default. The result
// has no ID yet; the caller sets it before saving.
Result<store::Script> parseScript(std::string_view text) {
  const std::string_view trimmed = text::TrimSpace(text);
  if (trimmed.empty()) return std::unexpected(Error(tr("没有内容")));
  Result<shareDocument> doc = readShareText(trimmed);
  if (!doc) return std::unexpected(Errorf(tr("JSON 格式不对：%w"), doc.error()));
  std::string name = std::move(doc->name), source = std::move(doc->source);
  auto compiled = compile(name, source);
  if (!compiled) return std::unexpected(Errorf(tr("脚本无法运行：%w"), compiled.error()));
  if (name.empty()) name = compiled->Meta.Name;
  if (name.empty()) name = tr("导入的脚本");
  return store::Script{.Name = name, .Source = source, .Home = true};
}

void importScript(app& a, std::string_view text, std::string_view origin, std::string_view communityID,
                  std::function<void(const Result<void>&)> done) {
  if (isBarSource(text)) {
    if (!a.hooks.importBarSource) return done(std::unexpected(Error("unsupported operation")));
    // The strings are copied because the hook may call back after the caller's views are gone; the
    // app is held by reference and must outlive that call.
    a.hooks.importBarSource(
        std::string(text), [&a, origin = std::string(origin), communityID = std::string(communityID),
                            done = std::move(done)](const Result<store::Script>& stored) {
          if (!stored) return done(std::unexpected(stored.error()));
          store::Script s = *stored;
          // With no origin the script stays as the hook stored it, and communityID is not used.
          if (!origin.empty()) {
            s.Origin = origin;
            s.CommunityID = communityID;
            if (auto saved = a.store->SaveScript(s); !saved) return done(std::unexpected(saved.error()));
          }
          a.status = tr("已导入");
          const std::string path = a.mainWindow.router.Current();
          if (path.size() >= 5 && path.starts_with("/edit")) {
            if (a.hooks.openEditor) a.hooks.openEditor(s.ID);
            a.mainWindow.editorRouteID = s.ID;
            a.mainWindow.router.Push("/edit/" + s.ID);
          } else {
            a.mainWindow.router.Push("/bar/" + s.ID);
          }
          done(Ok());
        });
    return;
  }
  done(importWidgetScript(a, text, origin, communityID));
}

// An empty panel name means closed, "import" means importing, and any other value shows the export
// side.
void transferPanel(ui::Frame& f, app& a) {
  tablesState& t = a.tables;
  if (t.panel.empty()) return;
  const bool importing = t.panel == "import";
  const palette p = pal(f);
  ui::Column box(f, {.key = "transfer-panel", .padding = 14, .gap = 10, .background = p.chip, .radius = 9});
  ui::Text(f, importing ? tr("导入脚本") : tr("导出脚本"), {.size = f.Theme().sizeBody, .weight = 650});
  hint(f, importing ? tr("粘贴脚本：JSON（导出的格式）或 ES 模块源码") : tr("复制后发给别人，或粘贴到「导入」里"));
  // Eight lines of text plus the 6 of padding above and below: at a text size of 12, 18 * 8 + 12 =
  // 156.
  const float line = f.Theme().sizeSmall * 1.5f;
  {
    ui::Column area(f, {.height = line * 8 + 12, .padding = 6, .background = p.card, .radius = 6, .border = 1,
                        .borderColor = p.border, .clip = true});
    ui::TextField(f, t.transferText,
                  {.key = "transfer-text", .size = f.Theme().sizeSmall, .family = "monospace", .multiline = true})
        .el.Grow(1)
        .FillWidth();
  }
  if (importing && !t.transferErr.empty())
    ui::Text(f, t.transferErr, {.size = f.Theme().sizeSmall, .color = p.up});
  ui::Row actions(f, {.gap = 8});
  if (importing) {
    if (primaryBtn(f, "transfer-import", tr("导入")).clicked) {
      // An import opens what it stored in the editor, in place of the draft
      // this panel sits in.
      f.AfterFrame([&a](ui::Frame&) {
        tablesState& t = a.tables;
        // done may clear transferText although importScript was given a view of it: by then the
        // bar path holds its own copy and the widget path has finished reading.
        importScript(a, t.transferText, "user", "", [&t](const Result<void>& r) {
          // A refusal leaves the panel and the pasted text in place, to be corrected and tried
          // again.
          if (!r) {
            t.transferErr = r.error().Message();
            return;
          }
          t.panel.clear();
          t.transferText.clear();
          t.transferErr.clear();
        });
      });
    }
  } else if (a.mainWindow.mobile && btn(f, "transfer-share", tr("分享")).clicked) {
    shareContent(a, t.transferText, "", 0, 0, "");
  }
  if (btn(f, "transfer-close", tr("关闭")).clicked) {
    t.panel.clear();
    if (importing) t.transferErr.clear();
  }
}

}  // namespace vf
