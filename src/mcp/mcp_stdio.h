#pragma once
// The "--mcp-stdio" start: the MCP server on standard input and output,
// without window, tray or background loop.

namespace vf {

// Serves MCP on standard input and output over the data folder
// (VELLUMFIELD_DATA, else the default folder) until the input ends. Nothing
// but replies reaches standard output: anything else a library prints there
// goes to standard error. Returns the process's exit code; a serving error
// is logged as fatal and gives 1. Blocks; call once, from main.
int runMCPStdio(int argc, char** argv);

}  // namespace vf
