// The code editor: the text field's state and Qt's text engine, with the
// text kept as lines so that only the rows in view are shaped and painted.
// Positions are UTF-16 offsets into the whole text, as in TextField.
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "internal/ui/qt_painter.h"
#include "internal/ui/ui_internal.h"

namespace vf::ui {

namespace {

constexpr float GutterPad = 10;  // either side of the line numbers
constexpr float TextInset = 8;   // between the gutter and the text
// indentLines counts on this being two characters long: it moves the caret by 2 and takes away at
// most 2 spaces, so the three must change together.
const QString Indent = QStringLiteral("  ");

std::string_view codeFamilies(const FrameState& st, const Node& n) {
  if (n.family >= 0) return st.strings[size_t(n.family)];
  return "Noto Sans Mono CJK SC, DejaVu Sans Mono, monospace";
}

QFont codeFont(const FrameState& st, const Node& n) {
  return MakeFont(codeFamilies(st, n), n.fontSize, 400, false, 0);
}

// Columns a UTF-16 unit takes in a monospace CJK font: wide scripts two,
// a surrogate pair two in all.
int columnsOf(QChar c) {
  // "a中" counts 1 + 2 = 3 columns. A tab counts as a full 2 although shapeLine may give it less,
  // as after one narrow character, so the count errs on the wide side.
  const char16_t u = c.unicode();
  if (c.isLowSurrogate()) return 0;
  if (c.isHighSurrogate() || u == u'\t') return 2;
  if (u < 0x1100) return 1;
  if (u <= 0x115F || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
      (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6))
    return 2;
  return 1;
}

// Rebuilds the line table from the whole text; it must run after each change of the text and
// before any line lookup. The table starts with 0 and gains the offset after each "\n", so it is
// never empty: "ab\n" gives {0, 3}, two lines of which the last is empty. The widest line's column
// count goes to cs.columns for the scroll extent.
void indexLines(const QString& text, CodeState& cs) {
  cs.starts.assign(1, 0);
  int cols = 0, widest = 0;
  const QChar* d = text.constData();
  for (int i = 0, n = int(text.size()); i < n; i++) {
    if (d[i] == u'\n') {
      cs.starts.push_back(i + 1);
      widest = std::max(widest, cols);
      cols = 0;
    } else {
      cols += columnsOf(d[i]);
    }
  }
  // The last line has no "\n" to close it, so its columns are compared here.
  cs.columns = float(std::max(widest, cols));
}

int lineCount(const CodeState& cs) { return int(cs.starts.size()); }

int lineOf(const CodeState& cs, int pos) {
  return int(std::upper_bound(cs.starts.begin(), cs.starts.end(), pos) - cs.starts.begin()) - 1;
}

int lineStart(const CodeState& cs, int line) { return cs.starts[size_t(line)]; }

// Where a line's text ends: before its "\n" or "\r\n".
int lineEnd(const QString& text, const CodeState& cs, int line) {
  int end = line + 1 < lineCount(cs) ? cs.starts[size_t(line) + 1] - 1 : int(text.size());
  if (end > lineStart(cs, line) && text[end - 1] == u'\r') end--;
  return end;
}

QString lineText(const QString& text, const CodeState& cs, int line) {
  const int a = lineStart(cs, line);
  return text.mid(a, lineEnd(text, cs, line) - a);
}

// One unwrapped line; tabs two columns wide.
void shapeLine(QTextLayout& l, const QFont& f, float charW) {
  l.setFont(f);
  QTextOption o;
  // With no wrapping and a huge width the whole text lands in one QTextLine, which is why callers
  // can use lineAt(0) for every position in it.
  o.setWrapMode(QTextOption::NoWrap);
  o.setTabStopDistance(2 * charW);
  o.setUseDesignMetrics(true);
  l.setTextOption(o);
  l.setCacheEnabled(true);
  l.beginLayout();
  QTextLine ln = l.createLine();
  if (ln.isValid()) {
    ln.setLineWidth(1e6);
    ln.setPosition(QPointF(0, 0));
  }
  l.endLayout();
}

// Where the text area is, from the element's rectangle.
struct Geometry {
  Rect box;      // the content box: rows start at its top
  float textX;   // left edge of column 0 when not scrolled
  float textW;   // visible width of the text
};

// Relies on cs.gutterW being up to date. With a 32 px gutter and the 8 px inset, column 0 sits 40
// px from the box's left edge. Sizes stop at zero when padding or gutter exceed the rectangle.
Geometry geometryOf(const Node& n, Rect rect, const CodeState& cs) {
  Geometry g;
  g.box = {rect.x + n.padding.left + n.borderW.left, rect.y + n.padding.top + n.borderW.top,
           std::max(0.f, rect.w - n.padding.Horizontal() - n.borderW.Horizontal()),
           std::max(0.f, rect.h - n.padding.Vertical() - n.borderW.Vertical())};
  g.textX = g.box.x + cs.gutterW + TextInset;
  g.textW = std::max(0.f, g.box.Right() - g.textX);
  return g;
}

// The extent the wheel and the scroll bars move over.
Size contentOf(const Node& n, Rect rect, const CodeState& cs) {
  // Measured from the element's own left edge, gutter included, because the scroll limits compare
  // it with the full rectangle. The two extra columns leave room for the caret after the widest
  // line.
  const Geometry g = geometryOf(n, rect, cs);
  return {g.textX - rect.x + (cs.columns + 2) * cs.charW, float(lineCount(cs)) * cs.rowH + n.padding.Vertical()};
}

// The editing operations of one frame, working by reference on state that outlives it. CodeEditor
// must have set cs.rowH and cs.charW and indexed the text before building one. Changes to the text
// pass through applyEdits, which keeps the line table in step and sets modified so that the
// caller's string is updated afterwards.
struct Ed {
  FrameState& st;
  Node& n;
  FieldState& fs;
  CodeState& cs;
  StoreEntry& e;
  QFont font;
  int pageRows;
  bool modified = false;

  bool hasSel() const { return fs.cursor != fs.anchor; }
  int selStart() const { return std::min(fs.cursor, fs.anchor); }
  int selEnd() const { return std::max(fs.cursor, fs.anchor); }
  int size() const { return int(fs.text.size()); }

  // Moving the caret also ends the current burst of typing, so what is typed next becomes its own
  // undo step. cs.wantX is left alone; key decides whether it survives.
  void setCursor(int pos, bool extend) {
    fs.cursor = std::clamp(pos, 0, size());
    if (!extend) fs.anchor = fs.cursor;
    cs.joinTyping = false;
    cs.reveal = true;
  }

  void applyEdits(const std::vector<CodeEdit>& edits, bool inverse) {
    if (!inverse) {
      // Each position refers to the text as the edits before it left it, so order matters:
      // forwards to apply, and from the last edit to the first to take them back.
      for (const CodeEdit& c : edits) fs.text.replace(c.pos, c.removed.size(), c.inserted);
    } else {
      for (auto it = edits.rbegin(); it != edits.rend(); ++it) fs.text.replace(it->pos, it->inserted.size(), it->removed);
    }
    // Line lookups made later in the same frame, by further keys for instance, need the new
    // starts.
    indexLines(fs.text, cs);
    modified = true;
    cs.reveal = true;
  }

  // Applies a new step and records it for undo.
  void commit(CodeStep step) {
    applyEdits(step.edits, false);
    fs.cursor = step.cursorAfter;
    fs.anchor = step.anchorAfter;
    // A new edit makes the undone steps unusable, since their positions belong to a text that no
    // longer comes about.
    cs.redo.clear();
    if (step.typing && cs.joinTyping && !cs.undo.empty() && cs.undo.back().typing) {
      CodeStep& last = cs.undo.back();
      CodeEdit& le = last.edits.back();
      const CodeEdit& ne = step.edits.front();
      // Joins when the new text starts right where the last insertion ended: "b" put in at 1 and
      // then "c" at 2 become "bc" at 1. cursorBefore stays that of the first keystroke, so one
      // undo goes back to before the burst.
      if (step.edits.size() == 1 && ne.removed.isEmpty() && le.pos + le.inserted.size() == ne.pos) {
        le.inserted += ne.inserted;
        last.cursorAfter = step.cursorAfter;
        last.anchorAfter = step.anchorAfter;
        return;
      }
    }
    cs.undo.push_back(std::move(step));
    // Keeps at most 500 steps by dropping the oldest.
    if (cs.undo.size() > 500) cs.undo.erase(cs.undo.begin());
    cs.joinTyping = cs.undo.back().typing;
  }

  // Swaps [a, b) for s as one undo step with the caret after s; expects a <= b. A call that would
  // change nothing returns early, so it leaves the redo list intact. Typing over a selection is
  // not marked as typing, because a step that removes text must not be joined to a neighbour.
  void replace(int a, int b, const QString& s, bool typing) {
    if (a == b && s.isEmpty()) return;
    CodeStep step{.edits = {{a, fs.text.mid(a, b - a), s}},
                  .cursorBefore = fs.cursor, .anchorBefore = fs.anchor,
                  .cursorAfter = a + int(s.size()), .anchorAfter = a + int(s.size()),
                  .typing = typing && a == b};
    commit(std::move(step));
  }

  void insert(const QString& s, bool typing) { replace(selStart(), selEnd(), s, typing); }

  // Undoes the last step (back) or redoes the last undone one, moving it
  // to the other list.
  void history(bool back) {
    // Steps move between the lists directly instead of through commit, which would clear the redo
    // list.
    std::vector<CodeStep>& from = back ? cs.undo : cs.redo;
    if (from.empty()) return;
    CodeStep step = std::move(from.back());
    from.pop_back();
    applyEdits(step.edits, back);
    fs.cursor = back ? step.cursorBefore : step.cursorAfter;
    fs.anchor = back ? step.anchorBefore : step.anchorAfter;
    (back ? cs.redo : cs.undo).push_back(std::move(step));
    // Without this, typing right after an undo or redo could be merged into an older step.
    cs.joinTyping = false;
  }

  // The lines a selection covers; one that ends at the start of a line
  // leaves that line out.
  std::pair<int, int> selectedLines() const {
    const int a = lineOf(cs, selStart());
    int b = lineOf(cs, selEnd());
    if (b > a && selEnd() == lineStart(cs, b)) b--;
    return {a, b};
  }

  // Adds two spaces before each selected line, or takes up to two away.
  void indentLines(bool out) {
    const auto [first, last] = selectedLines();
    CodeStep step{.cursorBefore = fs.cursor, .anchorBefore = fs.anchor};
    // bottom up, so that each change's position holds when it is applied
    for (int l = last; l >= first; l--) {
      // The line table is not rebuilt until commit, so these starts are offsets into the unchanged
      // text; going bottom up keeps them valid while the edits are applied.
      const int a = lineStart(cs, l);
      if (!out) {
        step.edits.push_back({a, {}, Indent});
        continue;
      }
      int k = 0;
      while (k < 2 && a + k < size() && fs.text[a + k] == u' ') k++;
      if (k) step.edits.push_back({a, fs.text.mid(a, k), {}});
    }
    // Taking spaces away from lines that have none leaves no edits, and so no empty undo step.
    if (step.edits.empty()) return;
    // the selection's start stays before an indent added at its line start
    auto moved = [&](int p, bool isStart) {
      // Maps an offset in the old text to the new one by adding up the edits before it. Indenting
      // "a\nb" with 0 to 3 selected puts edits at 2 and 0: the start stays at 0 and the end
      // becomes 3 + 2 + 2 = 7.
      int q = p;
      for (const CodeEdit& c : step.edits) {
        if (!out && (isStart ? c.pos < p : c.pos <= p)) q += 2;
        // A caret inside the removed spaces stops at the line start: one column in, with two
        // spaces taken, it moves back by 1 rather than 2.
        if (out && c.pos < p) q -= std::min(int(c.removed.size()), p - c.pos);
      }
      return q;
    };
    const bool cursorFirst = fs.cursor <= fs.anchor;
    // Without a selection neither end counts as a start, so caret and anchor move alike and stay
    // together.
    const bool whole = hasSel();
    step.cursorAfter = moved(fs.cursor, whole && cursorFirst);
    step.anchorAfter = moved(fs.anchor, whole && !cursorFirst);
    commit(std::move(step));
  }

  // Distance from column 0 to pos, without scrolling or pre-edit text. posAtX is its inverse and
  // picks the boundary between characters nearest to x.
  float xInLine(int line, int pos) {
    QTextLayout l(lineText(fs.text, cs, line));
    shapeLine(l, font, cs.charW);
    return float(l.lineAt(0).cursorToX(pos - lineStart(cs, line)));
  }

  int posAtX(int line, float x) {
    QTextLayout l(lineText(fs.text, cs, line));
    shapeLine(l, font, cs.charW);
    return lineStart(cs, line) + l.lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
  }

  // A grapheme or word step within the line, crossing line ends as one step.
  int step(int pos, bool forward, bool word) {
    // Qt's cursor steps work inside one line's text, so line ends are handled first. In "ab\r\nc"
    // a step forward from 2 lands on 4, past both break characters, and a step back from 4 returns
    // to 2.
    const int line = lineOf(cs, pos);
    const int a = lineStart(cs, line), b = lineEnd(fs.text, cs, line);
    if (forward && pos >= b) return line + 1 < lineCount(cs) ? lineStart(cs, line + 1) : size();
    if (!forward && pos <= a) return line > 0 ? lineEnd(fs.text, cs, line - 1) : 0;
    QTextLayout l(lineText(fs.text, cs, line));
    l.setFont(font);
    const auto mode = word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    return a + (forward ? l.nextCursorPosition(pos - a, mode) : l.previousCursorPosition(pos - a, mode));
  }

  void vertical(int lines, bool extend) {
    const int line = lineOf(cs, fs.cursor);
    // Negative means no column is being kept. The first vertical move measures it and later ones
    // reuse it, so passing through a short line does not lose the original column.
    if (cs.wantX < 0) cs.wantX = xInLine(line, fs.cursor);
    const float want = cs.wantX;
    const int target = line + lines;
    // Moving past the first or last line goes to the very start or end of the text.
    if (target < 0) setCursor(0, extend);
    else if (target >= lineCount(cs)) setCursor(size(), extend);
    else setCursor(posAtX(target, want), extend);
    cs.wantX = want;
  }

  // Home goes to the first non-blank of the line, then to its start.
  int homeOf(int pos) {
    // In "  ab" the caret goes from 4 to 2 and from 2 to 0; from 0 it goes forward to 2. On a line
    // of blanks alone, the first non-blank is the line's end.
    const int line = lineOf(cs, pos);
    const int a = lineStart(cs, line), b = lineEnd(fs.text, cs, line);
    int k = a;
    while (k < b && (fs.text[k] == u' ' || fs.text[k] == u'\t')) k++;
    return pos == k ? a : k;
  }

  // On a letter, digit, "_" or "$" the selection grows both ways within the line. At the line's
  // end it stays empty.
  void selectWordAt(int pos) {
    const int line = lineOf(cs, pos);
    const int a0 = lineStart(cs, line), b0 = lineEnd(fs.text, cs, line);
    auto isWord = [&](int i) { return fs.text[i].isLetterOrNumber() || fs.text[i] == u'_' || fs.text[i] == u'$'; };
    int a = pos, b = pos;
    if (pos < b0 && isWord(pos)) {
      while (a > a0 && isWord(a - 1)) a--;
      while (b < b0 && isWord(b)) b++;
    } else if (pos < b0) {
      // Any other character is taken alone, as a whole grapheme, so that a surrogate pair is not
      // split.
      b = step(pos, true, false);
    }
    fs.anchor = a;
    fs.cursor = b;
    cs.joinTyping = false;
    cs.reveal = true;
  }

  // Takes the line break along, so deleting the selection removes the line itself; the last line
  // has no break and ends with the text.
  void selectLineAt(int pos) {
    const int line = lineOf(cs, pos);
    fs.anchor = lineStart(cs, line);
    fs.cursor = line + 1 < lineCount(cs) ? lineStart(cs, line + 1) : size();
    cs.joinTyping = false;
    cs.reveal = true;
  }

  int hit(Point p) {
    const Geometry g = geometryOf(n, e.rect, cs);
    const int line = std::clamp(int(std::floor((p.y - g.box.y + e.scroll.y) / cs.rowH)), 0, lineCount(cs) - 1);
    return posAtX(line, p.x - g.textX + e.scroll.x);
  }

  void key(const InputEvent& ev) {
    const bool shift = ev.mods & ModShift;
    const bool ctrl = ev.mods & (ModCtrl | ModMeta);
    // The kept column is dropped for every key, and the vertical moves below put it back.
    const float keepX = cs.wantX;
    cs.wantX = -1;
    switch (ev.key) {
      case Key::Left:
        if (hasSel() && !shift) setCursor(selStart(), false);
        else setCursor(step(fs.cursor, false, ctrl), shift);
        return;
      case Key::Right:
        if (hasSel() && !shift) setCursor(selEnd(), false);
        else setCursor(step(fs.cursor, true, ctrl), shift);
        return;
      case Key::Up:
      case Key::Down:
      case Key::PageUp:
      case Key::PageDown: {
        cs.wantX = keepX;
        // A page moves one row less than the editor shows, 4 rows for 5, so that one row stays in
        // view as context.
        const int rows = ev.key == Key::Up || ev.key == Key::Down ? 1 : std::max(1, pageRows - 1);
        const bool back = ev.key == Key::Up || ev.key == Key::PageUp;
        vertical(back ? -rows : rows, shift);
        // Scrolling by the same distance keeps the caret at about the same height in the view;
        // CodeEditor clamps the result afterwards.
        if (ev.key == Key::PageUp || ev.key == Key::PageDown)
          e.scroll.y += (back ? -1.f : 1.f) * float(rows) * cs.rowH;
        return;
      }
      case Key::Home: setCursor(ctrl ? 0 : homeOf(fs.cursor), shift); return;
      case Key::End: setCursor(ctrl ? size() : lineEnd(fs.text, cs, lineOf(cs, fs.cursor)), shift); return;
      case Key::Backspace:
        if (hasSel()) replace(selStart(), selEnd(), {}, false);
        else if (fs.cursor > 0) replace(step(fs.cursor, false, ctrl), fs.cursor, {}, false);
        return;
      case Key::Delete:
        if (hasSel()) replace(selStart(), selEnd(), {}, false);
        else if (fs.cursor < size()) replace(fs.cursor, step(fs.cursor, true, ctrl), {}, false);
        return;
      case Key::Return:
      // Counts as typing, so a line break joins the burst around it and is undone with it.
      case Key::Enter: insert(QStringLiteral("\n"), true); return;
      case Key::Tab:
      case Key::Backtab:
        // Tab indents whole lines just for a selection that spans several; within one line it
        // replaces the selection with the indent.
        if (shift || ev.key == Key::Backtab) indentLines(true);
        else if (hasSel() && lineOf(cs, selStart()) != lineOf(cs, selEnd())) indentLines(false);
        else insert(Indent, true);
        return;
      default: break;
    }
    // Every combination with Ctrl or Meta returns from this block, so an unknown shortcut does not
    // insert its letter.
    if (ctrl) {
      QClipboard* cb = QGuiApplication::clipboard();
      switch (uint32_t(ev.key)) {
        case 'A':
          fs.anchor = 0;
          fs.cursor = size();
          // cs.reveal is not set here, so selecting everything does not scroll the view to the
          // end.
          cs.joinTyping = false;
          return;
        case 'C':
        case 'X':
          if (hasSel()) {
            if (cb) cb->setText(fs.text.mid(selStart(), selEnd() - selStart()));
            if (ev.key == Key('X')) replace(selStart(), selEnd(), {}, false);
          }
          return;
        case 'V':
          if (cb) {
            const QString t = cb->text();
            // Pasted text is not typing, so each paste is undone by itself.
            if (!t.isEmpty()) insert(t, false);
          }
          return;
        case 'Z': history(!shift); return;
        case 'Y': history(false); return;
        default: return;
      }
    }
    if (!ev.text.empty()) insert(QString::fromStdString(ev.text), true);
  }

  void ime(const InputEvent& ev) {
    // Committed text goes through insert and can be undone; the pre-edit stays in fs apart from
    // the text, and painting mixes it in.
    ImeEdit(fs, ev, [&](const QString& t) { insert(t, false); });
    cs.reveal = true;
  }

  // Scrolls so that the caret's row and column are in view.
  void reveal() {
    cs.reveal = false;
    if (e.rect.Empty()) return;
    const Geometry g = geometryOf(n, e.rect, cs);
    const int line = lineOf(cs, fs.cursor);
    const float y = float(line) * cs.rowH;
    // Scrolls by the least amount that shows the whole row: up to its top edge, or down until its
    // bottom edge meets the box's.
    if (y < e.scroll.y) e.scroll.y = y;
    if (y + cs.rowH > e.scroll.y + g.box.h) e.scroll.y = y + cs.rowH - g.box.h;
    QString s = lineText(fs.text, cs, line);
    const int col = fs.cursor - lineStart(cs, line);
    // The pre-edit text pushes the caret to the right, so the column is measured on the line as it
    // is painted.
    s.insert(col, fs.preedit);
    QTextLayout l(s);
    shapeLine(l, font, cs.charW);
    const float x = float(l.lineAt(0).cursorToX(col + (fs.preedit.isEmpty() ? 0 : fs.preeditCursor)));
    // Leaves four columns of margin when it has to scroll sideways, so the next few characters do
    // not each cause another scroll. At the end of the widest line the later clamp cuts this to
    // two.
    if (x < e.scroll.x) e.scroll.x = std::max(0.f, x - 4 * cs.charW);
    if (x > e.scroll.x + g.textW - cs.charW) e.scroll.x = x - g.textW + 4 * cs.charW;
  }
};

}  // namespace

// Declares the editor and handles one frame's input. The order matters: the caller's text is taken
// in first, then row height and column width are set, because mouse hits and vertical moves need
// them. Mouse and keys then edit the text, the result goes back to the caller, and only then are
// the gutter width, the reveal and the scroll limits worked out, each from the one before. Mouse
// hits use the gutter width and rectangle stored earlier.
FieldResult CodeEditor(Frame& f, std::string& text, const CodeStyle& s) {
  FrameState& st = f.state();
  const uint32_t idx = LeafNode(f, Kind::Field, s.key);
  Node& n = st.nodes[idx];
  n.fontSize = s.size;
  n.color = s.color ? *s.color : st.theme().text;
  n.color2 = s.gutterColor ? *s.gutterColor : st.theme().textTertiary;
  n.color3 = s.selectionColor ? *s.selectionColor : st.theme().primary.Alpha(0.28f);
  if (!s.family.empty()) n.family = int32_t(st.addString(s.family));
  n.flags |= FFocusable | FClickable | FMultiline | FCode | FScrollV | FScrollH;
  n.cursor = Cursor::Text;
  n.padding = Insets{s.padY, 0, s.padY, 0};
  // Five rows of 17 px with 6 px of padding above and below come to 5 * 17 + 12 = 97.
  n.height = float(std::max(1, s.rows)) * s.rowHeight + 2 * s.padY;
  n.lineHeight = s.rowHeight / std::max(1.f, s.size);

  StoreEntry& e = st.entry(n.id);
  if (!e.field) e.field = std::make_unique<FieldState>();
  FieldState& fs = *e.field;
  if (!fs.code) {
    fs.code = std::make_unique<CodeState>();
    fs.synced = text + "x";  // unequal: index the first text below
  }
  CodeState& cs = *fs.code;
  n.field = &fs;
  FieldResult r;
  r.el = El(&f, idx);
  if (text != fs.synced) {
    // a change made by the caller replaces the history
    fs.text = QString::fromStdString(text);
    fs.synced = text;
    indexLines(fs.text, cs);
    // The new text may be shorter, so both ends of the selection are pulled back into it.
    fs.cursor = std::min(fs.cursor, int(fs.text.size()));
    fs.anchor = std::min(fs.anchor, int(fs.text.size()));
    // Recorded positions belong to the old text and would cut the new one in the wrong places.
    cs.undo.clear();
    cs.redo.clear();
    cs.joinTyping = false;
  }
  const QFont font = codeFont(st, n);
  cs.rowH = s.rowHeight;
  cs.charW = float(QFontMetricsF(font).horizontalAdvance(u'0'));

  FieldFocus(st, n.id, fs, r);

  Ed ed{st, n, fs, cs, e, font, std::max(1, s.rows)};
  auto it = st.interact.find(n.id);
  if (it != st.interact.end()) {
    const Interact& in = it->second;
    if (in.justPressed && in.pressButton == 1) {
      const int pos = ed.hit(in.pressPos);
      if (in.pressClicks >= 3) ed.selectLineAt(pos);
      else if (in.pressClicks == 2) ed.selectWordAt(pos);
      else ed.setCursor(pos, in.pressMods & ModShift);
      cs.wantX = -1;
      fs.blinkEpoch = st.now;
    }
    // a drag that ended in this frame's input still sets where the selection ends
    if (in.drag.active || in.drag.ended) ed.setCursor(ed.hit(in.drag.pos), true);
  }
  if (r.focused) {
    // Events are handled in order, each seeing the text and line table the one before left behind.
    for (const InputEvent& ev : st.fieldEvents) {
      if (ev.type == InputEvent::Type::Ime) ed.ime(ev);
      else ed.key(ev);
      fs.blinkEpoch = st.now;
    }
    FieldBlink(st, fs);
  }
  if (ed.modified) {
    text = fs.text.toStdString();
    // Marks the editor's own result as known; otherwise the next frame would take it for a change
    // by the caller and clear the undo history.
    fs.synced = text;
    r.changed = true;
  }

  // the gutter fits the largest line number, at least two digits
  int digits = 1;
  // 12 lines need one division, so 2 digits; 100 lines need two, so 3. At 6 px a digit, two digits
  // make a gutter of 12 + 20 = 32 px.
  for (int k = lineCount(cs); k >= 10; k /= 10) digits++;
  cs.gutterW = float(std::max(2, digits)) * cs.charW + 2 * GutterPad;
  if (cs.reveal) ed.reveal();
  // Without a rectangle there is no view size to derive limits from, so the scroll position is
  // left as it is.
  if (!e.rect.Empty()) {
    e.content = contentOf(n, e.rect, cs);
    e.scroll.x = std::clamp(e.scroll.x, 0.f, std::max(0.f, e.content.w - e.rect.w));
    e.scroll.y = std::clamp(e.scroll.y, 0.f, std::max(0.f, e.content.h - e.rect.h));
  }
  return r;
}

namespace {

// The rows that show any part inside the content box (rows are cut at its
// edges, so the padding stays clear).
std::pair<int, int> visibleRows(const CodeState& cs, const Geometry& g, Point scroll) {
  // With a scroll of 34, a box of 85 px and rows of 17, first is 34 / 17 = 2 and last is 119 / 17
  // - 1 = 6. Rounding up and taking one off leaves out a row that merely touches the bottom edge.
  const float top = scroll.y, bottom = scroll.y + g.box.h;
  const int first = std::max(0, int(std::floor(top / cs.rowH)));
  const int last = std::min(lineCount(cs) - 1, int(std::ceil(bottom / cs.rowH)) - 1);
  return {first, last};
}

}  // namespace

// Lists the numbers and texts of the rows in view in st.laid, with their places. The scroll extent
// is refreshed first, from this node's own rectangle, even when nothing is visible.
void PlaceCode(FrameState& st, const Node& n, Rect visible) {
  if (!n.field || !n.field->code) return;
  const FieldState& fs = *n.field;
  const CodeState& cs = *fs.code;
  StoreEntry& e = st.store[n.id];
  e.content = contentOf(n, n.rect, cs);
  if (visible.Empty()) return;
  const Point scroll = e.scroll;
  const Geometry g = geometryOf(n, n.rect, cs);
  const auto [first, last] = visibleRows(cs, g, scroll);
  for (int i = first; i <= last; i++) {
    const float y = g.box.y + float(i) * cs.rowH - scroll.y;
    st.laid.push_back({std::to_string(i + 1), {g.box.x, y, cs.gutterW - GutterPad, cs.rowH}, n.fontSize, n.color2});
    const QString line = lineText(fs.text, cs, i);
    // The text starts scroll.x further left and is that much wider, so its right edge stays at the
    // edge of the text area.
    if (!line.isEmpty())
      st.laid.push_back({line.toStdString(), {g.textX - scroll.x, y, g.textW + scroll.x, cs.rowH}, n.fontSize, n.color});
  }
}

void PaintCode(QPainter& p, FrameState& st, Node& n) {
  if (!n.field || !n.field->code) return;
  FieldState& fs = *n.field;
  CodeState& cs = *fs.code;
  const StoreEntry& e = st.store[n.id];
  const Point scroll = e.scroll;
  const Geometry g = geometryOf(n, n.rect, cs);
  const QFont font = codeFont(st, n);
  const QFontMetricsF m(font);
  // Half the spare height of a row, which centres the font's line in it.
  const float lead = (cs.rowH - FontLineHeight(font)) / 2;
  const bool focused = st.focusId == n.id;
  const bool blinkOn = FieldBlinkOn(st, fs);
  const int caretLine = lineOf(cs, std::clamp(fs.cursor, 0, int(fs.text.size())));
  const int a = std::min(fs.cursor, fs.anchor), b = std::max(fs.cursor, fs.anchor);
  const auto [first, last] = visibleRows(cs, g, scroll);

  p.save();
  p.setClipRect(QRectF(n.rect.x, n.rect.y, n.rect.w, n.rect.h), Qt::IntersectClip);
  const float gutterRight = g.box.x + cs.gutterW;
  p.fillRect(QRectF(n.rect.x, n.rect.y, gutterRight - n.rect.x, n.rect.h), ToQColor(n.color.Alpha(0.035f)));
  p.fillRect(QRectF(gutterRight, n.rect.y, 1, n.rect.h), ToQColor(n.color.Alpha(0.08f)));

  p.save();
  // Keeps text that is scrolled sideways out of the gutter and cut rows out of the padding; the
  // matching restore lifts this before the numbers are drawn.
  p.setClipRect(QRectF(gutterRight + 1, g.box.y, n.rect.Right() - gutterRight - 1, g.box.h), Qt::IntersectClip);
  p.setPen(ToQColor(n.color));
  for (int i = first; i <= last; i++) {
    const float y = g.box.y + float(i) * cs.rowH - scroll.y;
    const int start = lineStart(cs, i), end = lineEnd(fs.text, cs, i);
    QString s = fs.text.mid(start, end - start);
    // Stays -1 on rows without the caret, which the code below takes as nothing to draw there.
    int col = -1;
    QList<QTextLayout::FormatRange> formats, sel;
    if (i == caretLine) {
      col = fs.cursor - start;
      if (!fs.preedit.isEmpty()) {
        // Goes into the local copy alone; fs.text is unchanged until the input method commits.
        s.insert(col, fs.preedit);
        QTextLayout::FormatRange fr;
        fr.start = col;
        fr.length = int(fs.preedit.size());
        fr.format.setFontUnderline(true);
        formats << fr;
      }
    }
    QTextLayout l(s);
    l.setFormats(formats);
    shapeLine(l, font, cs.charW);
    const QPointF origin(g.textX - scroll.x, y + lead);
    if (focused && a < b && a <= end && b >= start) {
      QTextLayout::FormatRange fr;
      fr.start = std::max(a, start) - start;
      int stop = std::min(b, end) - start;
      // The pre-edit sits at the caret, so an end beyond it shifts by the pre-edit's length. When
      // the caret is itself the end, stop equals col and nothing shifts.
      if (col >= 0 && !fs.preedit.isEmpty() && stop > col) stop += int(fs.preedit.size());
      fr.length = stop - fr.start;
      fr.format.setBackground(ToQColor(n.color3));
      if (fr.length > 0) sel << fr;
      // the line break is selected too
      if (b > end && i + 1 < lineCount(cs)) {
        // Half a column stands for the selected line break, which also makes a selected empty line
        // visible.
        const float x = float(l.lineAt(0).cursorToX(s.size()));
        p.fillRect(QRectF(origin.x() + x, y, cs.charW / 2, cs.rowH), ToQColor(n.color3));
      }
    }
    l.draw(&p, origin, sel);
    if (col >= 0) {
      const int at = col + (fs.preedit.isEmpty() ? 0 : fs.preeditCursor);
      const float x = float(origin.x() + l.lineAt(0).cursorToX(at));
      // Stored before the blink test, so the rectangle is up to date even while the caret is not
      // drawn.
      fs.caretRect = {x, y, 1, cs.rowH};
      if (focused && blinkOn) p.fillRect(QRectF(x, y, 1, cs.rowH), ToQColor(n.color));
    }
  }
  p.restore();

  // line numbers, right-aligned; the caret's line stands out
  p.save();
  p.setClipRect(QRectF(n.rect.x, g.box.y, gutterRight - n.rect.x, g.box.h), Qt::IntersectClip);
  p.setFont(font);
  for (int i = first; i <= last; i++) {
    const float y = g.box.y + float(i) * cs.rowH - scroll.y;
    const QString num = QString::number(i + 1);
    p.setPen(ToQColor(i == caretLine && focused ? n.color.Alpha(0.75f) : n.color2));
    // drawText takes the baseline, hence the ascent on top of the row's lead.
    p.drawText(QPointF(gutterRight - GutterPad - m.horizontalAdvance(num), y + lead + m.ascent()), num);
  }
  p.restore();

  // scroll bars while the pointer is over the editor or a bar is dragged
  bool hovered = st.scrollDragId == n.id;
  for (uint64_t h : st.hoverChain) hovered = hovered || h == n.id;
  if (hovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(n.color.Alpha(0.28f)));
    if (e.content.h > n.rect.h + 0.5f) {
      const float track = n.rect.h - 4;
      // For a height of 97 and content of 216 the track is 93 and the thumb 93 * 97 / 216, about
      // 42. At the largest scroll, 216 - 97 = 119, the thumb reaches the track's end. The 24 px
      // minimum keeps it easy to grab in long texts.
      const float thumb = std::max(24.f, track * n.rect.h / e.content.h);
      const float y = n.rect.y + 2 + (track - thumb) * scroll.y / std::max(1.f, e.content.h - n.rect.h);
      p.drawRoundedRect(QRectF(n.rect.Right() - 6, y, 4, thumb), 2, 2);
    }
    if (e.content.w > n.rect.w + 0.5f) {
      const float track = g.textW - 10;
      const float thumb = std::max(24.f, track * n.rect.w / e.content.w);
      const float x = g.textX + (track - thumb) * scroll.x / std::max(1.f, e.content.w - n.rect.w);
      p.drawRoundedRect(QRectF(x, n.rect.Bottom() - 6, thumb, 4), 2, 2);
    }
    p.setBrush(Qt::NoBrush);
  }
  p.restore();
}

// Describes the caret's line rather than the whole text; expects fs.code to be set, and any of the
// three outputs may be null. The line is UTF-8, while cursor and anchor are UTF-16 offsets from
// its start.
void CodeSurrounding(const FieldState& fs, std::string* line, int* cursor, int* anchor) {
  const CodeState& cs = *fs.code;
  const int l = lineOf(cs, std::clamp(fs.cursor, 0, int(fs.text.size())));
  const int a = lineStart(cs, l), b = lineEnd(fs.text, cs, l);
  if (line) *line = fs.text.mid(a, b - a).toStdString();
  if (cursor) *cursor = fs.cursor - a;
  // A selection that began on another line is cut to this one, so the anchor stays within the
  // returned text.
  if (anchor) *anchor = std::clamp(fs.anchor, a, b) - a;
}

}  // namespace vf::ui
