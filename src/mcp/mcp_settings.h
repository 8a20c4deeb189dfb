#pragma once
// The MCP section of the settings page: switches for the HTTP service, its
// port, network reach, read-only mode and public address, the access key,
// and the connection texts copied for AI assistants. Every change is saved
// into the settings at once and restarts the service. Interface thread.

#include <string>
#include <string_view>

#include "internal/store/settings.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// The address agents connect to: the public address (with "/mcp" added
// unless it ends so), else http://127.0.0.1 (the LAN address with "lan"
// on, when there is one) at the block's port.
std::string connectURL(const store::MCPSettings& b);
// The first IPv4 address of the machine that is neither loopback nor
// link-local, dotted; "" when there is none.
std::string lanAddress();
// "vfk-…" and the last six digits; "…" for a short key; the catalogue's
// "还没有密钥" for none. The key is never shown whole.
std::string maskedKey(std::string_view key);

// The four copied texts.
std::string mcpPrompt(const store::MCPSettings& b);
std::string claudeCodeCommand(const store::MCPSettings& b);
std::string httpConfig(const store::MCPSettings& b);
std::string stdioConfig();

// Stores the block and restarts the service from it; a failed save sets the
// note and changes nothing else.
void saveMCP(app& a, const store::MCPSettings& block);
// Draws the section; compact stacks titles above controls, titled gives the
// group its title (the classic skin).
void mcpGroups(ui::Frame& f, app& a, bool compact, bool titled);

}  // namespace vf
