// The UI kit of menubar components: `h` and `$ui`, ready-made blocks that
// build plain {type, props, children} nodes for the panel renderer. Nothing
// here throws for a missing option: every option has a default.
(() => {
  const isObj = (v) => v !== null && typeof v === "object";
  const opts = (v) => (isObj(v) ? v : {});
  const list = (v) => (Array.isArray(v) ? v : []);
  const str = (v) => (v === null || v === undefined ? "" : String(v));
  const orDash = (v) => (v === null || v === undefined ? "--" : String(v));
  const has = (v) => v !== null && v !== undefined && v !== "";
  const num = (v, d) => (v === null || v === undefined ? d : Number(v));

  function flatten(out, c) {
    if (Array.isArray(c)) {
      for (const x of c) flatten(out, x);
    } else if (c !== null && c !== undefined && c !== false) {
      out.push(c);
    }
    return out;
  }

  function h(type, props, ...children) {
    return { type, props: isObj(props) ? props : {}, children: flatten([], children) };
  }
  const text = (props, value) => h("Text", props, value);
  const iconProps = (o, size, color) => {
    const p = { fontSize: size, width: size, height: size, shrink: 0, textColor: color };
    if (has(o.svg)) p.svg = String(o.svg);
    else p.name = str(o.icon);
    return p;
  };

  function card(props, ...children) {
    const p = { background: "surfaceCard", borderWidth: 1, borderColor: "border", radius: 12, padding: 12, gap: 8, fillWidth: true };
    return h("Column", Object.assign(p, opts(props)), children);
  }

  function section(title, ...children) {
    return h("Column", { fillWidth: true, gap: 6 },
      text({ fontSize: 11, fontWeight: 600, letterSpacing: 0.4, textColor: "textMuted" }, str(title)), children);
  }

  function badge(value, tone, props) {
    return h("Badge", Object.assign({ tone: has(tone) ? tone : "accent" }, opts(props)), str(value));
  }

  function dot(color, mode, size) {
    const p = { color: has(color) ? color : "success", pulse: false, size: num(size, 7) };
    if (typeof mode === "string") {
      p.animation = mode;
      p.pulse = mode !== "none" && mode !== "";
    } else if (isObj(mode)) {
      if (mode.animation !== undefined && mode.animation !== null) p.animation = String(mode.animation);
      if (mode.pulse !== undefined && mode.pulse !== null) p.pulse = Boolean(mode.pulse);
      for (const k of ["size", "count", "speed"]) if (mode[k] !== undefined && mode[k] !== null) p[k] = Number(mode[k]);
      if (mode.animate !== undefined && mode.animate !== null) p.animate = Boolean(mode.animate);
    } else {
      p.pulse = Boolean(mode);
    }
    return h("StatusDot", p);
  }

  function dotAnim(options) {
    const o = opts(options);
    const animation = o.animation !== undefined && o.animation !== null ? String(o.animation) : o.pulse === false ? "none" : "pulse";
    const pulse = o.pulse !== undefined && o.pulse !== null ? Boolean(o.pulse) : animation !== "none" && animation !== "";
    return h("StatusDot", {
      color: has(o.color) ? o.color : has(o.tone) ? o.tone : "accent",
      animation, pulse,
      size: num(o.size, 8), count: num(o.count, 0), speed: num(o.speed, 1),
      animate: o.animate !== false,
    });
  }

  const spinFrames = { duration: 850, repeat: -1, ease: "linear", frames: [{ at: 0, rotate: 0 }, { at: 1, rotate: 360 }] };

  function iconButton(options) {
    const o = opts(options);
    const box = num(o.boxSize, 26), size = num(o.size, 14);
    const status = has(o.status) ? String(o.status) : o.spin ? "loading" : "";
    let fg = has(o.color) ? o.color : "textMuted";
    let bg = has(o.background) ? o.background : null;
    const icon = { icon: o.icon, svg: o.svg };
    const tint = (f, b) => {
      if (!has(o.color)) fg = f;
      if (!has(o.background)) bg = b;
    };
    if (status === "loading") {
      tint("accent", "accentSurface");
    } else if (status === "ok") {
      Object.assign(icon, { icon: "check", svg: undefined });
      tint("success", "successSurface");
    } else if (status === "error") {
      Object.assign(icon, { icon: "alert-circle", svg: undefined });
      tint("danger", "dangerSurface");
    }
    const ip = iconProps(icon, size, fg);
    if (status === "loading" || o.spin) ip.keyframes = spinFrames;
    const p = {
      width: box, height: box, shrink: 0, radius: 7, alignItems: "center", justify: "center",
      hover: { background: "surfaceHover" }, pressed: { background: "surfacePressed" },
    };
    if (bg !== null) p.background = bg;
    if (has(o.tooltip)) p.tooltip = String(o.tooltip);
    if (o.onClick !== undefined && o.onClick !== null) p.onClick = o.onClick;
    return h("Column", p, h("Icon", ip));
  }

  const refreshTips = { loading: "Refreshing...", ok: "Updated", error: "Refresh failed" };
  function refreshButton(o) {
    const status = has(o.refreshStatus) ? String(o.refreshStatus) : o.loading ? "loading" : "";
    return iconButton({
      icon: "refresh-cw", onClick: o.onRefresh, status, spin: Boolean(o.loading),
      tooltip: has(o.refreshTip) ? o.refreshTip : refreshTips[status] || "Refresh",
    });
  }
  const nonEmpty = (xs) => list(xs).filter((x) => x !== null && x !== undefined && x !== false && x !== "");

  function topBar(options) {
    const o = opts(options);
    const right = [];
    if (has(o.badge)) right.push(badge(o.badge, o.badgeTone));
    right.push(...nonEmpty(o.actions));
    if (has(o.externalURL)) {
      const url = String(o.externalURL);
      right.push(iconButton({ icon: "external-link", tooltip: has(o.externalTip) ? o.externalTip : url, onClick: () => $vantle.openURL(url) }));
    }
    if (typeof o.onRefresh === "function") right.push(refreshButton(o));
    return h("Row", { fillWidth: true, height: 26, alignItems: "center", gap: 6 },
      has(o.icon) || has(o.svg) ? h("Icon", iconProps(o, 13, has(o.iconColor) ? o.iconColor : "textMuted")) : null,
      text({ fontSize: 13, fontWeight: 600, singleLine: true }, str(o.title)),
      // the subtitle keeps a few characters; the title gives way first
      has(o.subtitle) ? text({ fontSize: 12, textColor: "textMuted", singleLine: true, shrink: 1, minWidth: 44 }, String(o.subtitle)) : null,
      h("Spacer", {}),
      right.length ? h("Row", { alignItems: "center", gap: 4, shrink: 0 }, right) : null);
  }

  function header(options) {
    const o = opts(options);
    const right = [];
    if (has(o.badge)) right.push(badge(o.badge, o.badgeTone));
    right.push(...nonEmpty(o.actions));
    if (typeof o.onRefresh === "function") right.push(refreshButton(o));
    return h("Row", { fillWidth: true, alignItems: "center", gap: 10 },
      has(o.icon)
        ? h("Box", { width: 30, height: 30, radius: 9, background: has(o.iconBg) ? o.iconBg : "accentSurface", alignItems: "center", justify: "center", shrink: 0 },
            h("Icon", { name: String(o.icon), fontSize: 15, textColor: has(o.iconColor) ? o.iconColor : "accent" }))
        : null,
      h("Column", { grow: 1, shrink: 1, minWidth: 0, gap: 1 },
        text({ fontSize: 14, fontWeight: 650, singleLine: true }, str(o.title)),
        has(o.subtitle) ? text({ fontSize: 11, textColor: "textMuted", singleLine: true }, String(o.subtitle)) : null),
      right.length ? h("Row", { alignItems: "center", gap: 6, shrink: 0 }, right) : null);
  }

  function hero(options) {
    const o = opts(options);
    const valueRow = h("Row", { alignItems: "end", gap: 4 },
      text({
        fontSize: num(o.fontSize, 48), fontWeight: num(o.fontWeight, 300), letterSpacing: num(o.letterSpacing, -2),
        fontFeatures: "tnum", contentTransition: { numeric: true, down: Boolean(o.down) },
        textColor: has(o.tone) ? o.tone : "text", singleLine: true,
      }, orDash(o.value)),
      has(o.unit) ? text({ fontSize: num(o.unitSize, 16), fontWeight: 400, textColor: "textMuted", padding: [0, 0, 7, 0], singleLine: true }, String(o.unit)) : null);
    const d = o.dot ? (isObj(o.dot) && o.dot.type ? o.dot : dotAnim(o.dot)) : null;
    const sub = d || has(o.label) || has(o.secondary)
      ? h("Row", { gap: 6, alignItems: "center", wrap: true },
          d,
          has(o.label) ? text({ fontSize: 13, fontWeight: 500, singleLine: true }, String(o.label)) : null,
          has(o.secondary) ? text({ fontSize: 12, textColor: "textMuted", fontFeatures: "tnum", singleLine: true }, String(o.secondary)) : null)
      : null;
    const right = o.right ? o.right
      : has(o.icon) || has(o.svg) ? h("Icon", iconProps(o, num(o.iconSize, 48), has(o.iconColor) ? o.iconColor : "text")) : null;
    const metrics = list(o.metrics);
    const strip = metrics.length
      ? h("Row", { fillWidth: true, gap: 14, wrap: true }, metrics.map((m0) => {
          const m = opts(m0);
          const p = { gap: 4, alignItems: "center" };
          if (has(m.tooltip)) p.tooltip = String(m.tooltip);
          return h("Row", p,
            has(m.icon) || has(m.svg) ? h("Icon", iconProps(m, 12, has(m.iconColor) ? m.iconColor : "textMuted")) : null,
            text({ fontSize: 12, fontWeight: 500, fontFeatures: "tnum", textColor: has(m.tone) ? m.tone : "text", singleLine: true }, orDash(m.value)));
        }))
      : null;
    return h("Column", { fillWidth: true, gap: 10 },
      h("Row", { fillWidth: true, alignItems: "center", gap: 12 },
        h("Column", { grow: 1, shrink: 1, minWidth: 0, gap: 2 }, valueRow, sub), right),
      strip);
  }

  function rangeBar(options) {
    const o = opts(options);
    const min = num(o.min, 0), max = num(o.max, 100);
    const low = num(o.low, min), high = num(o.high, low);
    const span = max - min > 0 ? max - min : 1;
    // Scaled before dividing, so that whole percentages stay whole.
    const left = Math.min(Math.max(((low - min) * 100) / span, 0), 96);
    const width = Math.min(Math.max(((high - low) * 100) / span, 4), 100 - left);
    const height = num(o.height, 4), radius = height / 2;
    const fill = { absolute: true, top: 0, bottom: 0, radius, leftPercent: left, widthPercent: width };
    if (has(o.toColor)) fill.gradient = { from: has(o.color) ? o.color : "accent", to: o.toColor, angle: 90 };
    else fill.background = has(o.color) ? o.color : "accent";
    return h("Box", { grow: 1, height, radius, clip: true, background: has(o.trackColor) ? o.trackColor : "surfaceHover" }, h("Box", fill));
  }

  function rangeRow(options) {
    const o = opts(options);
    const valWidth = num(o.valWidth, 34);
    const rowProps = { fillWidth: true, height: 26, alignItems: "center", gap: 8 };
    if (has(o.key)) rowProps.key = o.key;
    const lowText = has(o.lowLabel) ? o.lowLabel : has(o.low) ? o.low : "";
    const highText = has(o.highLabel) ? o.highLabel : has(o.high) ? o.high : "";
    return h("Row", rowProps,
      text({ width: num(o.labelWidth, 52), fontSize: 13, fontWeight: o.active ? 600 : 500, singleLine: true }, str(o.label)),
      has(o.icon) || has(o.svg)
        ? h("Row", { width: 20, justify: "center", shrink: 0 }, h("Icon", iconProps(o, 15, has(o.iconColor) ? o.iconColor : "textMuted")))
        : null,
      has(o.tag)
        ? text({ width: num(o.tagWidth, 32), fontSize: 11, fontWeight: 500, textColor: has(o.tagColor) ? o.tagColor : "accent", fontFeatures: "tnum", singleLine: true }, String(o.tag))
        : null,
      text({ width: valWidth, fontSize: 12.5, textColor: "textMuted", textAlign: "end", fontFeatures: "tnum", singleLine: true }, String(lowText)),
      rangeBar({ min: o.min, max: o.max, low: o.low, high: o.high, color: has(o.color) ? o.color : "accent", toColor: o.toColor, height: num(o.barHeight, 4), trackColor: o.trackColor }),
      text({ width: valWidth, fontSize: 12.5, fontWeight: 600, textAlign: "end", fontFeatures: "tnum", singleLine: true }, String(highText)));
  }

  function staleError(message) {
    if (!has(message)) return null;
    return h("Row", { fillWidth: true, gap: 6, alignItems: "center", padding: [6, 8], radius: 8, background: "dangerSurface" },
      h("Icon", { name: "alert-circle", fontSize: 12, width: 12, height: 12, shrink: 0, textColor: "danger" }),
      text({ fontSize: 12, textColor: "danger", wrap: true, shrink: 1 }, String(message)));
  }

  function metric(options) {
    const o = opts(options);
    const size = num(o.fontSize, 26);
    const weight = num(o.fontWeight, size >= 36 ? 300 : 650);
    const vp = {
      fontSize: size, fontWeight: weight, fontFeatures: "tnum", textColor: has(o.tone) ? o.tone : "text",
      contentTransition: { numeric: true, down: Boolean(o.down) }, singleLine: true,
    };
    if (o.mono) vp.font = "mono";
    if (o.letterSpacing !== undefined && o.letterSpacing !== null) vp.letterSpacing = Number(o.letterSpacing);
    else if (size >= 36) vp.letterSpacing = -1.5;
    return h("Column", { gap: 2 },
      has(o.label) ? text({ fontSize: 11, fontWeight: 500, textColor: "textMuted", singleLine: true }, String(o.label)) : null,
      h("Row", { alignItems: "center", gap: 6 },
        text(vp, orDash(o.value)),
        has(o.unit) ? text({ fontSize: 12, fontWeight: 500, textColor: "textMuted" }, String(o.unit)) : null,
        has(o.delta) ? badge(o.delta, has(o.deltaTone) ? o.deltaTone : "accent") : null),
      has(o.sub) ? text({ fontSize: 11, textColor: "textMuted", singleLine: true }, String(o.sub)) : null);
  }

  function statGrid(items, columns, options) {
    const xs = list(items);
    const cols = Number(columns) > 0 ? Math.floor(Number(columns)) : 2;
    const bordered = Boolean(opts(options).bordered);
    const cell = (it) => {
      if (!isObj(it)) return h("Box", { grow: 1, shrink: 1, basis: 0, minWidth: 0 });
      const p = {
        grow: 1, shrink: 1, basis: 0, minWidth: 0,
        background: bordered ? "surfaceCard" : "surfaceSubtle", radius: bordered ? 11 : 10, padding: [9, 10], gap: 3,
      };
      if (bordered) Object.assign(p, { borderWidth: 1, borderColor: "border" });
      const vp = { fontSize: 16, fontWeight: 650, fontFeatures: "tnum", textColor: has(it.tone) ? it.tone : "text", singleLine: true };
      if (it.mono) vp.font = "mono";
      return h("Column", p,
        h("Row", { fillWidth: true, alignItems: "center", gap: 5 },
          has(it.dot) ? dot(it.dot, it.pulse, 6) : null,
          has(it.icon) ? h("Icon", { name: String(it.icon), fontSize: 12, textColor: has(it.tone) ? it.tone : "textMuted" }) : null,
          text({ fontSize: 11, fontWeight: 500, textColor: "textMuted", singleLine: true, grow: 1, shrink: 1 }, str(it.label))),
        h("Row", { alignItems: "center", gap: 4 },
          text(vp, orDash(it.value)),
          has(it.unit) ? text({ fontSize: 11, textColor: "textMuted" }, String(it.unit)) : null),
        has(it.sub) ? text({ fontSize: 10, textColor: "textMuted", singleLine: true }, String(it.sub)) : null);
    };
    const rows = [];
    for (let i = 0; i < xs.length; i += cols) {
      const cells = [];
      for (let j = 0; j < cols; j++) cells.push(cell(xs[i + j]));
      rows.push(h("Row", { fillWidth: true, gap: 8, alignItems: "stretch" }, cells));
    }
    return h("Column", { fillWidth: true, gap: 8 }, rows);
  }

  function kv(label, value, options) {
    const o = opts(options);
    const vp = { fontSize: 12, fontWeight: 600, fontFeatures: "tnum", textColor: has(o.valueColor) ? o.valueColor : "text", singleLine: true };
    if (o.mono) vp.font = "mono";
    return h("Row", { fillWidth: true, alignItems: "center", gap: 8 },
      text({ fontSize: 12, textColor: "textMuted", grow: 1, shrink: 1, singleLine: true }, str(label)),
      has(o.badge) ? badge(o.badge, has(o.badgeTone) ? o.badgeTone : "accent") : null,
      text(vp, orDash(value)));
  }

  function empty(options) {
    const o = opts(options);
    return h("Column", { grow: 1, fillWidth: true, alignItems: "center", justify: "center", gap: 8, padding: [20, 12] },
      has(o.icon)
        ? h("Box", { width: 36, height: 36, radius: 10, background: "surfaceSubtle", alignItems: "center", justify: "center" },
            h("Icon", { name: String(o.icon), fontSize: 18, textColor: "textMuted" }))
        : null,
      text({ fontSize: 13, fontWeight: 600, textAlign: "center" }, has(o.title) ? String(o.title) : "Nothing yet"),
      has(o.subtitle) ? text({ fontSize: 11, textColor: "textMuted", textAlign: "center", wrap: true }, String(o.subtitle)) : null,
      has(o.actionLabel) && typeof o.onAction === "function"
        ? h("Button", { variant: "primary", onClick: o.onAction }, String(o.actionLabel))
        : null);
  }

  function skeleton(arg) {
    const block = (w, ht, radius) => h("Box", { width: w, height: ht, radius: radius === undefined ? 4 : radius, background: "surfaceHover" });
    if (arg === "hero" || arg === "weather") {
      const times = (n, f) => Array.from({ length: n }, f);
      return h("Column", { fillWidth: true, gap: 14 },
        h("Row", { fillWidth: true, alignItems: "center", gap: 12 },
          h("Column", { grow: 1, gap: 10 }, block(96, 50, 6), block(140, 14)),
          block(50, 50, 25)),
        h("Row", { gap: 14 }, times(4, () => block(44, 14))),
        h("Row", { fillWidth: true, justify: "spaceBetween", padding: [0, 6] }, times(7, () => block(24, 50, 6))),
        h("Column", { fillWidth: true, gap: 10 }, times(5, () => block(268, 16))));
    }
    const n = Number(arg) > 0 ? Math.floor(Number(arg)) : 3;
    const lines = [];
    for (let i = 0; i < n; i++) {
      lines.push(h("Box", { height: i === 0 ? 18 : 12, widthPercent: i === 0 ? 58 : 100 - 14 * i, radius: 6, background: "surfaceHover" }));
    }
    return h("Column", { fillWidth: true, gap: 8 }, lines);
  }

  function footer(left, ...actions) {
    const acts = nonEmpty(actions.flat(Infinity));
    return h("Row", { fillWidth: true, alignItems: "center", gap: 8 },
      text({ fontSize: 11, fontFeatures: "tnum", textColor: "textMuted", grow: 1, shrink: 1, singleLine: true }, str(left)),
      acts.length ? h("Row", { alignItems: "center", gap: 6, shrink: 0 }, acts) : null);
  }

  const pick = (...vs) => {
    for (const v of vs) if (has(v)) return v;
    return undefined;
  };
  const animated = (f) => has(f.animation) && f.animation !== "none";

  function commandDot(field, options) {
    const f = opts(field), o = opts(options);
    const pending = Boolean(o.pending);
    const color = pending && !has(o.color) ? "accent" : pick(o.color, f.color, o.fallbackColor, "accent");
    const animation = pending ? "dots" : String(pick(o.animation, f.animation, "none"));
    const size = Number(pick(o.size, f.dotSize, 8));
    const count = Number(pick(o.count, f.dotCount, 4));
    const speed = Number(pick(o.speed, f.speed, 1));
    const animate = o.animate !== false;
    if (!pending && f.variant === "badge") {
      return badge(pick(o.label, f.statusLabel, f.formattedValue, f.label, ""), color,
        { dot: true, dotAnimation: animation, dotCount: count, dotSpeed: speed });
    }
    return dotAnim({ color, animation, size, count, speed, animate });
  }

  function commandValue(field, options) {
    if (!isObj(field)) return null;
    const f = field, o = opts(options);
    const label = String(pick(o.label, f.label, f.field, ""));
    const tone = pick(f.color, o.fallbackColor, "text");
    const value = String(pick(f.formattedValue, f.value, "--"));
    const anim = animated(f);
    const chip = has(f.statusLabel) ? badge(f.statusLabel, tone) : null;
    const labelText = !o.hideLabel && label !== "" ? text({ fontSize: 11, textColor: "textMuted", singleLine: true }, label) : null;
    if (f.variant === "badge") {
      return h("Row", { alignItems: "center", gap: 6 },
        labelText,
        badge(value, tone, { dot: anim, dotAnimation: f.animation, dotCount: num(f.dotCount, 4), dotSpeed: num(f.speed, 1) }),
        chip);
    }
    if (f.variant === "matrix" || f.variant === "bar") {
      const pct = f.hasFill ? Math.min(Math.max(Number(f.fillFrac) * 100, 0), 100) : 65;
      const matrix = f.variant === "matrix";
      return h("Column", { fillWidth: true, gap: 4 },
        h("Row", { fillWidth: true, alignItems: "center", gap: 6 },
          labelText, h("Spacer", {}), chip,
          text({ fontSize: num(o.fontSize, 15), fontWeight: 700, fontFeatures: "tnum", textColor: tone, singleLine: true }, value)),
        h("Progress", {
          value: pct, max: 100, style: matrix ? "matrix" : "gradient", color: pick(f.color, o.fallbackColor, "accent"),
          animate: anim, height: matrix ? 10 : 5,
        }));
    }
    return h("Row", { alignItems: "center", gap: 6 },
      anim ? commandDot(f, { size: pick(o.dotSize, f.dotSize, 7) }) : null,
      labelText,
      text({ fontSize: num(o.fontSize, 14), fontWeight: 600, fontFeatures: "tnum", textColor: tone, singleLine: true }, value),
      chip);
  }

  function commandFieldStrip(command, options) {
    if (!isObj(command) || !isObj(command.fields)) return null;
    const o = opts(options);
    const fields = command.fields;
    const keys = Array.isArray(command.order) ? command.order : Object.keys(fields);
    const max = Number(o.maxItems) > 0 ? Number(o.maxItems) : 6;
    const cells = [];
    for (const key of keys) {
      if (cells.length >= max) break;
      if (o.excludePrimary !== false && key === command.primaryField) continue;
      const f = fields[key];
      if (!isObj(f) || f.hidden) continue;
      const label = has(f.label) ? String(f.label) : String(key);
      cells.push(h("Row", { key, alignItems: "center", gap: 5 },
        animated(f) ? commandDot(f, { size: 6 }) : null,
        text({ fontSize: 11, textColor: "textMuted", singleLine: true }, typeof o.translateLabel === "function" ? str(o.translateLabel(label)) : label),
        text({ fontSize: 12, fontWeight: 600, fontFeatures: "tnum", textColor: has(f.color) ? f.color : "text", singleLine: true }, String(pick(f.formattedValue, f.value, "--")))));
    }
    return cells.length ? h("Row", { fillWidth: true, gap: 12, wrap: true }, cells) : null;
  }

  const divider = (props) => h("Divider", props);
  const spacer = (props) => h("Spacer", props);

  globalThis.h = h;
  globalThis.$ui = {
    h, card, section, header, topBar, hero, rangeBar, rangeRow, staleError, iconButton, metric, statGrid, kv,
    badge, dot, dotAnim, commandDot, commandValue, commandFieldStrip, empty, skeleton, footer, divider, spacer,
  };
})();

// Runs every block once, so that their code is compiled now and, in the
// process's later runtimes, comes from the engine's code cache instead of
// being compiled again on a component's first render.
export function warm() {
  const u = globalThis.$ui, f = () => 0;
  const field = { label: "L", value: 1, formattedValue: "1", color: "accent", animation: "pulse", statusLabel: "ok", dotSize: 6 };
  u.card({}, u.section("s", u.divider(), u.spacer()));
  u.header({ icon: "x", title: "t", subtitle: "s", badge: "b", actions: [u.badge("a")], onRefresh: f });
  u.topBar({ icon: "x", title: "t", subtitle: "s", badge: "b", externalURL: "https://x.example", onRefresh: f, loading: true });
  u.topBar({ svg: "<svg/>", title: "t", refreshStatus: "ok", onRefresh: f });
  u.hero({ value: 1, unit: "u", label: "l", secondary: "s", dot: { tone: "success" }, icon: "x",
           metrics: [{ icon: "x", value: 1, tooltip: "t" }] });
  u.rangeRow({ label: "l", icon: "x", tag: "t", low: 1, high: 2, toColor: "cyan" });
  u.staleError("e");
  u.metric({ label: "l", value: 1, unit: "u", delta: "d", sub: "s", mono: true, fontSize: 40 });
  u.statGrid([{ label: "l", value: 1, unit: "u", sub: "s", dot: "success", icon: "x", mono: true }, null], 2, { bordered: true });
  u.kv("l", 1, { badge: "b", mono: true });
  u.dot("success", { animation: "pulse", size: 6 });
  u.dot("success", "pulse");
  u.empty({ icon: "x", title: "t", subtitle: "s", actionLabel: "a", onAction: f });
  u.skeleton("hero");
  u.skeleton(2);
  u.footer("f", u.badge("a"));
  u.commandValue(field);
  u.commandValue({ ...field, variant: "bar", hasFill: true, fillFrac: 0.5 });
  u.commandValue({ ...field, variant: "badge" });
  u.commandDot({ ...field, variant: "badge" });
  u.commandDot(field, { pending: true });
  u.commandFieldStrip({ fields: { a: field, b: field }, primaryField: "a", order: ["a", "b"] }, { translateLabel: (x) => x });
  return null;
}
