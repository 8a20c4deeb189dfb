// Reading files and text into rows, and the normal form every reader ends in.

#include "internal/table/table.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <iconv.h>
#include <map>
#include <memory>
#include <set>

#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/table/table_internal.h"

namespace vf::table {

namespace {

// Has to come off before reading, or it would stand in front of the first cell, or of the bracket
// ParseJSON looks for.
constexpr std::string_view bom = "\xEF\xBB\xBF";

// ---- GBK ------------------------------------------------------------------

struct iconvCloser {
  // unique_ptr<void> cannot delete what it holds, so the descriptor is closed here.
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Converts a run of two-byte codes; a code without a mapping becomes U+FFFD.
bool convertPairs(iconv_t cd, std::string_view pairs, std::string& out) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  char* in = const_cast<char*>(pairs.data());
  size_t inLeft = pairs.size();
  // iconv moves in and inLeft forward itself, so each further pass resumes where the last one
  // stopped, either after a bad code or because the output was full.
  while (inLeft > 0) {
    const size_t start = out.size();
    out.resize(start + inLeft * 2 + 16);  // a two-byte code is at most three UTF-8 bytes
    char* o = out.data() + start;
    size_t oLeft = out.size() - start;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    // Cuts off the part iconv did not write. This must come before the replacement is appended,
    // which would otherwise land behind the unused bytes.
    out.resize(out.size() - oLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == EILSEQ || errno == EINVAL) {
      out.append(replacement);
      // Both bytes of the code are skipped, so the input stays aligned on pairs; the minimum
      // guards against a single byte left over.
      const size_t skip = std::min<size_t>(2, inLeft);
      in += skip;
      inLeft -= skip;
      // A call without buffers puts the descriptor back into its initial state before the next
      // code.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else if (errno != E2BIG) {
      // A full buffer just goes round again with new room; any other error ends the conversion.
      return false;
    }
  }
  return true;
}

// ---- delimited text ---------------------------------------------------------

// A CSV reader with variable field counts, lazy quotes and leading white
// space skipped, record for record as Go's encoding/csv reads with those
// settings (which never report an error on text in memory).
class csvReader {
 public:
  // Keeps a view, not a copy, so the text must outlive the reader.
  csvReader(std::string_view text, char comma) : text_(text), comma_(comma) {}

  // The next record; false at the end of the text.
  bool next(Row& rec) {
    // ParseText moves the record away between calls; clearing gives it a known state again.
    rec.clear();
    for (;;) {
      if (!readLine()) return false;
      if (!isBlankLine(line_)) break;  // empty lines are skipped
    }
    std::string_view l = line_;
    for (;;) {
      // Trimming comes before the quote test, so a quoted field may have spaces in front of it.
      l = text::TrimLeftSpace(l);
      if (l.empty() || l[0] != '"') {
        // Quotes inside an unquoted field are ordinary characters: a"b,c gives a"b and c. After a
        // final comma the loop runs once more and adds an empty last field.
        const size_t j = l.find(comma_);
        if (j != std::string_view::npos) {
          rec.emplace_back(l.substr(0, j));
          l.remove_prefix(j + 1);
          continue;
        }
        if (!l.empty() && l.back() == '\n') l.remove_suffix(1);
        rec.emplace_back(l);
        return true;
      }
      // A quoted field; it may run over several lines.
      l.remove_prefix(1);
      field_.clear();
      bool more = false;
      for (;;) {
        // What follows a quote decides its meaning: another quote, a delimiter, the end of the
        // line, or anything else. "a""b",c gives a"b and c; "a"b" also gives a"b, since its middle
        // quote is followed by a plain letter.
        const size_t j = l.find('"');
        if (j != std::string_view::npos) {
          field_.append(l.substr(0, j));
          l.remove_prefix(j + 1);
          if (!l.empty() && l[0] == '"') {  // "" is one quote
            field_.push_back('"');
            l.remove_prefix(1);
          } else if (!l.empty() && l[0] == comma_) {
            l.remove_prefix(1);
            more = true;
            break;
          } else if (isBlankLine(l)) {
            break;
          } else {
            field_.push_back('"');  // a bare quote stays
          }
        } else if (!l.empty()) {
          // No quote is left on this line, so all of it, line feed included, belongs to the field
          // and reading goes on with the next line.
          field_.append(l);
          if (!readLine()) line_.clear();
          // The old view pointed into line_, which has just been overwritten. At the end of the
          // text it becomes empty, which ends the loop on the next pass.
          l = line_;
        } else {
          break;  // the text ended inside the quotes
        }
      }
      rec.push_back(field_);
      // A delimiter after the closing quote promises another field, even an empty one: "a", gives
      // two.
      if (!more) return true;
    }
  }

 private:
  // Enough for both line endings, since readLine has already turned "\r\n" into "\n". A line of
  // spaces is not blank here; it gives a record with one empty field.
  static bool isBlankLine(std::string_view l) { return l.empty() || l == "\n"; }

  // The next line, "\r\n" made "\n"; a last line without a line feed loses a
  // trailing "\r".
  bool readLine() {
    line_.clear();
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) {
      line_.assign(text_.substr(pos_));
      pos_ = text_.size();
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      return true;
    }
    // The line feed stays on the line because a quoted field that runs over several lines has to
    // contain it.
    line_.assign(text_.substr(pos_, end + 1 - pos_));
    pos_ = end + 1;
    const size_t n = line_.size();
    if (n >= 2 && line_[n - 2] == '\r') {
      line_[n - 2] = '\n';
      line_.pop_back();
    }
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  char comma_;
  std::string line_;
  // Reused for each quoted field; the record receives a copy.
  std::string field_;
};

// ---- JSON -----------------------------------------------------------------

std::string typeName(const Json& v) {
  // The JSON library says "boolean"; the error texts say "bool".
  if (v.is_boolean()) return "bool";
  return v.type_name();
}

// A list of strings where null counts as empty; anything else is an error.
Result<Row> stringList(const Json* v, std::string_view what) {
  // A null pointer stands for a missing field and reads like null, as an empty list.
  Row out;
  if (!v || v->is_null()) return out;
  if (!v->is_array())
    return Errorf("json: cannot unmarshal %s into %s of type list", typeName(*v), what);
  out.reserve(v->size());
  for (const Json& cell : *v) {
    if (cell.is_null()) {
      out.emplace_back();
    } else if (cell.is_string()) {
      out.push_back(cell.get<std::string>());
    } else {
      // Numbers are refused too, so {"rows":[[1]]} fails, whereas jsonList turns such a value into
      // text.
      return Errorf("json: cannot unmarshal %s into %s of type string", typeName(cell), what);
    }
  }
  return out;
}

// A nested value as Go's fmt prints it with %v.
std::string plainValue(const Json& v) {
  // Recurses through lists and objects: [1,true,null] gives [1 true <nil>].
  switch (v.type()) {
    case Json::value_t::string: return v.get<std::string>();
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Json::value_t::null: return "<nil>";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return FormatFloatG(v.get<double>());
    case Json::value_t::array: {
      std::string out = "[";
      bool first = true;
      for (const Json& e : v) {
        if (!first) out += ' ';
        first = false;
        out += plainValue(e);
      }
      return out + "]";
    }
    case Json::value_t::object: {
      // Sorting makes the text independent of the key order in the input: {"b":1,"a":[2]} gives
      // map[a:[2] b:1]. The pointers refer into v, which outlives the map.
      std::map<std::string, const Json*> sorted;
      for (auto it = v.begin(); it != v.end(); ++it) sorted[it.key()] = &it.value();
      std::string out = "map[";
      bool first = true;
      for (const auto& [k, e] : sorted) {
        if (!first) out += ' ';
        first = false;
        out += k + ":" + plainValue(*e);
      }
      return out + "]";
    }
    default: return "";
  }
}

// A null cell is empty, while a null nested inside a list or object shows as <nil>.
std::string cellValue(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return FormatFloatF(v.get<double>(), -1);
    default: return plainValue(v);
  }
}

Result<std::vector<Row>> jsonObject(std::string_view text) {
  Json j = VF_TRY(json::Parse(text));
  Row columns = VF_TRY(stringList(json::Field(j, "columns"), "columns"));
  std::vector<Row> body;
  const Json* list = json::Field(j, "rows");
  if (list && !list->is_null()) {
    if (!list->is_array())
      return Errorf("json: cannot unmarshal %s into rows of type list", typeName(*list));
    body.reserve(list->size());
    // A null row reads as an empty one, which Rect drops later; the first row of a wrong type
    // fails the whole read.
    for (const Json& r : *list) body.push_back(VF_TRY(stringList(&r, "rows")));
  }
  if (columns.empty() && body.empty()) return ErrNoJSONTable;
  // The names are an ordinary first row; Header judges them later.
  std::vector<Row> rows;
  rows.reserve(body.size() + 1);
  if (!columns.empty()) rows.push_back(std::move(columns));
  std::move(body.begin(), body.end(), std::back_inserter(rows));
  return Rect(std::move(rows));
}

// Takes two passes, because a later object may bring new keys. [{"b":1},{"a":"x"}] gives the
// header a, b and the rows "", 1 and x, "".
Result<std::vector<Row>> jsonList(std::string_view text) {
  Json j = VF_TRY(json::Parse(text));
  if (!j.is_array()) return Errorf("json: cannot unmarshal %s into list", typeName(j));
  if (j.empty()) return ErrEmptyJSONArray;
  std::set<std::string> keys;
  for (const Json& obj : j) {
    // A null element adds no keys; the second pass makes it a row of empty cells, which Rect
    // drops.
    if (obj.is_null()) continue;
    if (!obj.is_object())
      return Errorf("json: cannot unmarshal %s into list element of type object", typeName(obj));
    for (auto it = obj.begin(); it != obj.end(); ++it) keys.insert(it.key());
  }
  // The views point into the strings of keys, so that set must stay unchanged while this map is in
  // use. The size before each insertion is the next column number, which follows the sorted order.
  std::map<std::string_view, size_t> column;
  for (const std::string& k : keys) column.emplace(k, column.size());
  std::vector<Row> rows;
  rows.reserve(j.size() + 1);
  rows.emplace_back(keys.begin(), keys.end());
  for (const Json& obj : j) {
    Row row(keys.size());
    if (obj.is_object())
      for (auto it = obj.begin(); it != obj.end(); ++it)
        row[column.at(it.key())] = cellValue(it.value());
    rows.push_back(std::move(row));
  }
  return Rect(std::move(rows));
}

}  // namespace

// ---- normal form ------------------------------------------------------------

rowShape shapeOf(const Row& row) {
  rowShape s;
  // Searches from the right for the last non-blank cell over the whole row; its position, capped
  // at MaxColumns, is the width.
  for (size_t i = row.size(); i > 0; --i) {
    if (!text::TrimSpace(row[i - 1]).empty()) {
      s.width = std::min(i, MaxColumns);
      break;
    }
  }
  const size_t n = std::min(row.size(), MaxColumns);
  // Looks only at the columns that will survive. A row whose sole text lies beyond MaxColumns
  // still has full width but is not kept.
  for (size_t i = 0; i < n && !s.kept; ++i) s.kept = !text::TrimSpace(row[i]).empty();
  return s;
}

// Trims each cell, pads or cuts each row to the width and drops blank rows. It takes the rows by
// value because it moves cells out of them.
std::vector<Row> rectWithWidth(std::vector<Row> rows, size_t width) {
  width = std::min(width, MaxColumns);
  std::vector<Row> out;
  out.reserve(std::min(rows.size(), MaxRows));
  for (Row& in : rows) {
    // Counts the rows already kept, so blank ones do not use up the limit.
    if (out.size() >= MaxRows) break;
    Row row(width);
    bool blank = true;
    const size_t n = std::min(in.size(), width);
    for (size_t i = 0; i < n; ++i) {
      std::string& cell = in[i];
      std::string_view t = text::TrimSpace(cell);
      if (t.empty()) continue;
      blank = false;
      // Equal sizes mean nothing was trimmed, so the string can be moved. Otherwise the trimmed
      // part is copied, as t is a view into the cell.
      if (t.size() == cell.size()) {
        row[i] = std::move(cell);
      } else {
        row[i].assign(t);
      }
    }
    if (!blank) out.push_back(std::move(row));
  }
  return out;
}

// The width comes from all rows, including those past MaxRows. Rows a and b, c have widths 1 and
// 2, so the first is padded to a, "".
std::vector<Row> Rect(std::vector<Row> rows) {
  size_t width = 0;
  for (const Row& r : rows) width = std::max(width, shapeOf(r).width);
  return rectWithWidth(std::move(rows), width);
}

// ---- decoding ---------------------------------------------------------------

Result<std::string> decodeGBK(std::string_view data) {
  // Two-byte codes go through glibc's GB18030 table, which maps the whole GBK
  // code space (user-defined areas included) as browsers do for "gbk"; single
  // bytes are handled here as the web's GBK decoder does.
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  // Failure is reported as -1, not null, so it has to be caught before closer takes the descriptor
  // and would try to close it.
  if (cd == reinterpret_cast<iconv_t>(-1)) return ErrEncoding;
  std::unique_ptr<void, iconvCloser> closer(cd);
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(data.size() + data.size() / 2);
  // Neighbouring two-byte codes are gathered into one run, so iconv is called once per run and not
  // once per character.
  size_t pairsFrom = 0, pairsLen = 0;
  auto flush = [&]() -> bool {
    if (pairsLen == 0) return true;
    bool ok = convertPairs(cd, data.substr(pairsFrom, pairsLen), out);
    pairsLen = 0;
    return ok;
  };
  for (size_t i = 0; i < data.size();) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < data.size()) {
      const auto t = static_cast<unsigned char>(data[i + 1]);
      // A four-byte GB18030 code has a digit as its second byte, which fails this test, so
      // convertPairs is given pairs only.
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
        if (pairsLen == 0) pairsFrom = i;
        pairsLen += 2;
        i += 2;
        continue;
      }
    }
    // The waiting run goes out before the single byte, or the characters would change places.
    if (!flush()) return ErrEncoding;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c == 0x80) {
      out.append("\xE2\x82\xAC");  // the euro sign of code page 936
    } else {
      out.append(replacement);  // 0xFF, a lead byte without a valid trail byte
    }
    // A lead byte without a valid trail byte uses up one byte only: 0x81 followed by "1" gives
    // U+FFFD and then "1".
    ++i;
  }
  // Text that ends in a two-byte code still has its last run waiting.
  if (!flush()) return ErrEncoding;
  return out;
}

Result<std::string> decode(std::string_view data) {
  if (data.size() > 2 && data.starts_with(bom)) data.remove_prefix(bom.size());
  // UTF-8 is tested first because decodeGBK rejects no byte sequence; it would turn UTF-8 text
  // into other characters without an error.
  if (text::ValidUTF8(data)) return std::string(data);
  return decodeGBK(data);
}

char delimiter(std::string_view text) {
  // Without a line feed the whole text is the first line.
  const std::string_view first = text.substr(0, text.find('\n'));
  const char candidates[] = {'\t', ';', ','};
  char best = ',';
  size_t bestCount = 0;
  for (char c : candidates) {
    const auto n = static_cast<size_t>(std::count(first.begin(), first.end(), c));
    // Only a higher count wins, so a tie goes to the earlier candidate: a;b,c is split at the
    // semicolon. A line with none of the three falls back to the comma.
    if (n > bestCount) {
      best = c;
      bestCount = n;
    }
  }
  return best;
}

// ---- readers ----------------------------------------------------------------

Result<std::vector<Row>> ParseText(std::string_view text) {
  if (text.starts_with(bom)) text.remove_prefix(bom.size());
  if (text::TrimSpace(text).empty()) return ErrNoContent;
  csvReader reader(text, delimiter(text));
  // Rows past the cap still widen the table, so they are measured, not kept.
  std::vector<Row> rows;
  size_t width = 0;
  Row rec;
  while (reader.next(rec)) {
    const rowShape s = shapeOf(rec);
    width = std::max(width, s.width);
    // Blank records are not stored and so do not count towards MaxRows; next clears the moved-from
    // record.
    if (s.kept && rows.size() < MaxRows) rows.push_back(std::move(rec));
  }
  rows = rectWithWidth(std::move(rows), width);
  // Text such as ",," passes the first check but leaves no row.
  if (rows.empty()) return ErrNoContent;
  return rows;
}

// The first character after white space picks the form: an object with columns and rows, or a list
// of objects.
Result<std::vector<Row>> ParseJSON(std::string_view data) {
  if (data.starts_with(bom)) data.remove_prefix(bom.size());
  const std::string_view t = text::TrimSpace(data);
  if (t.empty()) return ErrNoContent;
  if (t[0] == '{') return jsonObject(t);
  if (t[0] == '[') return jsonList(t);
  return ErrBadJSONTable;
}

Result<std::vector<Row>> Parse(std::string_view name, std::string_view data) {
  std::string ext;
  // A dot counts only if no slash or backslash follows it, so a dot in a folder name gives no
  // extension.
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && name.find_first_of("/\\", dot) == std::string_view::npos)
    ext = text::ToLower(name.substr(dot));
  // Refused by name, before the content is looked at.
  if (ext == ".xls") return ErrLegacyXLS;
  if (ext == ".json") return ParseJSON(data);
  if (ext == ".xlsx" || ext == ".xlsm") return ParseXLSX(data);
  // XLSX files are zip archives, which begin with PK, so a workbook is recognised under another
  // extension or none.
  if (data.size() > 4 && data.starts_with("PK")) return ParseXLSX(data);
  // Decoding stays alive in a local string because ParseText and its reader work on views of it.
  std::string text = VF_TRY(decode(data));
  return ParseText(text);
}

}  // namespace vf::table
