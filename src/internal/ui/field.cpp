// Text fields: editing on QTextLayout (grapheme and word moves, line moves),
// selection, clipboard, undo and input-method pre-edit.
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "internal/ui/qt_painter.h"
#include "internal/ui/ui_internal.h"

namespace vf::ui {

namespace {

// Half a blink cycle, in the units of FrameState::now: the caret shows for 0.53, then hides for
// 0.53.
constexpr double BlinkPeriod = 0.53;

// The text as laid out: QTextLayout breaks lines only at U+2028, which
// replaces "\n" one for one so positions stay the same.
QString displayText(const FieldState& fs, const Node& n) {
  // One bullet per UTF-16 unit, so a position in the masked layout is still the same position in
  // fs.text.
  if (n.flags & FPassword) return QString(fs.text.size(), QChar(0x2022));
  QString s = fs.text;
  s.replace(u'\n', QChar::LineSeparator);
  return s;
}

// A field clips its lines, so a line is as tall as its glyphs reach: a pixel
// font's descender ends on the whole pixel below its fractional descent.
float lineAdvanceOf(const Node& n, const QFont& f) {
  // A set lineHeight is a multiple of the font size: 1.5 at size 14 gives 21. Otherwise ascent and
  // descent are rounded up separately, so 10.4 and 2.6 give 11 + 3 = 14, not 13.
  if (n.lineHeight > 0) return n.lineHeight * n.fontSize;
  const QFontMetricsF m(f);
  return float(std::ceil(m.ascent()) + std::ceil(m.descent()));
}

// Lays out s the way the field shows it: one unwrapped line, or wrapped lines.
void layoutField(QTextLayout& l, const Node& n, const QFont& f, float width) {
  l.setFont(f);
  QTextOption opt;
  const bool multi = n.flags & FMultiline;
  opt.setWrapMode(multi ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  opt.setUseDesignMetrics(true);
  l.setTextOption(opt);
  l.beginLayout();
  const float adv = lineAdvanceOf(n, f);
  // Centers the font's own height in the advance: 21 with a font height of 17 leaves 2 above. The
  // lead becomes part of each line's y, which the caret and hit testing read back.
  const float lead = (adv - FontLineHeight(f)) / 2;
  float y = 0;
  while (true) {
    QTextLine line = l.createLine();
    if (!line.isValid()) break;
    // A wrapping line is at least one unit wide, even when the box has no width. A single line
    // gets far more than the box, because it scrolls instead of wrapping.
    line.setLineWidth(multi ? std::max(1.f, width) : 1e6);
    line.setPosition(QPointF(0, y + lead));
    y += adv;
  }
  l.endLayout();
}

// Applies input to one field during a TextField call. It holds references to the node and its
// state, so it must not outlive them. Positions are UTF-16 offsets into fs.text; the cursor is the
// end that moves and the anchor the end that stays. Edits set modified, which tells TextField to
// write the text back to the caller.
struct Editor {
  FrameState& st;
  Node& n;
  FieldState& fs;
  QFont font;
  bool modified = false;

  bool hasSel() const { return fs.cursor != fs.anchor; }
  int selStart() const { return std::min(fs.cursor, fs.anchor); }
  int selEnd() const { return std::max(fs.cursor, fs.anchor); }

  // Must run before the text changes, since it saves a copy of the whole text with the cursor. The
  // anchor is not saved, so undo restores no selection. Beyond 100 steps the oldest is dropped.
  void pushUndo() {
    fs.undo.emplace_back(fs.text, fs.cursor);
    if (fs.undo.size() > 100) fs.undo.erase(fs.undo.begin());
  }

  // Replaces the selection, if there is one, and leaves the cursor after the new text. Removal and
  // insertion share one undo step. A single-line field turns line breaks into spaces one for one,
  // so "a\r\nb" gets two spaces.
  void insert(const QString& s) {
    QString t = s;
    if (!(n.flags & FMultiline)) {
      t.replace(u'\r', u' ');
      t.replace(u'\n', u' ');
    }
    pushUndo();
    if (hasSel()) {
      fs.text.remove(selStart(), selEnd() - selStart());
      // selStart still holds after the removal: it is computed from the two offsets, which
      // removing text does not touch.
      fs.cursor = selStart();
    }
    fs.text.insert(fs.cursor, t);
    fs.cursor += int(t.size());
    fs.anchor = fs.cursor;
    modified = true;
  }

  void removeRange(int a, int b) {
    // An empty range adds no undo step and does not mark the text as modified.
    if (b <= a) return;
    pushUndo();
    fs.text.remove(a, b - a);
    fs.cursor = fs.anchor = a;
    modified = true;
  }

  // Lays the text out in the box that PaintField last stored in textRect, so line moves and hits
  // follow the lines as they were painted. Pre-edit text is not part of it. The caller must keep
  // the layout alive while it uses a QTextLine taken from it.
  std::unique_ptr<QTextLayout> layout() {
    auto l = std::make_unique<QTextLayout>(displayText(fs, n));
    layoutField(*l, n, font, fs.textRect.w);
    return l;
  }

  // Steps by whole graphemes or words, so an emoji made of two UTF-16 units is not split. This
  // works on the real text and needs no line layout.
  int move(int pos, bool forward, bool word) {
    QTextLayout l(fs.text);
    l.setFont(font);
    auto mode = word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    return forward ? l.nextCursorPosition(pos, mode) : l.previousCursorPosition(pos, mode);
  }

  // Goes through the x coordinate of pos to the nearest position on the target line. Above the
  // first line is the start of the text, below the last its end. The x is taken anew on each move,
  // so passing a short line loses the original column.
  int lineMove(int pos, int dir) {
    auto l = layout();
    QTextLine line = l->lineForTextPosition(pos);
    if (!line.isValid()) return pos;
    int target = line.lineNumber() + dir;
    if (target < 0) return 0;
    if (target >= l->lineCount()) return int(fs.text.size());
    qreal x = line.cursorToX(pos);
    return l->lineAt(target).xToCursor(x);
  }

  // Text position under a window point.
  int hit(Point p) {
    auto l = layout();
    if (l->lineCount() == 0) return 0;
    const float x = p.x - fs.textRect.x + fs.scrollX;
    const float y = p.y - fs.textRect.y + fs.scrollY;
    int ln = 0;
    for (int k = 0; k < l->lineCount(); k++)
      if (y >= l->lineAt(k).y()) ln = k;
    return l->lineAt(ln).xToCursor(x);
  }

  // Without extend the anchor follows, which drops the selection; with it the anchor stays and the
  // selection grows or shrinks.
  void setCursor(int pos, bool extend) {
    fs.cursor = std::clamp(pos, 0, int(fs.text.size()));
    if (!extend) fs.anchor = fs.cursor;
  }

  // On a space or past the end nothing is selected and the cursor just lands at pos. In "foo bar"
  // with pos 1, the next word starts at 4, the space is given back to reach 3, and the result is 0
  // to 3.
  void selectWordAt(int pos) {
    QTextLayout l(fs.text);
    l.setFont(font);
    int a = pos, b = pos;
    // expand to the word boundaries Qt's text engine reports
    if (pos < fs.text.size() && !fs.text[pos].isSpace()) {
      b = l.nextCursorPosition(pos, QTextLayout::SkipWords);
      // SkipWords also skips trailing spaces; stop at the first one
      while (b > pos && fs.text[b - 1].isSpace()) b--;
      // Searching back from pos + 1 keeps a hit on a word's first letter in that word; from pos
      // itself the search would go to the word before.
      a = l.previousCursorPosition(std::min(pos + 1, int(fs.text.size())), QTextLayout::SkipWords);
      if (a > pos) a = pos;
    }
    fs.anchor = a;
    fs.cursor = b;
  }

  // Handled keys return at once, so the insertion at the end is reached only by the others. What a
  // single-line field has no use for, such as Up, Down and Enter, is reported to the caller
  // through r. Ctrl and Meta count as the same modifier.
  void key(const InputEvent& e, FieldResult& r) {
    const bool shift = e.mods & ModShift;
    const bool ctrl = e.mods & (ModCtrl | ModMeta);
    const bool multi = n.flags & FMultiline;
    switch (e.key) {
      case Key::Left:
        // Without Shift an arrow first collapses the selection to its edge on that side and moves
        // no further.
        if (hasSel() && !shift) setCursor(selStart(), false);
        else setCursor(move(fs.cursor, false, ctrl), shift);
        return;
      case Key::Right:
        if (hasSel() && !shift) setCursor(selEnd(), false);
        else setCursor(move(fs.cursor, true, ctrl), shift);
        return;
      case Key::Home:
        // Home goes to the start of the line as wrapped on screen; with Ctrl, or in a single-line
        // field, to the start of the text.
        if (multi && !ctrl) {
          auto l = layout();
          QTextLine line = l->lineForTextPosition(fs.cursor);
          setCursor(line.isValid() ? line.textStart() : 0, shift);
        } else {
          setCursor(0, shift);
        }
        return;
      case Key::End:
        if (multi && !ctrl) {
          auto l = layout();
          QTextLine line = l->lineForTextPosition(fs.cursor);
          int end = line.isValid() ? line.textStart() + line.textLength() : int(fs.text.size());
          if (end > line.textStart() && end <= fs.text.size() && end > 0 && fs.text[end - 1] == u'\n') end--;
          setCursor(end, shift);
        } else {
          setCursor(int(fs.text.size()), shift);
        }
        return;
      case Key::Up:
        if (multi) setCursor(lineMove(fs.cursor, -1), shift);
        else r.arrow = -1;
        return;
      case Key::Down:
        if (multi) setCursor(lineMove(fs.cursor, 1), shift);
        else r.arrow = 1;
        return;
      case Key::PageUp:
        if (multi) setCursor(0, shift);
        return;
      case Key::PageDown:
        if (multi) setCursor(int(fs.text.size()), shift);
        return;
      case Key::Backspace:
        if (hasSel()) removeRange(selStart(), selEnd());
        else if (fs.cursor > 0) removeRange(move(fs.cursor, false, ctrl), fs.cursor);
        return;
      case Key::Delete:
        if (hasSel()) removeRange(selStart(), selEnd());
        else if (fs.cursor < fs.text.size()) removeRange(fs.cursor, move(fs.cursor, true, ctrl));
        return;
      case Key::Return:
      case Key::Enter:
        // In a multi-line field plain Enter breaks the line, so submitting takes Ctrl or Meta.
        if (multi && !ctrl) insert(QStringLiteral("\n"));
        else r.submitted = true;
        return;
      default: break;
    }
    // Each path in this block returns, so a Ctrl combination never inserts its character as text.
    if (ctrl) {
      QClipboard* cb = QGuiApplication::clipboard();
      switch (uint32_t(e.key)) {
        case 'A': fs.anchor = 0; fs.cursor = int(fs.text.size()); return;
        case 'C':
        case 'X':
          // The text of a password field does not reach the clipboard, and cutting from it removes
          // nothing.
          if (hasSel() && !(n.flags & FPassword)) {
            if (cb) cb->setText(fs.text.mid(selStart(), selEnd() - selStart()));
            if (e.key == Key('X')) removeRange(selStart(), selEnd());
          }
          return;
        case 'V':
          if (cb) {
            QString t = cb->text();
            if (!t.isEmpty()) insert(t);
          }
          return;
        case 'Z':
          if (!fs.undo.empty()) {
            fs.text = fs.undo.back().first;
            // The saved step is consumed and the state it replaces is not recorded, so there is no
            // redo.
            fs.cursor = fs.anchor = std::min(fs.undo.back().second, int(fs.text.size()));
            fs.undo.pop_back();
            modified = true;
          }
          return;
        default: return;
      }
    }
    if (!e.text.empty()) insert(QString::fromStdString(e.text));
  }

  void ime(const InputEvent& e) {
    // Committed text goes through Editor::insert and so gets the same undo step, line break rule
    // and modified flag as typing.
    ImeEdit(fs, e, [&](const QString& t) { insert(t); });
  }
};

}  // namespace

// Needs n.effFamily to be resolved first, as TextField does before it builds its Editor; a
// negative value selects the default families.
QFont FieldFont(FrameState& st, const Node& n) {
  std::string_view fam = n.effFamily >= 0 ? std::string_view(st.strings[size_t(n.effFamily)]) : DefaultFamilies();
  return MakeFont(fam, n.fontSize, n.weight, false, 0);
}

// The replaced range becomes the selection, then the commit overwrites it, and only then is the
// new pre-edit stored. Pre-edit text stays out of fs.text until it is committed. The range is
// relative to the cursor: cursor 5, start -2 and length 2 select 3 to 5.
void ImeEdit(FieldState& fs, const InputEvent& e, const std::function<void(const QString&)>& insert) {
  if (e.replaceLength > 0 || e.replaceStart != 0) {
    const int a = std::clamp(fs.cursor + e.replaceStart, 0, int(fs.text.size()));
    const int b = std::clamp(a + e.replaceLength, 0, int(fs.text.size()));
    fs.anchor = a;
    fs.cursor = b;
  }
  // An empty commit with a length still calls insert, which then just deletes the range.
  if (!e.text.empty() || e.replaceLength > 0) insert(QString::fromStdString(e.text));
  fs.preedit = QString::fromStdString(e.preedit);
  // A negative cursor means the end of the pre-edit.
  fs.preeditCursor = e.preeditCursor < 0 ? int(fs.preedit.size()) : std::min(e.preeditCursor, int(fs.preedit.size()));
}

// Finds focus changes by comparing with the value stored on the previous call, so fs.focused may
// be updated only after both tests. Losing focus discards an unfinished pre-edit; gaining it
// restarts the blink with the caret visible.
void FieldFocus(FrameState& st, uint64_t id, FieldState& fs, FieldResult& r) {
  const bool focused = st.focusId == id;
  r.gainedFocus = focused && !fs.focused;
  r.lostFocus = !focused && fs.focused;
  if (!focused) fs.preedit.clear();
  if (r.gainedFocus) fs.blinkEpoch = st.now;
  fs.focused = focused;
  r.focused = focused;
}

void FieldBlink(FrameState& st, const FieldState& fs) {
  // repaint at the next phase change
  const double phase = std::floor((st.now - fs.blinkEpoch) / BlinkPeriod);
  // With the epoch at 10 and now at 10.6 the phase is 1, so the next repaint falls at 10 + 2 *
  // 0.53 = 11.06.
  st.requestAt(fs.blinkEpoch + (phase + 1) * BlinkPeriod);
}

bool FieldBlinkOn(const FrameState& st, const FieldState& fs) {
  return std::fmod(std::max(0.0, st.now - fs.blinkEpoch), 2 * BlinkPeriod) < BlinkPeriod;
}

// The order matters: the caller's text is taken over first, then focus is settled, then the
// pointer places the cursor, and the queued events edit from there. The result is copied back to
// text at the end.
FieldResult TextField(Frame& f, std::string& text, const FieldStyle& s) {
  FrameState& st = f.state();
  const uint32_t idx = LeafNode(f, Kind::Field, s.key);
  {
    Node& n = st.nodes[idx];
    n.fontSize = s.size;
    n.weight = int16_t(s.weight);
    n.color = s.color ? *s.color : st.theme().text;
    n.color2 = s.placeholderColor ? *s.placeholderColor : st.theme().textTertiary;
    n.color3 = s.selectionColor ? *s.selectionColor : st.theme().primary.Alpha(0.28f);
    if (!s.family.empty()) n.family = int32_t(st.addString(s.family));
    if (s.multiline) n.flags |= FMultiline;
    if (s.password) n.flags |= FPassword;
    n.lineHeight = s.lineHeight;
    n.text = int32_t(st.addString(s.placeholder));
    n.flags |= FFocusable | FClickable;
    n.cursor = Cursor::Text;
  }
  Node& n = st.nodes[idx];
  StoreEntry& e = st.entry(n.id);
  if (!e.field) e.field = std::make_unique<FieldState>();
  FieldState& fs = *e.field;
  n.field = &fs;

  FieldResult r;
  r.el = El(&f, idx);
  // synced is the text last exchanged with the caller. A difference means the caller changed the
  // string, so it replaces the content and the cursor is clamped to the new length. The field's
  // own edits update synced too and do not trigger this.
  if (text != fs.synced) {
    fs.text = QString::fromStdString(text);
    fs.synced = text;
    fs.cursor = std::min(fs.cursor, int(fs.text.size()));
    fs.anchor = std::min(fs.anchor, int(fs.text.size()));
  }
  FieldFocus(st, n.id, fs, r);
  const bool focused = r.focused;

  // The family is inherited at layout; use the nearest set one for editing.
  int32_t fam = n.family;
  for (int k = int(st.stack.size()) - 1; fam < 0 && k >= 0; k--) fam = st.nodes[st.stack[size_t(k)]].family;
  n.effFamily = fam;
  Editor ed{st, n, fs, FieldFont(st, n)};

  auto it = st.interact.find(n.id);
  if (it != st.interact.end()) {
    const Interact& in = it->second;
    if (in.justPressed && st.pressedButton == 1) {
      int pos = ed.hit(in.pressPos);
      // One click places the cursor, or extends the selection with Shift; two select a word, three
      // or more the whole text.
      if (in.pressClicks >= 3) {
        fs.anchor = 0;
        fs.cursor = int(fs.text.size());
      } else if (in.pressClicks == 2) {
        ed.selectWordAt(pos);
      } else {
        ed.setCursor(pos, in.pressMods & ModShift);
      }
      fs.blinkEpoch = st.now;
    }
    // Comes after the press, whose anchor the drag then extends from.
    if (in.drag.active && st.pointer) ed.setCursor(ed.hit(*st.pointer), true);
  }
  if (focused) {
    for (const InputEvent& ev : st.fieldEvents) {
      if (ev.type == InputEvent::Type::Ime) ed.ime(ev);
      else ed.key(ev, r);
      // Each event restarts the blink, which keeps the caret solid while typing.
      fs.blinkEpoch = st.now;
    }
    FieldBlink(st, fs);
  }
  if (ed.modified) {
    text = fs.text.toStdString();
    fs.synced = text;
    r.changed = true;
  }
  return r;
}

Size FieldContentSize(FrameState& st, Node& n, float width) {
  QFont f = FieldFont(st, n);
  const float adv = lineAdvanceOf(n, f);
  // Only a multi-line field with a known width can be measured by wrapping; three lines of 21 then
  // give a height of 63. An empty text still counts as one line.
  if (!(n.flags & FMultiline) || !n.field) return {160, adv};
  if (IsAuto(width)) return {160, adv};
  QTextLayout l(displayText(*n.field, n));
  layoutField(l, n, f, width);
  return {width, std::max(adv, adv * float(std::max(1, l.lineCount())))};
}

// Besides drawing, this stores the text box, scroll offset and caret rectangle that later input
// handling reads. The node's rect must already be laid out.
void PaintField(QPainter& p, FrameState& st, Node& n) {
  if (!n.field) return;
  FieldState& fs = *n.field;
  const Rect box{n.rect.x + n.padding.left + n.borderW.left, n.rect.y + n.padding.top + n.borderW.top,
                 std::max(0.f, n.rect.w - n.padding.Horizontal() - n.borderW.Horizontal()),
                 std::max(0.f, n.rect.h - n.padding.Vertical() - n.borderW.Vertical())};
  fs.textRect = box;
  QFont font = FieldFont(st, n);
  const float adv = lineAdvanceOf(n, font);
  fs.lineH = adv;
  const bool multi = n.flags & FMultiline;
  const bool focused = st.focusId == n.id;

  QString shown = displayText(fs, n);
  QString pre = fs.preedit;
  pre.replace(u'\n', QChar::LineSeparator);
  const int caretBase = std::clamp(fs.cursor, 0, int(shown.size()));
  // The pre-edit is only spliced into the shown copy, so offsets after the cursor differ from
  // those in fs.text by its length.
  if (!pre.isEmpty()) shown.insert(caretBase, pre);
  QTextLayout l(shown);
  if (!fs.preedit.isEmpty()) {
    QTextLayout::FormatRange fr;
    fr.start = caretBase;
    fr.length = int(fs.preedit.size());
    fr.format.setFontUnderline(true);
    l.setFormats({fr});
  }
  layoutField(l, n, font, box.w);
  const int caret = caretBase + (fs.preedit.isEmpty() ? 0 : fs.preeditCursor);
  QTextLine cl = l.lineForTextPosition(caret);
  float caretX = cl.isValid() ? float(cl.cursorToX(caret)) : 0;
  float caretY = cl.isValid() ? float(cl.y()) : 0;
  // keep the caret in view
  if (!multi) {
    const float natural = l.lineCount() ? float(l.lineAt(0).naturalTextWidth()) : 0;
    // Leaves one unit for the caret itself: in a box 100 wide with the caret at 130, scrollX
    // becomes 31 and the caret fills 99 to 100.
    if (caretX - fs.scrollX > box.w - 1) fs.scrollX = caretX - box.w + 1;
    if (caretX - fs.scrollX < 0) fs.scrollX = caretX;
    // Pulls the text back when it has become shorter, so no gap stays on the right.
    fs.scrollX = std::clamp(fs.scrollX, 0.f, std::max(0.f, natural - box.w + 1));
    fs.scrollY = 0;
  } else {
    const float total = adv * float(std::max(1, l.lineCount()));
    if (caretY + adv - fs.scrollY > box.h) fs.scrollY = caretY + adv - box.h;
    if (caretY - fs.scrollY < 0) fs.scrollY = caretY;
    fs.scrollY = std::clamp(fs.scrollY, 0.f, std::max(0.f, total - box.h));
    fs.scrollX = 0;
  }
  p.save();
  // One extra unit on both sides keeps a caret at the edge from being cut off.
  p.setClipRect(QRectF(box.x - 1, box.y, box.w + 2, box.h), Qt::IntersectClip);
  const QPointF origin(box.x - fs.scrollX, box.y - fs.scrollY + (multi ? 0 : std::max(0.f, (box.h - adv) / 2)));
  if (shown.isEmpty() && n.text >= 0 && !st.strings[size_t(n.text)].empty()) {
    QTextLayout ph(QString::fromStdString(st.strings[size_t(n.text)]));
    layoutField(ph, n, font, box.w);
    p.setPen(ToQColor(n.color2));
    ph.draw(&p, origin);
  }
  p.setPen(ToQColor(n.color));
  QList<QTextLayout::FormatRange> sel;
  if (focused && fs.cursor != fs.anchor) {
    QTextLayout::FormatRange fr;
    int a = std::min(fs.cursor, fs.anchor), b = std::max(fs.cursor, fs.anchor);
    // When the selection runs on beyond the cursor, the inserted pre-edit has pushed its end to
    // the right.
    if (!fs.preedit.isEmpty() && b > caretBase) b += int(fs.preedit.size());
    fr.start = a;
    fr.length = b - a;
    fr.format.setBackground(ToQColor(n.color3));
    sel << fr;
  }
  l.draw(&p, origin, sel);
  // Stored in either blink phase, because FocusedCaret hands it to the input method.
  fs.caretRect = {float(origin.x()) + caretX, float(origin.y()) + caretY, 1, adv};
  if (focused && FieldBlinkOn(st, fs)) {
    p.fillRect(QRectF(origin.x() + caretX, origin.y() + caretY, 1, adv), ToQColor(n.color));
  }
  p.restore();
}

// The caret rectangle of the focused field in window coordinates, for input methods.
Rect FocusedCaret(const FrameState& st, std::string* surrounding, int* cursor, int* anchor) {
  auto it = st.store.find(st.focusId);
  // Without a focused field the result is an empty rectangle and the out parameters stay
  // untouched.
  if (!st.focusId || it == st.store.end() || !it->second.field) return {};
  const FieldState& fs = *it->second.field;
  if (fs.code) {
    CodeSurrounding(fs, surrounding, cursor, anchor);
    return fs.caretRect;
  }
  // The out pointers are optional. The surrounding text is UTF-8, while cursor and anchor count
  // UTF-16 units.
  if (surrounding) *surrounding = fs.text.toStdString();
  if (cursor) *cursor = fs.cursor;
  if (anchor) *anchor = fs.anchor;
  return fs.caretRect;
}

}  // namespace vf::ui
