// The widget script guide of "plugin_guide": fixed Markdown with the word
// lists that the program accepts filled in from caps and engine, so the
// guide never names a platform, glyph, action or widget type the host does
// not know.

#include <algorithm>

#include "internal/base/format.h"
#include "internal/caps/caps.h"
#include "internal/engine/menubar.h"
#include "internal/engine/widgets.h"
#include "internal/mcpsvc/mcpsvc.h"

namespace vf::mcpsvc {

namespace {

// The systems of a platform group; a group missing from the table gives the
// word itself when it names a system, else nothing.
std::string groupSystems(const std::string& group) {
  // The table is searched before the system names, so a word found in both gives the group's list.
  // Using find leaves the table unchanged when the group is missing.
  auto it = caps::PlatformOS.find(group);
  if (it != caps::PlatformOS.end()) return quoted(it->second);
  if (caps::contains(caps::OSNames, group)) return group;
  return "";
}

// Collects the guide as one growing string. Text goes in through line() and linef() in reading
// order and leaves once through take(). There is no way to insert or change a line afterwards, so
// the order of calls in Guide() is the order on the page.
class doc {
 public:
  // Copies the text and ends it with a newline, so callers pass lines without one. Called with no
  // argument it writes an empty line, which Markdown needs to separate blocks such as paragraphs
  // and tables. The view is read only during the call, so a temporary string may be passed.
  void line(std::string_view l = "") {
    // The text goes in untouched: a percent sign has no special meaning here, unlike in the format
    // string of linef().
    text_ += l;
    text_ += '\n';
  }
  // Fills the placeholders first and hands the finished line to line(), which adds the newline.
  // The arguments must match the %s and %d placeholders in number and order. They are taken by
  // reference, so temporaries such as the result of quoted() are fine: they live until the call
  // ends.
  template <class... A>
  void linef(std::string_view fmt, const A&... args) {
    line(format(fmt, args...));
  }
  // Moves the text out instead of copying it, which leaves text_ in an unspecified state. Call it
  // last and once; lines added afterwards would follow unknown content.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

// Turns the words desktop and mobile into the text "desktop", "mobile", the form of a JavaScript
// array's contents, so that the guide can put it between square brackets. An empty list gives an
// empty string and a single word gets no comma. Words are copied as they are, with no escaping.
std::string quoted(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    // The separator goes before each word but the first, so the list has no trailing comma to
    // remove at the end.
    if (i > 0) out += ", ";
    out += '"';
    out += words[i];
    out += '"';
  }
  return out;
}

// Builds the guide anew on each call, from top to bottom, and keeps nothing between calls, so it
// shows the lists of caps and engine as they are at that moment. Lines with a placeholder go
// through linef(), the rest through line(). The step numbers in the comments below are not the
// heading numbers of the text: step 4 writes "## 1. meta()" and step 11 writes "## 6. Before you
// save".
std::string Guide() {
  doc d;
  // 1. Title.
  d.line("# Vellumfield plugin guide");
  d.line();

  // 2. Introduction.
  d.line("A plugin is one ES module that exports two functions: `meta()`, which describes the card, and");
  d.line("`render(ctx)`, which turns what the host gathered into the card's content. Save it with");
  d.line("\"plugin_save\". Check it first with \"script_check\": it compiles the script, reports its contract");
  d.line("(where it runs and what it needs) and warns where what the script declares differs from what it uses.");
  d.line();

  // 3. The other tool families.
  d.line("> Other kinds of work have tools of their own:");
  d.line("> - Menubar components (\".bar\" bundles with a cookie jar, persistent storage, actions and \"mockFetch\"");
  d.line(">   testing): call \"bar_guide\" and use the component tools.");
  d.line("> - Feed cards: the five feed tools (\"feed_list\", \"feed_get\", \"feed_save\", \"feed_delete\", \"feed_test\").");
  d.line("> - Local command runners (parameters, JSON, regex and line extraction, schedules, return-value styles");
  d.line(">   with dot animations, history): the nine command tools. Declare the commands in `meta()` as");
  d.line(">   \"commands\" and read their results through `ctx.commands`.");
  d.line("> - Credentials, kept in the system keychain and refreshed automatically on HTTP 401 or 403 through the");
  d.line(">   web view, browser, ego-browser or DevTools (CDP) login providers, or imported by hand from a Cookie");
  d.line(">   text, a curl command, a Netscape cookie file or a token: declare them in `meta()` as \"credentials\"");
  d.line(">   and manage them with the eight credential tools.");
  d.line("> - Local plugins appear in \"tray_list\", \"tray_set\" and \"menubar_show\" under the id \"plugin-\"");
  d.line(">   followed by the plugin id.");
  d.line();

  // 4. meta().
  d.line("## 1. meta()");
  d.line();
  // Opens a code block that the bare fence after the example closes. Both must stay: without the
  // closing one the rest of the guide would render as code.
  d.line("```js");
  d.line("export function meta(a) {  // a.lang is \"zh\" or \"en\"");
  d.line("  return {");
  d.line("    name: \"Bitcoin\",                // required, at most 60 characters");
  d.line("    description: \"BTC price in USD\", // one line");
  d.line("    version: \"1.0.0\",               // x.y.z");
  d.line("    icon: \"coins\",                  // an icon name of the Lucide set; see \"icon_list\" and \"icon_catalog\"");
  // The two words are written here, not read from caps, so a renamed platform word has to be
  // changed here by hand. The array comes out as ["desktop", "mobile"].
  d.linef("    platforms: [%s],     // where it runs (leave out to run wherever its needs allow)", quoted({"desktop", "mobile"}));
  d.linef("    needs: [%s],                 // an empty list when nothing is needed", quoted({"network"}));
  d.line("    sources: {                       // name -> address; the host fetches it and parses the JSON");
  d.line("      price: \"https://api.example.com/v1/price?symbol=BTC\",");
  d.line("      // or an object: { url, method, headers, query, body, paging, fallbacks },");
  d.line("      // or a list of addresses and objects tried in order");
  d.line("    },");
  // From here to the end of the object the optional keys are commented out, so the example is
  // valid JavaScript as it stands and declares a single source. An entry that spans several lines
  // needs the slashes on each of them.
  d.line("    // dims: [{ key: \"range\", label: \"Range\", options: [{ value: 7, label: \"7d\" }] }],  // adjustable options");
  d.line("    // inputs: [{ metric: \"weight\", label: \"Weight\", unit: \"kg\", step: 0.1 }],          // values the user types in");
  d.line("    // feeds: [\"btc-feed\"],          // data sources the user set up");
  d.line("    // usage: [\"claude-code\"],       // AI usage providers");
  d.line("    // vars: [{ key: \"city\", label: \"城市\", default: \"shanghai\",");
  d.line("    //          options: [{ value: \"shanghai\", label: \"上海\" }] }],  // a source writes {city}");
  d.line("    // vars: [{ key: \"apiKey\", label: \"API key\", type: \"password\" }],");
  d.line("    //   a free-text or password variable without options; its key in braces is filled into sources");
  d.line("    //   and source headers");
  d.line("    // credentials: [{");
  d.line("    //   id: \"example-console\", type: \"cookie\", origin: \"https://console.example.com\",");
  d.line("    //   domains: [\"example.com\"], cookies: [\"session_id\"], cookieKey: \"session_id\",");
  d.line("    //   provider: \"webview\", loginUrl: \"https://console.example.com/login\",");
  d.line("    //   ready: { urlIncludes: \"/dashboard\", hasCookies: [\"session_id\"] },");
  d.line("    //   refreshOn: [401, 403],");
  d.line("    // }],");
  d.line("  };");
  d.line("}");
  d.line("```");
  d.line();

  // 5. platforms.
  d.line("## 2. platforms: where it runs");
  d.line();
  // The placeholders are filled in order: first the accepted words, then the systems of desktop
  // and of mobile. The sentence names these two groups itself, so a further group of several
  // systems added to caps would need its own clause here.
  d.linef("Words: %s. `desktop` is %s; `mobile` is %s; the others are one system.", quoted(caps::PlatformWords),
          groupSystems("desktop"), groupSystems("mobile"));
  d.line();
  d.line("- Leave \"platforms\" out and the script runs wherever its needs allow.");
  d.line("- A script for one system lists only that system, for example `platforms: [\"windows\"]`. It is then not");
  d.line("  offered and does not run anywhere else, has no home card there, and the editor marks it \"Windows only\".");
  d.line("- What the script uses narrows it further: a script that reads the computer's files cannot run on a");
  d.line("  phone, and \"script_check\" warns about a claimed system the script cannot run on.");
  d.line();

  // 6. needs.
  d.line("## 3. needs and permissions");
  d.line();
  // Header, divider and rows must follow each other without an empty line, which would end the
  // table; the empty line after the last row does just that. Each row has the four cells of the
  // header.
  d.line("| need | meaning | phone | allowed by |");
  d.line("|---|---|---|---|");
  const auto& needs = caps::NeedWords;
  // Returns the word at a position, or an empty string when the list is shorter, so a table row is
  // still written with an empty name instead of reading past the end of the list.
  auto need = [&](size_t i) { return i < needs.size() ? needs[i] : std::string(); };
  // The descriptions are tied to positions in NeedWords. If entries 1 and 2 changed places there,
  // the two words would swap rows while the descriptions stayed, and no error would show. A fifth
  // word would get no row until one is added here.
  d.linef("| `%s` | HTTP requests of sources and feeds | yes | always allowed |", need(0));
  d.linef("| `%s` | reads files only a computer has, such as another tool's logs | no | the user, per script |", need(1));
  d.linef("| `%s` | runs a program on the computer | no | the user, per script |", need(2));
  d.linef("| `%s` | a service key the user entered | yes | the user, per script |", need(3));
  d.line();
  // The need names in this and the next paragraph are plain text and do not follow NeedWords; a
  // renamed need must be changed here too.
  d.line("Declare every need. The host adds what it sees the script use (a \"sources\" entry counts as");
  d.line("\"network\", the \"claude-code\" usage provider as \"files\"), and \"script_check\" warns about a need that");
  d.line("is used but not declared.");
  d.line();
  d.line("A script that is not built in uses \"files\", \"exec\" or \"key\" only after the user allows it in the");
  d.line("editor, one script and one feature at a time. Until then it does not run and its card names the missing");
  d.line("permission. Do not try to work around this.");
  d.line();

  // 7. What the host gives.
  d.line("## 4. What the host gives the script");
  d.line();
  d.line("The script never opens a file, starts a program or makes a request itself. It names what it wants in");
  d.line("`meta()`, and the host hands the results to `render(ctx)`:");
  d.line();
  d.line("| member | what it holds |");
  d.line("|---|---|");
  d.line("| `ctx.now`, `ctx.tzOffset`, `ctx.lang` | the time in milliseconds, the local offset in seconds, \"zh\" or \"en\" |");
  d.line("| `ctx.view` | the value of each adjusted dimension, by key |");
  d.line("| `ctx.metrics` | the values the user recorded, per input metric, as a list of {t, v} |");
  // A table row has to be one line, so the long cell is written as neighbouring string literals,
  // which the compiler joins into one argument with a single newline after it. Each piece but the
  // last ends with a space; without it the words on both sides would run together.
  d.line("| `ctx.sources` | each source fetched and parsed as JSON, {error} on failure; a login is attached automatically "
         "for a credential's origin and domains, or filled in with {cred.<id>.cookie.<name>}, {cred.<id>.cookieHeader}, "
         "{cred.<id>.token} or {cred.<id>.header} in sources and source headers |");
  d.line("| `ctx.feeds` | each feed with its hour and day aggregates, latest, stale and error |");
  d.line("| `ctx.commands` | per declared command id: name, display, resolved, ok, error, latest and history; resolved "
         "applies the format, value map, fallback, thresholds and primary field |");
  d.line("| `ctx.credentials` | the runtime data of each declared credential (id, type, origin, provider, status, "
         "hasSecret, cookieCount, cookieNames, cookies, cookieHeader, token, username, headerName, headerValue, "
         "updatedAt, lastError); \"cookies\" keeps only the named cookies and \"cookieKey\" maps a cookie into a "
         "header; on a \"refreshOn\" status (401 and 403 by default) the host runs the credential's login provider "
         "in isolation, stores the secret encrypted in the system keychain and retries once |");
  d.line("| `ctx.usage` | each usage provider's report: tokens or a balance, windows, models, daily |");
  d.line("| `ctx.sourceInfo` | per source {t, cached, stale, used, error}: the fetch time, whether it came from the "
         "cache, whether the cache stood in for a failed or offline request, and which request answered (0 the main "
         "one, 1 the first fallback, and so on) |");
  d.line("| `ctx.vars` | the chosen value of each variable; the same value fills its key in braces in the sources, so "
         "each choice has its own data and history |");
  d.line("| `ctx.history` | with \"history\" naming sources (and \"historyLimit\", default 120), their past responses, "
         "oldest first, as {t, v} |");
  // The names come from the same list that groupSystems() checks a word against. The braces around
  // os and kind are part of the text, not placeholders.
  d.linef("| `ctx.platform` | {os, kind}: the system (one of %s) and its group |", quoted(caps::OSNames));
  d.line("| `ctx.granted` | the sensitive features the script may use, as {files: true} |");
  d.line("| `ctx.settings` | \"weightUnit\" and \"offline\" |");
  d.line("| `ctx.netprobe` | with \"netprobe\" true or {rounds, includeRisk, includeSplit}: the probe snapshot {hero, "
         "probes, exits, splits} |");
  d.line();

  // 8. Seven paragraphs.
  d.line("**Sources in full (with fallbacks).** A source is an address, an object with url, method, headers, query,");
  d.line("body, paging and fallbacks, or a list tried in order. It is a GET by default and a POST when it has a body;");
  d.line("a Cookie header carries a login. Paging reads a list over several pages: a page parameter, start, step,");
  d.line("pages and the path of the list in each answer (empty when the answer is the list); the lists are joined and");
  d.line("reading stops at a page without items. A fallback is an address that inherits method, headers, query, body");
  d.line("and paging, or a request object of its own. The host tries the fallbacks in turn when the main request");
  d.line("fails, answers outside 2xx, answers with something other than JSON (such as an HTML challenge page) or with");
  d.line("an error payload ({\"error\": …} or {\"code\": 500} without data). It caches the answer that worked under the");
  d.line("source's key and falls back to the local cache (\"stale\" true) only when all of them fail. Variables and");
  d.line("dates fill every part, fallbacks included.");
  d.line();
  d.line("**Home position and size.** \"plugin_save\" takes \"position\" (1 is the first card on the home page; leave");
  d.line("it out to put the card last) and \"size\" (mini, small, medium, large or wide; medium by default). The user's");
  d.line("later choice wins.");
  d.line();
  d.line("**Menu bar.** Write `menubar: true` in `meta()`. The user picks which cards show, from the card's context");
  d.line("menu or with \"tray_set\", and such a card gets an icon of its own. A plugin saved with the menubar flag is");
  d.line("placed there the first time it is loaded; its script must declare menubar use too. The result's \"menubar\"");
  d.line("record is {title, tooltip, mono, click, icon, color, refreshSec}: the title shows beside the icon on macOS");
  d.line("only, cut to 12 characters; \"mono\" draws it in a monospaced font; \"click\": \"open\" opens the card on");
  d.linef("click and shows the menu on right click; \"icon\" picks a tray glyph (%s); \"color\" is a #RRGGBB status",
          quoted(engine::MenuBarIcons));
  // The 15 is a constant written at this call, and the 60 beside it is part of the text. Neither
  // is read from engine, so a change of the refresh limits has to be repeated here.
  d.linef("tint; \"refreshSec\" is a refresh interval of at least %d seconds (60 by default). The result's \"menu\"",
          15);
  d.line("list holds entries that are {separator: true} or a label with one of items (one submenu level), action,");
  // A copy of the engine's list, so a change made to it here would not reach the engine. The guide
  // shows the words in the list's own order.
  std::vector<std::string> actions = engine::MenuActions;
  d.linef("url (web addresses only) or copy (text for the clipboard). Actions are %s, \"set_var:<key>=<value>\" and",
          quoted(actions));
  d.line("\"set_dim:<key>=<value>\". Variables and dimensions get switch submenus in the tray by themselves.");
  d.line("\"script_check\" and \"script_run\" warn about invalid entries.");
  d.line();
  d.line("**Live.** `live: {sources: [\"ticker\"], every: 5}` asks the named sources again every \"every\" seconds (at");
  d.line("least 5) while the card is on screen, in the menu bar or in its full view, and never while it is off screen");
  d.line("or the app is offline. The other sources keep the minute's cache. The live sources' answers are kept as");
  // The span worked out: 180 answers, one every 5 seconds, are 900 seconds, or 15 minutes. With
  // the default of 120 given in the table above, the same rate covers 600 seconds, or 10 minutes.
  d.line("history for the script, and \"historyLimit\" sets the span (180 answers are 15 minutes at 5 seconds).");
  d.line();
  d.line("**Icons.** The icon is one name from \"icon_catalog\", which lists the shipped icons by the categories");
  d.line("weather, finance, charts, time, body, ai, data and interface. An unknown name shows the default picture and");
  d.line("\"script_check\" warns.");
  d.line();
  d.line("**Caching and offline belong to the host.** Every source answer is kept on the device; an answer under a");
  d.line("minute old is reused; a failed request falls back to the last answer (\"sourceInfo.stale\"); offline mode");
  d.line("makes no request and serves the cache; only JSON answers are cached. Scripts must not cache or retry.");
  d.line();
  d.line("**System differences belong to the host.** The host knows where another tool keeps its logs, how paths are");
  d.line("written and which protocols feeds can use. Ask for `ctx.usage` or a feed instead of branching on");
  d.line("`ctx.platform.os`, use `ctx.platform` only to word a message, show \"--\" and the reason when something is");
  d.line("missing, and declare the platforms honestly rather than emulate a missing feature.");
  d.line();

  // 9. render(ctx).
  d.line("## 5. render(ctx)");
  d.line();
  d.line("`render(ctx)` returns {title, icon, big, sub, lines, progressBar, chart, stats, images, layout}:");
  d.line();
  d.line("- \"layout\" (optional) is {legend: show or hide, summary: top or hide, stats: bottom or hide, actions:");
  d.line("  hover or always, image: cover or inline, title: hide or show}. Title \"hide\" (the default) leaves the");
  d.line("  card without a name row and shows name and buttons over it on hover; actions \"hover\" (the default)");
  d.line("  shows the buttons only under the pointer, and touch screens always show them; image \"cover\" (the");
  d.line("  default) makes the card the picture, edge to edge, with text and buttons over it on hover, and \"inline\"");
  d.line("  puts the picture among the contents. The legend names the lines of a multi-series chart, the summary is");
  d.line("  the line under the headline, and the stats are a block of their own under the chart.");
  d.line("- \"stats\" is a list of {label, value, sub}, shown in a block at the card's foot (none on a mini card) and");
  d.line("  as tiles in the full view. \"big\" is the headline figure; a number in it moves when it changes.");
  d.line("- A standalone \"progressBar\" is an object with style (neon, matrix, gradient, solid or segmented), height,");
  d.line("  track, glow, segments, rows, cols, total, stacked, animate, hideLabel and items, or directly a list of");
  d.line("  items {name, value, max, unit, color, to}. Neon is a glowing tube, matrix a glowing LED dot strip with");
  d.line("  breathing and shimmer. Such a card has no plot style picker, no size toggle and no hover detail.");
  // The types and fields in this bullet are typed by hand, up to the generated list in its last
  // lines. A new widget type therefore shows up in that list by itself but gets no description
  // until one is written here.
  d.line("- \"chart\" is null or {type, ...}: the plot types line, dot, candle, gauge, barh, combo, heat and panels, and");
  d.line("  the other widget types with their fields: progressRing (progress items and the ring options layout, size,");
  d.line("  thickness, cap, track, fill, center, align, valign), donut (slices and donut options), checklist, kv");
  d.line("  (statuses ok, warn, err, info), countdown, clock (styles analog, digital, matrix, world, with zones),");
  d.line("  contrib (a 7-row activity grid of dated cells), table (columns with align and a format of text, number,");
  d.line("  delta, badge or status; rows; searchable, striped, compact), bento, calendar (a month with lunar dates");
  d.line("  and holidays). progress and progressBar inside a chart are still accepted.");
  // WidgetTypes() is called each time the guide is built, so the list is current. The two leading
  // spaces belong to the format and keep the line inside the chart bullet.
  d.linef("  \"widget_catalog\" gives the full schema of the types %s. Any other chart type shows nothing.",
          quoted(engine::WidgetTypes()));
  d.line("- Candles are {o,h,l,c} with labels, or ticks {t,v} with a period in seconds (-1 is a calendar month) that");
  d.line("  the host groups. Series are {name, color, points}, dashed with \"dashed\": true. Names the user sees come");
  d.line("  in both languages through a small function that picks by `lang`. Offline or failing sources show \"--\"");
  d.line("  and the reason, never invented data.");
  d.line();

  // 10. Visual taste.
  d.line("## 5.5. Visual Taste & Restraint (Paper & Ink)");
  d.line();
  d.line("- Prefer the calm tones \"#23537A\", \"#2A7B62\", \"#C26D2D\", \"#B84A4A\", \"#5B5F97\" over saturated neons such");
  d.line("  as \"#00F5D4\" and \"#FF2A85\", unless a neon or LED look is asked for.");
  d.line("- Avoid the \"sparkles\" icon in general chrome and empty states; pick fitting icons from \"icon_catalog\".");
  d.line("- Avoid nested bordered sub-cards and neon glow on calm telemetry; rely on whitespace, tabular figures");
  d.line("  (\"tnum\") and thin hairlines.");
  d.line("- Give a bare figure whose subject is not obvious (a currency pair, a weight, a temperature) a title row");
  d.line("  with `layout: { title: \"show\" }`.");
  d.line();

  // 11. Before saving.
  d.line("## 6. Before you save");
  d.line();
  // A numbered list in the order of work: look up names, check and run the script with mock data,
  // then save, so that mistakes show before the plugin is stored. Wrapped lines are indented by
  // three spaces, the width of the number and its space, to stay in their item.
  d.line("1. Look up valid types and icons with \"widget_catalog\" and \"icon_catalog\".");
  d.line("2. Run \"script_check\", then \"script_run\" with \"mockSources\", to verify the contract, the rendered output,");
  d.line("   the extracted table and the tray warnings.");
  d.line("3. Save with \"plugin_save\" (\"table_save\" and \"table_append\" for data-table plugins, \"tray_set\" to pin or");
  d.line("   unpin menu bar cards). The app picks the change up within a second.");
  d.line("4. A plugin is marked \"Local plugin\" and is read-only in the app: change it through these tools.");
  // Ends the use of d: the text is moved into the result, so the guide is not copied on return. It
  // ends with a newline after the last list item.
  return d.take();
}

}  // namespace vf::mcpsvc
