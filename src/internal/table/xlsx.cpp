// Reading the first worksheet of an XLSX/XLSM workbook: the archive through
// libzip, the small parts through pugixml, and the worksheet as a stream in
// which each row is cut out and decoded alone, so a sheet is never held whole
// and reading stops at the row cap.

#include "internal/table/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <zip.h>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/table/table_internal.h"

namespace vf::table {

namespace {

// No part is read beyond this, the worksheet included.
constexpr size_t partLimit = 64u << 20;
// Reads start small and double up to chunkSize: most parts are a few
// kilobytes, and a buffer of a full chunk for each was most of their cost.
constexpr size_t firstChunk = 16u << 10;
constexpr size_t chunkSize = 1u << 20;
// No part becomes a tree of more tags than this, and no row or shared string
// (each decoded alone) of more than elementTagLimit: some 15 KB of compressed
// markup would otherwise take hundreds of megabytes as nodes. A full row of
// 16,384 cells has a quarter of the element limit.
constexpr size_t tagLimit = 1u << 20;
constexpr size_t elementTagLimit = 1u << 18;
// A streamed part fails past tagLimit tags outside the elements it cuts out
// (a worksheet's columns, merged cells and the like): 64 MiB of markup beside
// the rows took seconds to scan and read as an empty sheet. No tag, comment
// or CDATA section is longer than a chunk either: one left open would be
// scanned again from its start as every chunk arrives.
constexpr size_t tokenLimit = 1u << 20;
// Real workbooks nest a dozen elements at most; the scanner keeps a name per
// open element, and a row's cells are looked for through its nesting.
constexpr size_t depthLimit = 256;
// More shared strings than this fail the read, as a part over the tag limit
// does: 2 million is past any sheet we keep, and each costs 32 bytes held.
constexpr size_t sharedLimit = 1u << 21;

bool withinTagLimit(std::string_view xml, size_t limit = tagLimit) {
  return static_cast<size_t>(std::count(xml.begin(), xml.end(), '<')) <= limit;
}

struct zipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct zipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string_view localName(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}
bool is(const pugi::xml_node& n, std::string_view local) {
  return n.type() == pugi::node_element && localName(n.name()) == local;
}
pugi::xml_attribute attr(const pugi::xml_node& n, std::string_view local) {
  for (pugi::xml_attribute a : n.attributes())
    if (localName(a.name()) == local) return a;
  return {};
}

// The character data directly inside an element.
std::string textOf(const pugi::xml_node& n) {
  std::string out;
  for (pugi::xml_node c : n.children())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  return out;
}

// The text of a shared or inline string: its own t, then the t of each run.
std::string richText(const pugi::xml_node& n) {
  std::string own, runs;
  for (pugi::xml_node c : n.children()) {
    if (is(c, "t")) {
      own += textOf(c);
    } else if (is(c, "r")) {
      for (pugi::xml_node t : c.children())
        if (is(t, "t")) runs += textOf(t);
    }
  }
  return own + runs;
}

// An integer as Go's strconv.Atoi reads it: optional sign, digits, nothing else.
std::optional<int64_t> atoi64(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return std::nullopt;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}
// An integer attribute as XML decoding into an int field reads it: trimmed,
// empty or absent is 0.
std::optional<int64_t> intAttr(const pugi::xml_attribute& a) {
  if (!a) return 0;
  std::string_view v = text::TrimSpace(a.value());
  if (v.empty()) return 0;
  return atoi64(v);
}

bool parseXML(pugi::xml_document& doc, const std::string& part) {
  if (!withinTagLimit(part)) return false;
  return bool(doc.load_buffer(part.data(), part.size(),
                              pugi::parse_default | pugi::parse_ws_pcdata_single));
}

// ---- the archive ------------------------------------------------------------

class archive {
 public:
  explicit archive(zip_t* za) : za_(za) {
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (name) entries_.emplace(name, static_cast<zip_uint64_t>(i));
    }
  }

  zip_t* get() const { return za_.get(); }
  const std::map<std::string, zip_uint64_t>& entries() const { return entries_; }

  // A part to stream; null when missing or unopenable.
  std::unique_ptr<zip_file_t, zipFileClose> openPart(const std::string& name) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return nullptr;
    return std::unique_ptr<zip_file_t, zipFileClose>(zip_fopen_index(za_.get(), it->second, 0));
  }

  // A whole part up to the limit; nullopt when missing or unopenable. A read
  // error keeps what was read so far.
  std::optional<std::string> readPart(const std::string& name) const {
    auto f = openPart(name);
    if (!f) return std::nullopt;
    std::string out;
    for (size_t chunk = firstChunk; out.size() < partLimit; chunk = std::min(chunk * 2, chunkSize)) {
      const size_t start = out.size();
      const size_t want = std::min(chunk, partLimit - start);
      out.resize(start + want);
      const zip_int64_t n = zip_fread(f.get(), out.data() + start, want);
      out.resize(start + static_cast<size_t>(std::max<zip_int64_t>(n, 0)));
      if (n <= 0) break;
    }
    return out;
  }

 private:
  std::unique_ptr<zip_t, zipDiscard> za_;
  std::map<std::string, zip_uint64_t> entries_;  // sorted by bytes, for the fallback
};

// The relationship id of a workbook's sheet element: its id attribute in the
// officeDocument relationships namespace.
std::string sheetRelID(const pugi::xml_node& sheet) {
  for (pugi::xml_attribute a : sheet.attributes()) {
    std::string_view name = a.name();
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos || name.substr(colon + 1) != "id") continue;
    const std::string decl = "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node n = sheet; n; n = n.parent()) {
      pugi::xml_attribute ns = n.attribute(decl.c_str());
      if (!ns) continue;
      if (std::string_view(ns.value()).ends_with("officeDocument/2006/relationships"))
        return a.value();
      break;
    }
  }
  return "";
}

std::optional<zip_uint64_t> firstSheet(const archive& ar) {
  const auto& entries = ar.entries();
  auto byRelationship = [&]() -> std::optional<zip_uint64_t> {
    auto wb = ar.readPart("xl/workbook.xml");
    pugi::xml_document doc;
    if (!wb || !parseXML(doc, *wb)) return std::nullopt;
    std::optional<std::string> id;
    for (pugi::xml_node sheets : doc.document_element().children()) {
      if (!is(sheets, "sheets")) continue;
      for (pugi::xml_node sheet : sheets.children()) {
        if (is(sheet, "sheet")) {
          id = sheetRelID(sheet);
          break;
        }
      }
      if (id) break;
    }
    if (!id) return std::nullopt;
    auto rels = ar.readPart("xl/_rels/workbook.xml.rels");
    pugi::xml_document relDoc;
    if (!rels || !parseXML(relDoc, *rels)) return std::nullopt;
    for (pugi::xml_node rel : relDoc.document_element().children()) {
      if (!is(rel, "Relationship") || attr(rel, "Id").value() != *id) continue;
      std::string_view target = attr(rel, "Target").value();
      if (target.starts_with('/')) target.remove_prefix(1);
      std::string name = target.starts_with("xl/") ? std::string(target)
                                                   : cleanPath("xl/" + std::string(target));
      auto it = entries.find(name);
      if (it != entries.end()) return it->second;
    }
    return std::nullopt;
  };
  if (auto found = byRelationship()) return found;
  for (auto it = entries.lower_bound("xl/worksheets/"); it != entries.end(); ++it) {
    if (!std::string_view(it->first).starts_with("xl/worksheets/")) break;
    if (std::string_view(it->first).ends_with(".xml")) return it->second;
  }
  return std::nullopt;
}

bool builtinDateFormat(int64_t id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

// Which cell formats (by index) show dates.
std::vector<bool> dateStyles(const archive& ar) {
  auto part = ar.readPart("xl/styles.xml");
  pugi::xml_document doc;
  if (!part || !parseXML(doc, *part)) return {};
  const pugi::xml_node root = doc.document_element();
  std::map<int64_t, bool> custom;
  for (pugi::xml_node fmts : root.children()) {
    if (!is(fmts, "numFmts")) continue;
    for (pugi::xml_node f : fmts.children()) {
      if (!is(f, "numFmt")) continue;
      auto id = intAttr(attr(f, "numFmtId"));
      if (!id) return {};  // the part does not decode
      custom[*id] = isDateFormat(attr(f, "formatCode").value());
    }
  }
  std::vector<bool> styles;
  for (pugi::xml_node xfs : root.children()) {
    if (!is(xfs, "cellXfs")) continue;
    for (pugi::xml_node xf : xfs.children()) {
      if (!is(xf, "xf")) continue;
      auto id = intAttr(attr(xf, "numFmtId"));
      if (!id) return {};
      auto c = custom.find(*id);
      styles.push_back(builtinDateFormat(*id) || (c != custom.end() && c->second));
    }
  }
  return styles;
}

// ---- streamed parts ---------------------------------------------------------

// Streams a part: a small tag scanner keeps XML well-formedness in view
// (nesting, truncation) and cuts out each element of one local name, which the
// caller decodes alone, so a part is never held whole.
class elementStream {
 public:
  // Cuts elements named `local` at `depth` (1: children of the root element),
  // or at any depth when it is 0, though never one inside another.
  elementStream(zip_file_t* f, std::string_view local, size_t depth)
      : f_(f), local_(local), depth_(depth) {}

  // Hands each element's markup to visit, which returns true to stop there.
  // ErrSheetRead for broken markup, a read error or a limit passed; whatever
  // visit fails with, as it is.
  template <class Visit>
  Result<void> read(Visit&& visit) {
    size_t pos = 0;
    while (!stop_) {
      const size_t lt = buf_.find('<', pos);
      if (lt == std::string::npos) {
        if (eof_) break;
        pos = buf_.size();
        more(pos);
        continue;
      }
      size_t end = 0;
      tokenKind kind = scan(lt, end);
      if (kind == tokenKind::Incomplete) {
        if (eof_) return ErrSheetRead;  // cut off inside a tag
        if (buf_.size() - lt > tokenLimit) return limit();
        pos = lt;
        more(pos);  // then scan again, knowing whether more can come
        continue;
      }
      if (kind == tokenKind::Bad) return ErrSheetRead;
      if (end - lt > tokenLimit) return limit();
      std::optional<std::string_view> cut;
      if (kind == tokenKind::Start || kind == tokenKind::Empty) {
        cut = VF_TRY(startTag(lt, end, kind == tokenKind::Empty));
      } else if (kind == tokenKind::End) {
        cut = VF_TRY(endTag(lt, end));
      }
      if (cut) {
        stop_ = VF_TRY(visit(*cut));
      } else if (openStart_ == npos && ++outsideTokens_ > tagLimit) {
        return limit();
      }
      pos = end;
    }
    if (readErr_) return ErrSheetRead;
    if (!stop_ && (!stack_.empty() || openStart_ != npos)) return ErrSheetRead;
    return Ok();
  }

  // Whether reading failed on a tag or depth limit rather than on markup.
  bool overLimit() const { return overLimit_; }

 private:
  static constexpr size_t npos = std::string::npos;
  enum class tokenKind { Incomplete, Bad, Start, Empty, End, Other };

  // Reads the next chunk, first dropping what lies before `keep` (and before
  // an open element). Sets eof_ at the end of the part or on a read error.
  void more(size_t& keep) {
    if (eof_) return;
    const size_t drop = std::min(keep, openStart_);
    if (drop > 0) {
      buf_.erase(0, drop);
      keep -= drop;
      if (openStart_ != npos) openStart_ -= drop;
    }
    if (total_ >= partLimit) {
      eof_ = true;
      return;
    }
    const size_t want = std::min(chunk_, partLimit - total_);
    chunk_ = std::min(chunk_ * 2, chunkSize);
    const size_t start = buf_.size();
    buf_.resize(start + want);
    const zip_int64_t n = zip_fread(f_, buf_.data() + start, want);
    buf_.resize(start + static_cast<size_t>(std::max<zip_int64_t>(n, 0)));
    if (n < 0) readErr_ = true;
    if (n <= 0) {
      eof_ = true;
      return;
    }
    total_ += static_cast<size_t>(n);
  }

  // Classifies the markup at lt and finds its end (one past ">").
  tokenKind scan(size_t lt, size_t& end) {
    auto until = [&](size_t from, std::string_view close) {
      const size_t at = buf_.find(close, from);
      if (at == npos) return tokenKind::Incomplete;
      end = at + close.size();
      return tokenKind::Other;
    };
    const std::string_view rest = std::string_view(buf_).substr(lt);
    if (rest.size() < 2) return eof_ ? tokenKind::Bad : tokenKind::Incomplete;
    if (rest[1] == '?') return until(lt + 2, "?>");
    if (rest[1] == '!') {
      if (rest.size() < 9 && !eof_) return tokenKind::Incomplete;
      if (rest.starts_with("<!--")) return until(lt + 4, "-->");
      if (rest.starts_with("<![CDATA[")) return until(lt + 9, "]]>");
      // A declaration such as DOCTYPE, with an optional internal subset.
      int depth = 0;
      char quote = 0;
      for (size_t i = 2; i < rest.size(); ++i) {
        const char c = rest[i];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          ++depth;
        } else if (c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          end = lt + i + 1;
          return tokenKind::Other;
        }
      }
      return tokenKind::Incomplete;
    }
    char quote = 0;
    for (size_t i = 1; i < rest.size(); ++i) {
      const char c = rest[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '<') {
        return tokenKind::Bad;
      } else if (c == '>') {
        end = lt + i + 1;
        if (rest[1] == '/') return tokenKind::End;
        return rest[i - 1] == '/' ? tokenKind::Empty : tokenKind::Start;
      }
    }
    return tokenKind::Incomplete;
  }

  std::string_view tagName(size_t from, size_t end) const {
    std::string_view s = std::string_view(buf_).substr(from, end - from);
    const size_t stop = s.find_first_of(" \t\r\n/>");
    return s.substr(0, stop);
  }

  Result<std::optional<std::string_view>> startTag(size_t lt, size_t end, bool empty) {
    const std::string_view name = tagName(lt + 1, end);
    if (name.empty()) return ErrSheetRead;
    const bool open = openStart_ == npos && localName(name) == local_ &&
                      (depth_ == 0 || stack_.size() == depth_);
    // An element over the tag limit fails here, before the rest of it is read.
    if (openStart_ != npos && ++openTags_ > elementTagLimit) return limit();
    const std::string_view markup = std::string_view(buf_).substr(lt, end - lt);
    if (empty) return open ? std::optional(markup) : std::nullopt;
    if (stack_.size() >= depthLimit) return limit();
    stack_.emplace_back(name);
    if (open) {
      openStart_ = lt;
      openDepth_ = stack_.size();
      openTags_ = 0;
    }
    return std::nullopt;
  }

  Result<std::optional<std::string_view>> endTag(size_t lt, size_t end) {
    const std::string_view name =
        text::TrimRight(std::string_view(buf_).substr(lt + 2, end - 1 - (lt + 2)), " \t\r\n");
    if (stack_.empty() || stack_.back() != name) return ErrSheetRead;
    stack_.pop_back();
    if (openStart_ != npos && stack_.size() + 1 == openDepth_) {
      const size_t start = openStart_;
      openStart_ = npos;
      return std::optional(std::string_view(buf_).substr(start, end - start));
    }
    return std::nullopt;
  }

  Error limit() {
    overLimit_ = true;
    return ErrSheetRead;
  }

  zip_file_t* f_;
  std::string_view local_;
  size_t depth_;

  std::string buf_;
  size_t chunk_ = firstChunk;  // the size of the next read
  size_t total_ = 0;           // bytes read from the part
  bool eof_ = false;
  bool readErr_ = false;
  bool stop_ = false;
  bool overLimit_ = false;
  std::vector<std::string> stack_;  // names of the open elements
  size_t openStart_ = npos;         // offset in buf_ of the cut element's start tag
  size_t openDepth_ = 0;
  size_t openTags_ = 0;             // start tags read inside the cut element
  size_t outsideTokens_ = 0;        // tags, comments and the like outside any cut element
};

// The shared strings; none when the part is missing or broken, and
// ErrSheetRead when it is over a limit (its cells would read as empty). The
// part streams by; runs of strings are decoded together as fragments, which
// costs a tenth of decoding each alone.
Result<std::vector<std::string>> sharedStrings(const archive& ar) {
  std::vector<std::string> out;
  auto f = ar.openPart("xl/sharedStrings.xml");
  if (!f) return out;
  constexpr size_t batchSize = 256u << 10;
  elementStream stream(f.get(), "si", 1);
  pugi::xml_document doc;
  std::string batch;
  size_t seen = 0;
  auto flush = [&]() -> Result<void> {
    if (batch.empty()) return Ok();
    if (!doc.load_buffer(batch.data(), batch.size(),
                         pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_fragment,
                         pugi::encoding_utf8))
      return ErrSheetRead;
    for (pugi::xml_node si : doc.children()) out.push_back(richText(si));
    batch.clear();
    return Ok();
  };
  auto read = stream.read([&](std::string_view xml) -> Result<bool> {
    if (++seen > sharedLimit) return ErrSheetRead;
    batch += xml;
    if (batch.size() >= batchSize) VF_TRY(flush());
    return false;
  });
  if (read) read = flush();
  if (read) return out;
  if (seen > sharedLimit || stream.overLimit()) return ErrSheetRead;
  return std::vector<std::string>{};
}

// ---- the worksheet ----------------------------------------------------------

// Reads the worksheet's rows as they stream by, up to the row cap.
class sheetReader {
 public:
  sheetReader(zip_file_t* f, const std::vector<std::string>& shared,
              const std::vector<bool>& dates)
      : stream_(f, "row", 0), shared_(shared), dates_(dates) {}

  Result<std::vector<Row>> read() {
    VF_TRY(stream_.read([&](std::string_view xml) -> Result<bool> {
      VF_TRY(decodeRow(xml));
      return gathered_ > static_cast<int64_t>(MaxRows);
    }));
    return std::move(rows_);
  }

 private:
  Result<void> decodeRow(std::string_view xml) {
    if (!withinTagLimit(xml, elementTagLimit)) return ErrSheetRead;
    if (!doc_.load_buffer(xml.data(), xml.size(),
                          pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8))
      return ErrSheetRead;
    const pugi::xml_node row = doc_.first_child();
    int64_t number = 0;
    if (pugi::xml_attribute r = attr(row, "r")) number = atoi64(r.value()).value_or(0);
    Row cells;
    int64_t next = 0;
    VF_TRY(decodeCells(row, cells, next));
    // Gap rows before this one only count toward the cap; Rect would drop them.
    if (number > 0 && number - 1 > gathered_)
      gathered_ = std::min<int64_t>(number - 1, static_cast<int64_t>(MaxRows) + 1);
    rows_.push_back(std::move(cells));
    ++gathered_;
    return Ok();
  }

  Result<void> decodeCells(const pugi::xml_node& parent, Row& cells, int64_t& next) {
    for (pugi::xml_node n : parent.children()) {
      if (n.type() != pugi::node_element) continue;
      if (!is(n, "c")) {
        VF_TRY(decodeCells(n, cells, next));
        continue;
      }
      std::string_view ref, type;
      int64_t style = 0;
      for (pugi::xml_attribute a : n.attributes()) {
        const std::string_view local = localName(a.name());
        if (local == "r") {
          ref = a.value();
        } else if (local == "t") {
          type = a.value();
        } else if (local == "s") {
          auto s = intAttr(a);
          if (!s) return ErrSheetRead;  // the cell does not decode
          style = *s;
        }
      }
      std::string value, inlineText;
      for (pugi::xml_node c : n.children()) {
        if (is(c, "v")) {
          value = textOf(c);
        } else if (is(c, "is")) {
          inlineText = richText(c);
        }
      }
      int64_t col = columnOf(ref);
      if (col < 0) col = next;
      next = col + 1;
      if (col >= static_cast<int64_t>(MaxColumns)) continue;
      const auto at = static_cast<size_t>(col);
      if (cells.size() <= at) cells.resize(at + 1);
      cells[at] = cellText(type, value, inlineText, style);
    }
    return Ok();
  }

  // The column index of a cell reference (A = 0); -1 without leading letters.
  static int64_t columnOf(std::string_view ref) {
    int64_t col = 0;
    size_t i = 0;
    for (; i < ref.size(); ++i) {
      const char c = ref[i];
      int v;
      if (c >= 'A' && c <= 'Z') {
        v = c - 'A' + 1;
      } else if (c >= 'a' && c <= 'z') {
        v = c - 'a' + 1;
      } else {
        break;
      }
      if (col < (int64_t{1} << 40)) col = col * 26 + v;  // far past the kept columns anyway
    }
    return i == 0 ? -1 : col - 1;
  }

  std::string cellText(std::string_view type, std::string& value, std::string& inlineText,
                       int64_t style) const {
    if (type == "b") return text::TrimSpace(value) == "1" ? "TRUE" : "FALSE";
    if (type == "e" || type == "str") return std::move(value);
    if (type == "inlineStr") return std::move(inlineText);
    if (type == "s") {
      auto i = atoi64(text::TrimSpace(value));
      if (!i || *i < 0 || static_cast<uint64_t>(*i) >= shared_.size()) return "";
      return shared_[static_cast<size_t>(*i)];
    }
    auto v = parseFloat(text::TrimSpace(value));
    if (!v) return std::move(value);
    if (style >= 0 && static_cast<uint64_t>(style) < dates_.size() &&
        dates_[static_cast<size_t>(style)]) {
      if (auto t = serialTime(*v)) return FormatTime(*t);
    }
    return FormatFloatF(roundSig(*v, 15), -1);
  }

  elementStream stream_;
  const std::vector<std::string>& shared_;
  const std::vector<bool>& dates_;
  pugi::xml_document doc_;

  std::vector<Row> rows_;
  int64_t gathered_ = 0;  // rows so far, gap rows included
};

}  // namespace

bool isDateFormat(std::string_view code) {
  bool quoted = false, bracketed = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '*' || c == '\\' || c == '_') {
      ++i;
    } else if (c == '[') {
      bracketed = true;
    } else if (c == ']') {
      bracketed = false;
    } else if (!quoted && !bracketed) {
      switch (c) {
        case 'y': case 'Y': case 'd': case 'D': case 'h': case 'H':
        case 's': case 'S': case 'm': case 'M': return true;
        default: break;
      }
    }
  }
  return false;
}

double roundSig(double v, int digits) {
  if (v == 0 || !std::isfinite(v)) return v;
  char buf[64];
  auto w = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
  if (w.ec != std::errc()) return v;
  double out = 0;
  auto r = std::from_chars(buf, w.ptr, out);
  if (r.ec != std::errc()) return v;
  return out;
}

std::optional<Instant> serialTime(double serial) {
  // Past a few hundred thousand years the calendar fields would overflow.
  if (!std::isfinite(serial) || std::fabs(serial) > 1e8) return std::nullopt;
  const double days = std::floor(serial);
  const double secs = std::round((serial - days) * 86400);
  auto t = LocalTime(1899, 12, 30 + static_cast<int>(days));
  if (!t) return std::nullopt;
  t->Sec += static_cast<int64_t>(secs);
  return t;
}

std::string cleanPath(std::string_view p) {
  const bool rooted = p.starts_with('/');
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    const std::string_view part = p.substr(i, j - i);
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!rooted) {
        out.push_back(part);
      }
    } else {
      out.push_back(part);
    }
    i = j + 1;
  }
  std::string s = rooted ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k > 0) s += '/';
    s += out[k];
  }
  return s.empty() ? "." : s;
}

Result<std::vector<Row>> ParseXLSX(std::string_view data) {
  // libzip would open empty bytes as a new, empty archive.
  if (data.empty()) return ErrNotXLSX;
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* src = zip_source_buffer_create(data.data(), data.size(), 0, &zerr);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &zerr) : nullptr;
  zip_error_fini(&zerr);
  if (!za) {
    if (src) zip_source_free(src);
    return ErrNotXLSX;
  }
  const archive ar(za);

  auto sheet = firstSheet(ar);
  if (!sheet) return ErrNoSheet;
  const std::vector<std::string> shared = VF_TRY(sharedStrings(ar));
  const std::vector<bool> dates = dateStyles(ar);

  std::unique_ptr<zip_file_t, zipFileClose> f(zip_fopen_index(ar.get(), *sheet, 0));
  if (!f) return Error(zip_error_strerror(zip_get_error(ar.get())));
  sheetReader reader(f.get(), shared, dates);
  std::vector<Row> rows = Rect(VF_TRY(reader.read()));
  if (rows.empty()) return ErrEmptySheet;
  return rows;
}

}  // namespace vf::table
