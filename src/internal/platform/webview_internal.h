#pragma once
// The web-view login runs in a process of its own (the helper program
// "vellumfield-webview", built beside the program): the web engine and the GL
// stack it needs stay out of the board's process, and a crash or hang of the
// engine costs one login. The two speak over the helper's standard input and
// output, one compact JSON object a line.
//
// To the helper, "op":
//   open    the first line: session, storage, title, url, userAgent,
//           width, height, popupWidth, popupHeight, done, cancel (button texts)
//   close   close every window and end, keeping the session on disk
//   wipe    delete the session's cookies and stored data; the login goes on
// From the helper, "event" (cookies always go out before the event they precede):
//   cookies   cookies: every cookie the session holds now (StoredCookie records)
//   navigating, navigated   url;  title   title;  loaded
//   closed, done, cancel    the user closed the window or pressed a button;
//                           the helper then ends by itself
// The end of the input (the program gone) ends the helper as close does.

namespace vf::platform {

inline constexpr const char* webViewHelperName = "vellumfield-webview";

}  // namespace vf::platform
