// The guide that "bar_guide" returns: the menubar component bundle, its
// script lifecycle, the h/$ui helpers, the panel nodes and the host APIs,
// written from the runtime in internal/bar and the renderer in
// internal/barui. Stored with "§" for every backquote, which a raw string
// cannot hold next to the code it quotes without noise.

#include "internal/mcpsvc/mcpsvc_internal.h"

namespace vf::mcpsvc {

namespace {

// The whole guide as a constant known at compile time; the view points at a string literal, which
// lives as long as the program, so it cannot dangle. The GUIDE delimiter lets the text hold
// quotes, backslashes and a parenthesis followed by a quote; the literal ends at the first closing
// parenthesis followed by GUIDE and a quote, so that sequence must not appear in the text. Escapes
// are not processed. Unlike in Guide(), nothing is filled in from the program: names, limits and
// defaults are typed by hand and must be edited here when the runtime changes.
constexpr std::string_view guideText = R"GUIDE(# Vellumfield .bar Menubar Component Guide

A .bar component is one XML bundle: a manifest with permissions, user-configurable inputs and a script module. The script runs on its own isolated event loop with §fetch§, timers, a persistent per-component cookie jar, persistent key-value storage, the built-in §h§ and §$ui§ design helpers, and light, dark and glass rendering. The app shows it in the menu bar (tray title, menu and a drop-down panel), on the floating bar, in the window docks and in the quick overlay.

## 1. Quick start: the MCP visual loop

1. **Pick a style.** Call §bar_templates§, then §bar_template_get§ with one of the six reference styles (native-glass, bento-glass, quota-ring, utility-switchboard, ops-feed, matrix-minimal). Start from its XML instead of a blank page.
2. **Validate before saving.** §bar_check§ parses the XML, checks permissions, inputs and credentials, compiles the module and runs §render(env)§ once. Fix every error and read every warning.
3. **Try data, cookies and interactions.** §bar_run§ runs the bundle in a sandbox: §mockFetch§ answers requests (and may set cookies), §curl§ or §cookieHeader§ + §cookieURL§ seed the jar, §useSavedState§ copies the saved cookies and storage of §id§ into memory, §actionID§ with §actionArg§ clicks a button or changes a switch. The result lists the requests, command calls, cookies (masked), storage, texts and logs. Nothing on disk changes.
4. **Look at it.** §bar_preview§ renders light and dark PNG screenshots (result paths §lightPath§ and §darkPath§) with an automatic visual, contrast and layout audit. Open both images and fix what the audit reports.
5. **Save.** §bar_save§ stores the bundle and its placement (menu bar, mode, display, docks, inputs). The running app restarts changed components and applies the material and placement at once.

## 1.5 House design standard

- **Frameless glass layering.** Use §material="glass"§ and a root §Column§ about 300 wide. Separate bands with one-pixel §Divider§ lines instead of nesting bordered cards.
- **A 26-pixel top bar.** §$ui.topBar§ gives icon, title, badge, external link and refresh in one compact row.
- **Oversized light hero numerals.** §$ui.hero§ draws a 48 px, weight 300 value with tabular figures (§fontFeatures: "tnum"§) so digits do not jump.
- **Restrained semantic colour.** Colour means state: §success§, §warning§, §danger§, §accent§. Everything else stays §text§ / §textMuted§.
- **Range bars for low and high values.** §$ui.rangeRow§ shows a span on a shared scale, better than two numbers.
- **Stale while error.** Keep the last good data on screen and add §$ui.staleError(message)§ above it instead of blanking the panel.

## 2. XML structure

§§§xml
<?xml version="1.0" encoding="UTF-8"?>
<!-- id: required, no "/", "\" or ".."; title defaults to the id -->
<bar protocol-version="0" version="1.0.0" id="quota-watch" title="Quota Watch"
     category="developer" icon="gauge" description="API quota of my account"
     license="MIT" homepage="https://example.com/quota-watch"
     refresh="5m" material="glass">
  <permissions>
    <network origin="https://api.example.com"/>      <!-- exact origin -->
    <network origin="https://*.example.net"/>        <!-- any subdomain -->
    <command id="vf-ping"/>                          <!-- or id="*" -->
    <cookies domain="example.com"/>                  <!-- informational -->
    <storage/>                                       <!-- informational -->
    <clipboard/>                                     <!-- enables $vantle.copy -->
  </permissions>
  <inputs>
    <input name="account" type="string" label="Account" default="me" required="true"/>
    <input name="plan" type="select" label="Plan" default="pro">
      <option value="free" label="Free"/>
      <option value="pro" label="Pro"/>
    </input>
    <input name="limit" type="number" label="Limit" default="1000" help="requests per day"/>
    <input name="compact" type="boolean" label="Compact" default="false"/>
    <input name="token" type="password" label="API token"/>
  </inputs>
  <script apis="render,scheduled"><![CDATA[
let state = { used: null, error: "" };

export default {
  async scheduled(env) {
    try {
      const res = await fetch("https://api.example.com/quota?account=" + encodeURIComponent(env.inputs.account), {
        headers: { Authorization: "Bearer " + env.inputs.token },
      });
      if (!res.ok) throw new Error("HTTP " + res.status);
      const body = await res.json();
      state = { used: body.used, error: "" };
      $vantle.storage.set("lastUsed", String(body.used));
    } catch (e) {
      state = { ...state, error: String(e.message || e) };
    }
    $vantle.invalidate();
  },
  render(env) {
    const used = state.used ?? Number($vantle.storage.get("lastUsed") || 0);
    return {
      tray: { title: String(used), icon: "gauge", tooltip: "Quota used" },
      panel: h("Column", { width: 300, gap: 0 },
        $ui.topBar({ icon: "gauge", title: "Quota", onRefresh: () => $vantle.invalidate() }),
        state.error ? $ui.staleError(state.error) : null,
        $ui.hero({ value: used, unit: "/ " + env.inputs.limit, label: env.inputs.plan }),
        $ui.divider(),
        $ui.footer("account " + env.inputs.account)),
    };
  },
};
  ]]></script>
</bar>
§§§

Manifest rules:
- **id** is required and must not contain §/§, §\§ or §..§; it names the folder §bars/<id>§ that holds the component's cookies and storage.
- **category**: one of §system§, §finance§, §weather§, §developer§ (or §dev§), §productivity§; the page groups components by it.
- **icon**: an icon name from §icon_catalog§ (for example §gauge§, §cpu§, §cloud§, §activity§).
- **refresh**: a duration (§30s§, §5m§, §1h§) or whole seconds (§300§); at least 10 s; default 15 minutes.
- **material**: §glass§, §popover§, §hud§ or §solid§ (opaque).
- **Network permissions**: a request may go only to a declared origin. An origin matches scheme, host and effective port (§https://api.example.com§ matches port 443 only). A wildcard origin (§https://*.example.net§) matches every subdomain but not the bare §example.net§. Every redirect hop passes the same check.
- **Command permissions**: §<command id="..."/>§ with a saved command task id (lowercase letters, digits and hyphens) or §*§ for any.
- **Inputs**: types §string§, §select§ (with §<option>§ entries), §number§, §boolean§, §password§. Password inputs are masked in the interface and shown as §[REDACTED]§ in MCP read results (§bar_get§, §tray_list§, §menubar_show§) unless §includeSecrets§ is asked for.

## 3. Script lifecycle

The script is an ES module whose default export is an object:

- §async scheduled(env)§ (optional) runs at start, on the refresh timer, on a user refresh, and after inputs or cookies change. Fetch and compute here, keep the result in module state, and call §$vantle.invalidate()§ when the state changed.
- §render(env)§ (required, synchronous) returns §{ tray, panel }§ from the current state. It must not return a promise; keep it fast (every entry into the script is stopped after 3 s).
- §tray§: §{ title, icon, iconTemplate, tooltip, error, menu }§; §menu§ is a list of §{ label, onClick }§, §{ separator: true }§ or §{ label, disabled: true }§ entries. A title longer than 12 characters is cut in the menu bar.
- §panel§: the root node of the drop-down panel.

§env§ holds: §inputs§ (typed: numbers as numbers, booleans as booleans), §lang§ (§zh§ or §en§), §theme§ (§light§ or §dark§), §vibrancy§ (true on a translucent material), §refreshing§, §offline§ and §platform§.

## 4. Built-in helpers

§h(type, props, ...children)§ builds a node §{ type, props, children }§. Children may be nested arrays (flattened); §null§, §undefined§ and §false§ are skipped, so §cond ? node : null§ works inline. A string child becomes the node's text.

§$ui§ blocks (every option has a default, nothing throws):
- §$ui.card(props, ...children)§: a bordered column with §surfaceCard§ background, radius 12, padding 12.
- §$ui.section(title, ...children)§: a small muted caption above its children.
- §$ui.header({ icon, title, subtitle, badge, badgeTone, actions, onRefresh })§: a 30 px icon tile and a two-line title.
- §$ui.topBar({ icon, svg, iconColor, title, subtitle, badge, badgeTone, actions, externalURL, externalTip, onRefresh, loading, refreshStatus, refreshTip })§: the 26-pixel top bar.
- §$ui.hero({ value, unit, unitSize, label, secondary, tone, down, dot, icon, svg, iconSize, right, metrics, fontSize, fontWeight, letterSpacing })§: the large numeral band.
- §$ui.metric({ label, value, unit, delta, deltaTone, sub, tone, mono, fontSize, fontWeight })§: one labelled value.
- §$ui.statGrid(items, columns, { bordered })§: a grid of metrics (§items§ like §metric§ options plus §dot§ and §icon§).
- §$ui.kv(label, value, { badge, badgeTone, valueColor, mono })§: a label and a right-aligned value.
- §$ui.rangeBar({ min, max, low, high, color, toColor, trackColor, height })§ and §$ui.rangeRow({ label, icon, tag, tagColor, min, max, low, high, lowLabel, highLabel, color, toColor, active, key })§.
- §$ui.badge(value, tone, props)§, §$ui.dot(color, mode, size)§ and §$ui.dotAnim({ tone, animation, count, size, speed })§.
- §$ui.iconButton({ icon, svg, tooltip, onClick, status, spin, color, background })§.
- §$ui.staleError(message)§: the warning band of section 1.5.
- §$ui.empty({ icon, title, subtitle, actionLabel, onAction })§ and §$ui.skeleton("hero" | rows)§ for loading.
- §$ui.footer(left, ...actions)§, §$ui.divider(props)§, §$ui.spacer(props)§.
- §$ui.commandDot(field, options)§, §$ui.commandValue(field, options)§ and §$ui.commandFieldStrip(command, { maxItems, excludePrimary, translateLabel })§ draw the fields that §$vantle.command.resolve§ returns in the saved display style.

## 5. Styling

Colour tokens follow the theme and material: surfaces §surface§, §surfaceCard§, §surfaceElevated§, §surfaceHover§, §surfacePressed§, §surfaceSubtle§; text §text§, §textMuted§, §textFaint§; accents §accent§, §success§, §warning§, §danger§, §neutral§, §cyan§, §purple§ with their soft surfaces §accentSurface§, §successSurface§, §warningSurface§, §dangerSurface§, §neutralSurface§, §cyanSurface§, §purpleSurface§; borders §border§, §borderStrong§, §divider§; and §transparent§. Literal colours are accepted as §#rgb§, §#rrggbb§, §#rrggbbaa§, §rgb(...)§ and §rgba(...)§; prefer tokens, which adapt to light and dark.

Text properties: §fontSize§, §fontWeight§ (100-900), §font§ (§mono§), §fontFeatures§ (§tnum§), §letterSpacing§, §textColor§, §textAlign§, §singleLine§, §wrap§, §opacity§.

Container properties: §gap§, §padding§ (a number or §[top, right, bottom, left]§), §width§, §height§, §minWidth§, §maxWidth§, §minHeight§, §maxHeight§, §fillWidth§, §grow§, §shrink§, §basis§, §alignItems§, §justify§, §background§, §gradient§, §radius§, §borderWidth§, §borderColor§, §borderStyle§, §clip§, §opacity§, §tooltip§.

## 6. Panel components

Layout:
- §Column§, §Row§, §Box§: containers with the properties above.
- §Scroll§: a column that scrolls; give it §maxHeight§.
- §Spacer§ takes the free space; §Divider§ is a one-pixel line (§color§).

Text and media:
- §Text§: its child string; text properties.
- §Icon§: §name§ (a built-in icon) or §svg§ (inline SVG text), §fontSize§, §textColor§.
- §Image§: §src§ (an https URL or a data URL), §width§, §height§, §radius§, §fit§.

Status and visualisation:
- §Badge§: §tone§ (a colour token) and its text.
- §StatusDot§: §color§, §size§, §pulse§, §animation§ (§pulse§, §ripple§, §dots§, §wave§, §orbit§, §blink§, §matrix§), §count§, §speed§.
- §Progress§: §value§, §max§ (default 100), §color§, §toColor§ (a gradient fill), §trackColor§, §height§, §radius§, §style§ (§matrix§ or §neon§ for an LED strip), §animate§.
- §Ring§: §value§ (0-100), §label§, §sublabel§, §size§, §thickness§, §color§, §trackColor§.
- §Chart§: §type§ (§line§, §area§, §bar§, §sparkline§), §series§ (a list of §{ points: [{ x, y }], color, fill }§), §curve§ (§monotone§), §referenceLine§, §height§, §strokeWidth§.

Interactive controls (drive them in §bar_run§ and §bar_preview§ with §actionID§ and §actionArg§):
- §Button§: §variant§ (§primary§, §soft§, §ghost§, §danger§), §icon§, §background§, §textColor§, §onClick§, §shortcut§.
- §Segmented§: §options§ (strings or §{ value, label }§), §value§, §onChange(value)§; §actionArg§ is the chosen value.
- §Switch§: §value§ (boolean), §onChange(on)§; §actionArg§ is §true§ or §false§.
- §ListRow§: §title§, §subtitle§, §value§, §valueColor§, §badge§, §badgeTone§, §icon§, §iconColor§, §iconBg§, §dot§, §onClick§.
- §Input§: §value§, §placeholder§, §onChange(text)§, §onSubmit(text)§.

Every function given as §onClick§, §onChange§ or §onSubmit§ gets an action id; §bar_run§ lists them under §actions§ with their type and text, and the same ids work as §actionID§.

## 7. Host interfaces

Web interfaces: §fetch§ (through the network permissions; §offline mode is enabled§ when the app is offline), §Headers§ (§response.headers.get("set-cookie")§ reads the Set-Cookie lines the server sent), §Request§, §Response§ (§json()§, §text()§, §ok§, §status§), §URL§, §URLSearchParams§, §ReadableStream§, §AbortController§, §setTimeout§ / §clearTimeout§, §setInterval§ / §clearInterval§, §console§ (§log§, §info§, §warn§, §error§, captured as the component's logs), and §localStorage§ (§getItem§, §setItem§, §removeItem§, §clear§, §key§, §length§), persisted like §$vantle.storage§.

The persistent cookie jar: each component has its own jar, the file §cookies.json§ in §bars/<id>§ (mode 0600). Set-Cookie headers of every response are captured automatically and sent back on later requests to matching hosts. The user manages cookies on the component's page (paste a curl command or a Cookie header, clear); agents use §bar_cookies_get§, §bar_cookies_set§ and §bar_cookies_clear§.

Credentials: declare them so the app stores and injects secrets; the script never sees another component's secret.

§§§xml
<credentials>
  <credential id="example-session" type="cookie" label="Example login"
              origin="https://www.example.com" login-url="https://www.example.com/login"
              cookies="session,csrf" refresh-on="401,403"/>
</credentials>
§§§

A request to the credential's origin gets the stored cookie or header at request time. When it is refused with one of the §refresh-on§ codes the app logs in again (automatically where it can) and retries once. Agents manage them with §cred_list§, §cred_save§, §cred_import§, §cred_login§ and §cred_sync_cdp§.

§$vantle§ methods:
- §$vantle.invalidate()§: render again with the current state.
- §$vantle.openURL(url)§: open an http or https address in the browser; only inside a click handler (§onClick§, §onChange§, §onSubmit§), one address per click; elsewhere it is ignored with a log line.
- §$vantle.copy(text)§: copy to the clipboard (needs §<clipboard/>§).
- §$vantle.log(...values)§: add a log line (capped per call).
- §$vantle.storage§: §get(key)§, §set(key, value)§, §delete(key)§, §clear()§, §keys()§; at most 256 keys and 1 MiB in §storage.json§.
- §$vantle.cookies§: §get(url)§, §header(url)§, §set(url, name, value)§, §delete(url, name)§, §clear()§; checked against the network permissions; a cookie at most 4 KiB (name and value); past 1 MiB in all the oldest cookies make room.
- §$vantle.command§: §run(id, params)§ resolves to a run record (§ok§, §exitCode§, §stdout§, §stderr§, §json§, §extracted§, §error§, §durationMs§); §latest(id)§, §history(id, limit)§, §style(id)§ and §resolve(id, record)§ (display fields in the saved style). Needs §<command id>§ and the user's "exec" grant.
- Bounds per component: 256 requests in flight (6 at once), 16 command runs and, apart from them, 4 logins in flight, 1024 pending timers; a call past a bound rejects its promise (a timer throws), nothing waits.
- §$vantle.credentials§: §status(id)§, §get(id)§, §cookies(id)§, §cookie(id, name)§, §header(id)§, §set(id, value)§, §login(id)§ for the credentials the bundle declares.
)GUIDE";

}  // namespace

std::string barGuide() {
  // A fresh string for each call, owned by the caller once returned. The function writes to
  // nothing else and reads constants, so calls from several threads do not disturb one another,
  // and repeated calls give equal text. The price is that the conversion runs again each time, as
  // no finished copy is kept.
  std::string out;
  // The stored text's length is an upper limit for the result: a mark of two bytes shrinks to one,
  // and other bytes are copied one for one. Reserving it up front means that the appends below do
  // not have to grow the buffer. For example, a single letter between two marks takes 5 bytes in
  // UTF-8 in the stored text and 3 in the result. Reserving changes the capacity and not the
  // length, so out is still empty when the loop starts.
  out.reserve(guideText.size());
  constexpr std::string_view mark = "§";
  // The header has no increment because the step differs: the branches move i forward themselves,
  // by the length of the mark or by one byte. A branch added here must advance i as well, or the
  // loop would not end. The strict bound keeps i a valid position for both the comparison and the
  // index below, and an empty text would skip the loop and give an empty result.
  for (size_t i = 0; i < guideText.size();) {
    // Compares in place, without building a substring. Near the end of the text compare() shortens
    // the range to what is left, so a single remaining byte is compared as one byte, differs from
    // the two-byte mark and is copied as normal text; nothing is read past the end. Matching byte
    // by byte cannot hit the middle of another UTF-8 character, since the mark starts with a lead
    // byte and the later bytes of a character lie in a different range.
    if (guideText.compare(i, mark.size(), mark) == 0) {
      // Marks are replaced one at a time, with no pairing of opening and closing ones. Three in a
      // row therefore become three backquotes, which is how the code fences around the XML
      // examples are made. An odd mark left over in the text would come out as a lone backquote
      // and turn the words after it into code or break the formatting, so marks have to be
      // balanced where the text is edited.
      out += '`';
      // Skips the whole mark. With a step of one byte the next round would start at its second
      // byte, 0xA7, find no match and copy it, leaving a stray byte after the backquote that is
      // not valid UTF-8.
      i += mark.size();
    } else {
      // Copies the current byte and then moves on by one, through the postfix increment. A
      // character of several bytes takes several rounds, but its bytes arrive in the same order
      // with nothing between them, so it stays whole. Line breaks, quotes and backslashes take
      // this path too, which keeps the layout of the examples, including their indentation, as it
      // is in guideText.
      out += guideText[i++];
    }
  }
  // Reached when i equals the length of the text, so the last byte has been handled. The result
  // ends with the newline that stands before the closing delimiter of guideText. Returning the
  // local string by name lets the compiler build it in place or move it, so the long text is not
  // copied again.
  return out;
}

}  // namespace vf::mcpsvc
