// Defaults of the address sanitizer for every fuzz target.
//
// Freed blocks wait in a quarantine (256 MB by default) to catch uses after
// free, and the process keeps what they took. Targets that parse many small
// strings per input (cookie imports, MCP messages that run scripts) reached the
// 512 MB limit that way while the heap in use stayed at 25-60 MB; a smaller
// quarantine keeps the limit a measure of the targets' own memory.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }
