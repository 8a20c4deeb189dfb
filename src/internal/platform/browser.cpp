/*
 * Checks an address's scheme and form before handing it to the desktop, with a separate error for
 * each step that fails.
 */
#include "internal/platform/browser.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "internal/base/format.h"
#include "internal/base/text.h"

namespace vf::platform {

std::function<Result<void>(std::string_view url)> openURL = [](std::string_view url) -> Result<void> {
  const std::string lower = text::ToLower(url);
  if (!lower.starts_with("http://") && !lower.starts_with("https://"))
    return Errorf("platform: only http and https addresses open in the browser: %q", url);
  const QUrl u(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
  if (!u.isValid()) return Errorf("platform: not a valid address: %q", url);
  if (!QDesktopServices::openUrl(u)) return Errorf("platform: no browser opened %q", url);
  return {};
};

}  // namespace vf::platform
