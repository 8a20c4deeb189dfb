#pragma once
// The interface language and the translation of interface texts.
//
// Every interface text is written in the code as a Chinese literal. In
// English mode `tr` looks the literal up whole in the English catalogue;
// `trMsg` also knows the messages of lower layers (an exact table, patterns
// and prefixes). Format texts are translated before they are filled, so a
// catalogue entry takes the same arguments as its key.
//
// THREAD SAFETY: the language is one atomic value; the tables are read-only
// and built on first use. Every function here may be called from any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/format.h"

namespace vf {

// Sets the interface language: "zh" and "en" as they are; anything else,
// the empty automatic choice included, the answer of systemLang. May run
// "defaults" (the system locale query) and block for it.
void setLang(std::string_view lang);
// "zh" or "en"; "zh" until setLang is first called.
std::string_view currentLang();
// The language the system asks for: the first of VELLUMFIELD_LANG, LC_ALL,
// LC_MESSAGES and LANG that is set to something other than "c" or "posix"
// decides ("zh" for a value beginning "zh", else "en"); without one, the
// system locale query; without that, "zh". Blocks while the query runs.
std::string systemLang();

// The text to show for a Chinese interface text: in English mode its entry
// in the catalogue, else the text itself. An entry's plural choices (below)
// take their plural form here.
std::string tr(std::string_view zh);
// A Chinese format text that counts things, translated and filled with args.
// An English entry writes a word that agrees with a count as a choice
// "{one|other}" after the count: the choice takes its first form when the
// integer argument of the nearest verb before it is 1, else its second
// ("%d {row|rows} · %d {column|columns}"). Chinese has no plural forms.
std::string trCountArgs(std::string_view zh, std::initializer_list<FmtArg> args);
template <class... A>
std::string trCount(std::string_view zh, const A&... args) {
  return trCountArgs(zh, {FmtArg(args)...});
}
std::vector<std::string> trAll(const std::vector<std::string>& texts);
std::vector<std::string> trAll(std::span<const char* const> texts);
// A message of a lower layer in the interface language: fallback numbers,
// the exact message table, the catalogue, the message patterns and the
// known prefixes, in that order; a message that matches nothing is kept.
std::string trMsg(std::string_view msg);
// "" for no error, else trMsg of its message.
std::string trErr(const std::optional<Error>& err);
// What failed, in a few words of the interface language, told by the
// error's kind: a deadline, an HTTP status or an unreachable peer; any
// other error is trErr of it. The whole message is for a tooltip or a page.
std::string trFailure(const Error& err);
// The product name shown in the interface.
std::string appName();

// One row of the English catalogue: the Chinese literal and its English text.
struct CatalogueRow {
  std::string_view zh;
  std::string_view en;
};
// Every row, in table order; no key occurs twice.
std::span<const CatalogueRow> catalogueRows();

}  // namespace vf
