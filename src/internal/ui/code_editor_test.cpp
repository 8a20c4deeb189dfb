// The code editor through the headless window's input: rows and gutter,
// editing keys, undo and redo, indenting, the mouse, the wheel, keeping the
// caret in view, the clipboard and input methods.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <string>

#include "internal/ui/headless.h"
#include "internal/ui/ui.h"

namespace vf::ui {
namespace {

std::string numbered(int lines, std::string_view prefix = "line ") {
  std::string s;
  for (int i = 1; i <= lines; i++) s += std::string(prefix) + std::to_string(i) + (i < lines ? "\n" : "");
  return s;
}

struct CodeFixture : ::testing::Test {
  Headless h{{.size = {420, 200}}};
  std::string text;
  FieldResult last;
  View view = [this](Frame& f) {
    Column root(f, {.padding = 10, .align = Align::Start});
    last = CodeEditor(f, text, {.key = "code", .rows = 5});
    last.el.Width(300);
  };
  Rect rect() { return *h.RectOf("code"); }
  // Row r's vertical centre at x (from the editor's left).
  Point at(int row, float x) { return {rect().x + x, rect().y + 6 + 17.f * float(row) + 8}; }
  // The boundary before column col of row r: the gutter of two digits and
  // its inset are 40 px, a column 6 px (half the 12 px size).
  Point col(int row, int c) { return at(row, 40 + 6.f * float(c) + 1); }
  void focus() {
    h.Frame(view);
    h.Click(at(0, 200));
    h.Frame(view);
    ASSERT_TRUE(last.focused);
  }
  void keys(std::initializer_list<std::pair<Key, uint8_t>> ks) {
    for (auto [k, m] : ks) h.KeyPress(k, m);
    h.Frame(view);
  }
  // Line numbers laid out in the gutter, top to bottom.
  std::vector<std::string> gutter() {
    std::vector<std::string> out;
    for (const LaidText& t : h.Texts())
      if (t.rect.x < rect().x + 30 && !t.text.empty() && std::isdigit(uint8_t(t.text[0]))) out.push_back(t.text);
    return out;
  }
};

TEST_F(CodeFixture, ExactRowsAndAGutterOfTheLinesInView) {
  text = numbered(12);
  h.Frame(view);
  EXPECT_FLOAT_EQ(rect().h, 5 * 17 + 12);
  EXPECT_EQ(gutter(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // the wheel scrolls by pixels; a part row shows its number
  h.host().Wheel(at(1, 150), 0, 34);
  h.Frame(view);
  EXPECT_EQ(gutter(), (std::vector<std::string>{"3", "4", "5", "6", "7"}));
  h.host().Wheel(at(1, 150), 0, 1000);
  h.Frame(view);
  EXPECT_EQ(gutter().back(), "12");
  EXPECT_EQ(gutter().front(), "8");
}

TEST_F(CodeFixture, TypingUndoRedoAndIndenting) {
  text = "a\nb";
  focus();  // the caret at the end of line 1
  h.Type("bc");
  h.KeyPress(Key::Return);
  h.Type("x = 1;");
  h.Frame(view);
  EXPECT_EQ(text, "abc\nx = 1;\nb");
  EXPECT_TRUE(last.changed);
  // one burst of typing is one step
  keys({{KeyOf('z'), ModCtrl}});
  EXPECT_EQ(text, "a\nb");
  keys({{KeyOf('z'), ModCtrl | ModShift}});
  EXPECT_EQ(text, "abc\nx = 1;\nb");
  // a move ends the step: the next typing undoes alone
  keys({{Key::Left, 0}});
  h.Type("0");
  h.Frame(view);
  EXPECT_EQ(text, "abc\nx = 10;\nb");
  keys({{KeyOf('z'), ModCtrl}});
  EXPECT_EQ(text, "abc\nx = 1;\nb");
  keys({{KeyOf('y'), ModCtrl}});
  EXPECT_EQ(text, "abc\nx = 10;\nb");

  // Tab at the caret, then over the lines of a selection, Shift+Tab back
  keys({{Key::Home, 0}, {Key::Tab, 0}});
  EXPECT_EQ(text, "abc\n  x = 10;\nb");
  // a selection that ends at a line start leaves that line alone
  keys({{Key::Home, ModCtrl}, {Key::Down, ModShift}, {Key::Down, ModShift}, {Key::Tab, 0}});
  EXPECT_EQ(text, "  abc\n    x = 10;\nb");
  keys({{Key::Backtab, ModShift}, {Key::Backtab, ModShift}});
  EXPECT_EQ(text, "abc\nx = 10;\nb");
  keys({{KeyOf('z'), ModCtrl}});
  EXPECT_EQ(text, "abc\n  x = 10;\nb");
  // the selection still covers the whole lines: Backspace removes them
  keys({{Key::Backspace, 0}});
  EXPECT_EQ(text, "b");
}

TEST_F(CodeFixture, KeysMoveOverLinesAndCrLf) {
  struct Case {
    const char* name;
    std::vector<std::pair<Key, uint8_t>> keys;
    std::string type;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"right crosses a CR LF as one step", {{Key::Home, ModCtrl}, {Key::End, 0}, {Key::Right, 0}}, "!",
            "  ab\r\n!中文x\r\nlast"},
           {"backspace at a line start joins the lines", {{Key::Home, ModCtrl}, {Key::Down, 0}, {Key::Home, 0},
                                                           {Key::Home, 0}, {Key::Backspace, 0}}, "",
            "  ab中文x\r\nlast"},
           {"home goes to the first non-blank", {{Key::Home, ModCtrl}, {Key::End, 0}, {Key::Home, 0}}, "!",
            "  !ab\r\n中文x\r\nlast"},
           {"down keeps the column over wide characters", {{Key::Home, ModCtrl}, {Key::End, 0}, {Key::Down, 0}},
            "!", "  ab\r\n中文!x\r\nlast"},
           {"ctrl+end and a word back", {{Key::End, ModCtrl}, {Key::Left, ModCtrl}}, "!", "  ab\r\n中文x\r\n!last"},
       }) {
    SCOPED_TRACE(c.name);
    text = "  ab\r\n中文x\r\nlast";
    focus();
    for (auto [k, m] : c.keys) h.KeyPress(k, m);
    h.Type(c.type);
    h.Frame(view);
    EXPECT_EQ(text, c.want);
  }
}

TEST_F(CodeFixture, MouseSelectsAndTheClipboardCarriesIt) {
  text = "alpha beta\ngamma delta\nepsilon";
  focus();
  // a drag from line 1 to line 2
  h.Press(col(0, 6));
  h.Move(at(1, 200));
  h.Move(col(1, 5));
  h.Release(col(1, 5));
  h.Frame(view);
  keys({{KeyOf('c'), ModCtrl}});
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "beta\ngamma");
  // a double click takes the word, Ctrl+X cuts it
  h.Press(col(2, 2), 1, 0, 2);
  h.Release(col(2, 2));
  h.Frame(view);
  keys({{KeyOf('x'), ModCtrl}});
  EXPECT_EQ(text, "alpha beta\ngamma delta\n");
  keys({{KeyOf('v'), ModCtrl}, {KeyOf('v'), ModCtrl}});
  EXPECT_EQ(text, "alpha beta\ngamma delta\nepsilonepsilon");
  // a triple click takes the whole line with its break
  h.Press(at(0, 80), 1, 0, 3);
  h.Release(at(0, 80));
  h.Frame(view);
  keys({{Key::Delete, 0}});
  EXPECT_EQ(text, "gamma delta\nepsilonepsilon");
}

TEST_F(CodeFixture, TheCaretStaysInViewBothWays) {
  text = numbered(40) + "\n" + std::string(200, 'w') + "END";
  focus();
  keys({{Key::End, ModCtrl}});
  EXPECT_EQ(gutter().back(), "41");
  // the long line's end is in view: its text starts left of the editor
  auto tail = h.FindText(std::string(200, 'w') + "END");
  ASSERT_TRUE(tail);
  EXPECT_LT(tail->rect.x, rect().x);
  keys({{Key::Home, ModCtrl}});
  EXPECT_EQ(gutter().front(), "1");
  EXPECT_GT(h.FindText("line 1")->rect.x, rect().x);
  // Shift turns the wheel sideways; the caret line is not pulled back
  h.host().Wheel(at(1, 150), 0, 30, ModShift);
  h.Frame(view);
  EXPECT_EQ(gutter().front(), "1");
  EXPECT_LT(h.FindText("line 1")->rect.x, rect().x + 40);
  // a caller's change replaces the text and its history
  text = "new";
  h.Frame(view);
  keys({{KeyOf('z'), ModCtrl}});
  EXPECT_EQ(text, "new");
}

TEST_F(CodeFixture, InputMethodAndWideCharactersAlign) {
  text = "ab\n";
  focus();
  keys({{Key::End, 0}});
  const float afterAb = h.host().Ime().caret.x;
  keys({{Key::Down, 0}});
  h.host().InputMethod("", "zhong", 5);
  h.Frame(view);
  EXPECT_EQ(text, "ab\n");  // pre-edit is shown, not stored
  EXPECT_GT(h.host().Ime().caret.x, afterAb);
  h.host().InputMethod("中", "");
  h.Frame(view);
  EXPECT_EQ(text, "ab\n中");
  // one CJK character is two columns of the monospace font
  EXPECT_NEAR(h.host().Ime().caret.x, afterAb, 0.5);
  // input methods see the caret's line, not the whole text
  EXPECT_EQ(h.host().Ime().surrounding, "中");
  EXPECT_EQ(h.host().Ime().cursor, 1);
  keys({{KeyOf('z'), ModCtrl}});
  EXPECT_EQ(text, "ab\n");
}

}  // namespace
}  // namespace vf::ui
