/*
 * Turns the JSON of a render result into a snapshot of tray and panel, and writes and searches
 * such snapshots. ExtractSnapshot walks the tray and then the panel with one Collector, which
 * swaps each function marker it is given for an action id and remembers the function's index.
 * Values of an unexpected kind are mostly skipped or read as empty text, so a partly wrong result
 * still gives a usable snapshot. CollectActions and CollectTexts walk the finished tree, and the
 * toJson methods leave out most empty fields.
 */
#include "internal/bar/snapshot.h"

#include <charconv>

#include "internal/base/text.h"

namespace vf::bar {

using namespace vf::text;
namespace {

// Recognizes the object that the render reader puts in place of a function: a single key, the
// marker, with the function's index as its value. The size is tested before begin() is read, so an
// empty object is no problem.
bool isFunction(const Json& v) {
  return v.is_object() && v.size() == 1 && v.contains(std::string(FunctionMarker)) &&
         v.begin().value().is_number_integer() && v.begin().value().get<int64_t>() >= 0;
}

bool isTextual(const std::string& type) {
  return type == "Text" || type == "Button" || type == "Badge";
}

// Numbers actions in the order they are met, from act-1. The map leads from the id to the index in
// the reader's function list: if the first one registered has index 4, act-1 maps to 4. Values
// that are not functions use up no number.
class Collector {
 public:
  // The id of a callable value, "" for anything else.
  std::string Register(const Json& v) {
    if (!isFunction(v)) return "";
    std::string id = "act-" + std::to_string(++counter_);
    actions_[id] = static_cast<size_t>(v.begin().value().get<int64_t>());
    return id;
  }
  ActionMap Take() { return std::move(actions_); }

 private:
  size_t counter_ = 0;
  ActionMap actions_;
};

// The pointer leads into m and is valid as long as m is unchanged.
const Json* entry(const Json& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? nullptr : &*it;
}

// Keeps booleans, numbers, strings and the lists and maps made of them.
std::optional<Json> sanitize(const Json& v) {
  if (v.is_boolean() || v.is_number() || v.is_string()) return v;
  // Functions and nulls vanish instead of leaving a gap, so the list [1, null, 2] becomes [1, 2]
  // and later elements move up.
  if (isFunction(v)) return std::nullopt;
  if (v.is_array()) {
    Json out = Json::array();
    for (const Json& e : v)
      if (auto s = sanitize(e)) out.push_back(std::move(*s));
    return out;
  }
  if (v.is_object()) {
    // The map puts the keys in byte order, so the order in which a script wrote them does not
    // decide how they are inserted.
    std::map<std::string, Json> sorted;
    for (auto it = v.begin(); it != v.end(); ++it)
      if (auto s = sanitize(it.value())) sorted[it.key()] = std::move(*s);
    Json out = Json::object();
    for (auto& [k, x] : sorted) out[k] = std::move(x);
    return out;
  }
  return std::nullopt;
}

TraySpec parseTray(const Json& m, Collector& c) {
  TraySpec t;
  // Numbers are accepted as text; a missing key, a boolean or a list gives an empty string.
  auto text = [&](const char* key) {
    const Json* v = entry(m, key);
    return v ? AsString(*v) : std::string();
  };
  t.Title = text("title");
  t.Icon = text("icon");
  t.Tooltip = text("tooltip");
  t.Error = text("error");
  if (const Json* v = entry(m, "iconTemplate"); v && v->is_boolean()) t.IconTemplate = v->get<bool>();
  const Json* menu = entry(m, "menu");
  if (!menu || !menu->is_array()) return t;
  for (const Json& e : *menu) {
    if (e.is_object() && !isFunction(e)) {
      const Json* sep = entry(e, "separator");
      const Json* type = entry(e, "type");
      // Decided before the other fields are read: a separator's label is ignored and its onClick
      // is not registered, so it takes no action id.
      if ((sep && sep->is_boolean() && sep->get<bool>()) ||
          (type && EqualFold(AsString(*type), "separator"))) {
        t.Menu.push_back({.Separator = true});
        continue;
      }
      MenuItemSpec item;
      if (const Json* l = entry(e, "label")) item.Label = AsString(*l);
      if (const Json* d = entry(e, "disabled"); d && d->is_boolean()) item.Disabled = d->get<bool>();
      if (const Json* f = entry(e, "onClick")) item.ActionID = c.Register(*f);
      // An entry with neither a label nor a working onClick is left out of the menu.
      if (!item.Label.empty() || !item.ActionID.empty()) t.Menu.push_back(std::move(item));
    } else if (e.is_string()) {
      const std::string& s = e.get_ref<const std::string&>();
      // A dash may have spaces around it; the word is compared without regard to case but with its
      // spaces.
      if (TrimSpace(s) == "-" || EqualFold(s, "separator")) {
        t.Menu.push_back({.Separator = true});
      } else if (!s.empty()) {
        t.Menu.push_back({.Label = s});
      }
    }
  }
  return t;
}

std::optional<Node> parseNode(const Json& v, Collector& c);

// Adds children to n and flattens nested lists. Under a Button, the children "Page " and 3 join
// into the text "Page 3"; under a Column they become two Text nodes. Booleans, nulls and functions
// add nothing, so a child that a script switches off with false disappears.
void collectChildren(const Json& v, Node& n, Collector& c) {
  if (v.is_number() || v.is_string()) {
    if (isTextual(n.Type)) {
      n.Text += AsString(v);
    } else {
      n.Children.push_back(Node{.Type = "Text", .Text = AsString(v)});
    }
  } else if (v.is_array()) {
    for (const Json& e : v) collectChildren(e, n, c);
  } else if (v.is_object()) {
    if (auto child = parseNode(v, c)) n.Children.push_back(std::move(*child));
  }
}

// A bare string or number becomes a Text node. An object without a type gives no node, and its
// children are lost with it.
std::optional<Node> parseNode(const Json& v, Collector& c) {
  if (v.is_number() || v.is_string()) return Node{.Type = "Text", .Text = AsString(v)};
  if (!v.is_object() || isFunction(v)) return std::nullopt;
  Node n;
  if (const Json* t = entry(v, "type")) n.Type = AsString(*t);
  if (n.Type.empty()) return std::nullopt;
  if (const Json* props = entry(v, "props"); props && props->is_object() && !isFunction(*props)) {
    std::map<std::string, Json> kept;
    for (auto it = props->begin(); it != props->end(); ++it) {
      const std::string& key = it.key();
      if (key == "onClick") {
        // Register returns an empty id for a value that is not a function, which reads as no
        // handler.
        n.OnClickID = c.Register(it.value());
      } else if (key == "onChange") {
        n.OnChangeID = c.Register(it.value());
      } else if (key == "onSubmit") {
        n.OnSubmitID = c.Register(it.value());
      } else if (key == "shortcuts") {
        if (!it.value().is_object() || isFunction(it.value())) continue;
        for (auto s = it.value().begin(); s != it.value().end(); ++s)
          if (std::string id = c.Register(s.value()); !id.empty()) n.Shortcuts[s.key()] = id;
      } else if (auto s = sanitize(it.value())) {
        kept[key] = std::move(*s);
      }
    }
    // Props is made an object only when something was kept, which is why the readers below test
    // is_object() first.
    if (!kept.empty()) {
      n.Props = Json::object();
      for (auto& [k, x] : kept) n.Props[k] = std::move(x);
    }
  }
  // Comes after the props, so a node's own handlers are numbered before those of its children.
  if (const Json* ch = entry(v, "children")) collectChildren(*ch, n, c);
  return n;
}

// Gives null for a number, unlike propText, which turns it into text. The pointer leads into
// n.Props.
const std::string* stringProp(const Node& n, const char* key) {
  if (!n.Props.is_object()) return nullptr;
  auto it = n.Props.find(key);
  if (it == n.Props.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

std::string propText(const Node& n, const char* key) {
  if (!n.Props.is_object()) return "";
  auto it = n.Props.find(key);
  return it == n.Props.end() ? "" : AsString(*it);
}

void collectNodeActions(const Node& n, std::vector<ActionInfo>& out) {
  const std::string* tip = stringProp(n, "tooltip");
  std::string text = n.Text;
  // A node without text of its own is described by the first nonempty string among title, label
  // and placeholder.
  if (text.empty()) {
    for (const char* key : {"title", "label", "placeholder"}) {
      if (const std::string* s = stringProp(n, key); s && !s->empty()) {
        text = *s;
        break;
      }
    }
  }
  std::string tooltip = tip ? *tip : "";
  // One node can give up to three entries here, told apart by the suffix on the type, such as
  // Input.onChange for an Input.
  if (!n.OnClickID.empty()) out.push_back({n.OnClickID, n.Type, text, tooltip});
  if (!n.OnChangeID.empty()) out.push_back({n.OnChangeID, n.Type + ".onChange", text, tooltip});
  if (!n.OnSubmitID.empty()) out.push_back({n.OnSubmitID, n.Type + ".onSubmit", text, tooltip});
  for (const Node& ch : n.Children) collectNodeActions(ch, out);
}

// Lists a node's texts before those of its children. Besides Text, three types show words that are
// kept in their props, and these are read in the order given here.
void collectNodeTexts(const Node& n, std::vector<std::string>& out) {
  auto add = [&](std::string_view s) {
    s = TrimSpace(s);
    if (!s.empty()) out.emplace_back(s);
  };
  add(n.Text);
  if (n.Type == "ListRow") {
    for (const char* key : {"title", "subtitle", "badge", "value"}) add(propText(n, key));
  } else if (n.Type == "Ring") {
    for (const char* key : {"label", "sublabel"}) add(propText(n, key));
  } else if (n.Type == "Segmented" && n.Props.is_object()) {
    auto it = n.Props.find("options");
    if (it != n.Props.end() && it->is_array()) {
      for (const Json& o : *it) {
        if (o.is_object()) {
          std::string label = o.contains("label") ? AsString(o["label"]) : "";
          // An option without a label is listed by its value, so {"value": 7} gives 7.
          add(!label.empty() ? label : (o.contains("value") ? AsString(o["value"]) : ""));
        } else {
          add(AsString(o));
        }
      }
    }
  }
  for (const Node& ch : n.Children) collectNodeTexts(ch, out);
}

}  // namespace

std::string AsString(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return v.dump();
  if (v.is_number_float()) {
    // Fixed notation writes out all the zeros: 1e21 becomes a 1 and 21 zeros. The largest double
    // takes 309 digits and the smallest ones fewer than 330 characters, so 400 are enough.
    char buf[400];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v.get<double>(), std::chars_format::fixed);
    return ec == std::errc() ? std::string(buf, p) : std::string();
  }
  return "";
}

Json MenuItemSpec::toJson() const {
  return json::Writer()
      .PutOmitEmpty("label", Label)
      .PutOmitEmpty("actionID", ActionID)
      .PutOmitEmpty("separator", Separator)
      .PutOmitEmpty("disabled", Disabled)
      .Done();
}

Json TraySpec::toJson() const {
  return json::Writer()
      .PutOmitEmpty("title", Title)
      .PutOmitEmpty("icon", Icon)
      .PutOmitEmpty("iconTemplate", IconTemplate)
      .PutOmitEmpty("tooltip", Tooltip)
      .PutOmitEmpty("error", Error)
      .PutOmitEmpty("menu", Menu)
      .Done();
}

Json Node::toJson() const {
  json::Writer w;
  // The type is written even when empty; the other fields appear only when they hold something.
  w.Put("type", Type);
  if (Props.is_object() && !Props.empty()) w.Put("props", Props);
  return w.PutOmitEmpty("text", Text)
      .PutOmitEmpty("children", Children)
      .PutOmitEmpty("onClickID", OnClickID)
      .PutOmitEmpty("onChangeID", OnChangeID)
      .PutOmitEmpty("onSubmitID", OnSubmitID)
      .PutOmitEmpty("shortcuts", Shortcuts)
      .Done();
}

Json Snapshot::toJson() const {
  json::Writer w;
  if (Tray) w.Put("tray", Tray->toJson());
  if (Panel) w.Put("panel", Panel->toJson());
  w.PutOmitEmpty("refreshing", Refreshing).Put("updatedAt", FormatTime(UpdatedAt));
  w.PutOmitEmpty("error", Error);
  // Logs may be a null pointer, so it is tested before its content.
  if (Logs && !Logs->empty()) w.Put("logs", *Logs);
  return w.Done();
}

Json ActionInfo::toJson() const {
  return json::Writer()
      .Put("id", ID)
      .Put("type", Type)
      .PutOmitEmpty("text", Text)
      .PutOmitEmpty("tooltip", Tooltip)
      .Done();
}

// A result that is not an object gives an empty snapshot and no actions.
Extracted ExtractSnapshot(const Json& host) {
  Extracted out;
  if (!host.is_object() || isFunction(host)) return out;
  // One Collector serves both walks, so ids are unique across tray and panel and the tray's come
  // first.
  Collector c;
  if (const Json* t = entry(host, "tray"); t && t->is_object() && !isFunction(*t))
    out.Snap.Tray = parseTray(*t, c);
  const Json* panel = entry(host, "panel");
  std::optional<Node> root;
  // A panel that is present and not null decides alone. Without one, a result that has a type is
  // itself the root, so a script may return a Column directly, even with a tray beside it.
  if (panel && !panel->is_null()) {
    root = parseNode(*panel, c);
  } else if (entry(host, "type")) {
    root = parseNode(host, c);
  }
  if (root) out.Snap.Panel = std::make_shared<const Node>(std::move(*root));
  out.Actions = c.Take();
  return out;
}

// Tray items come first, then the panel's nodes, each before its children. Separators and items
// without a handler have no id and are skipped.
std::vector<ActionInfo> CollectActions(const Snapshot& s) {
  std::vector<ActionInfo> out;
  if (s.Tray)
    for (const MenuItemSpec& m : s.Tray->Menu)
      if (!m.ActionID.empty()) out.push_back({m.ActionID, "MenuItem", m.Label, ""});
  if (s.Panel) collectNodeActions(*s.Panel, out);
  return out;
}

std::vector<std::string> CollectTexts(const Node* n) {
  std::vector<std::string> out;
  if (n) collectNodeTexts(*n, out);
  return out;
}

}  // namespace vf::bar
