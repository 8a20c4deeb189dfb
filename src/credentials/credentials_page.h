#pragma once
// The credentials page ("/credentials"): one card per credential record with
// its status, the summary of its secret (never a value), its last error and
// its actions; the manual import panel; the form that creates or edits a
// credential. Interface thread; a button acts in the frame of its click.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "internal/cred/cred.h"
#include "internal/ui/ui.h"

namespace vf {

class app;
struct palette;

inline constexpr std::array<std::string_view, 5> credTypes = {"cookie", "bearer", "token", "basic", "header"};
inline constexpr std::array<std::string_view, 5> credTypeLabels = {"Cookie", "Bearer", "Token", "Basic Auth",
                                                                   "Header"};
inline constexpr std::array<std::string_view, 5> credProviders = {"webview", "browser", "manual", "ego", "cdp"};
inline constexpr std::array<std::string_view, 5> credProviderLabels = {"内置登录窗", "系统浏览器", "手动导入",
                                                                       "Ego 会话", "CDP 调试口"};
inline constexpr std::array<std::string_view, 7> credImportFormats = {"auto",   "cookie", "netscape", "curl",
                                                                      "bearer", "token",  "basic"};
inline constexpr std::array<std::string_view, 7> credImportLabels = {
    "自动识别", "Cookie 字符串", "Netscape cookies.txt", "curl 命令", "Bearer Token", "Token / Header", "Basic Auth"};

void credentialsPage(ui::Frame& f, app& a, bool compact);
void credCard(ui::Frame& f, app& a, bool compact, const palette& p, const cred::Record& r);
void credImportPanel(ui::Frame& f, app& a, bool compact, const palette& p, const cred::Spec& spec);
void credEditFormCard(ui::Frame& f, app& a, bool compact);
// Saves the form through the manager; the outcome goes to the note.
void saveCredForm(app& a);
void editCredRecord(app& a, const cred::Record& r);
// Marks the form gone once the credential it edits is no longer stored,
// whichever page or process deleted it: it keeps what was typed and refuses
// to save.
void seeGoneCredential(app& a);
// The status text and its colour in the frame's palette.
std::pair<std::string, ui::Color> credStatusBadge(std::string_view status, const palette& p);
std::string credProvLabel(std::string_view provider);
// The backend chip's text: which store keeps the vault key.
std::string credBackendLabel(const app& a);

}  // namespace vf
