#pragma once
// The process start: the data folder, the "--mcp-stdio" mode, and otherwise
// the windowed application.

namespace vf {

// Runs the program for the command line and returns its exit status. Only
// the first argument counts: "--version" prints the version, "--mcp-stdio"
// serves MCP on standard input and output with no window, tray or
// background task; anything else starts the windowed application. Fatal
// start-up errors are logged with date and time and give 1. Blocks until
// the program ends; call once, from main.
int start(int argc, char** argv);

}  // namespace vf
