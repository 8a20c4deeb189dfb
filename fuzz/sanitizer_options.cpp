// Defaults of the address sanitizer for every fuzz target.
//
// Freed blocks wait in a quarantine (256 MB by default) to catch uses after
// free, and the process keeps what they took. Targets that parse many small
// strings per input (cookie imports, MCP messages that run scripts) reached the
// 512 MB limit that way while the heap in use stayed at 25-60 MB; a smaller
// quarantine keeps the limit a measure of the targets' own memory.
//
// The sanitizer clears the shadow of every mapping the process makes or drops.
// Below the threshold it writes the zeros, which commits shadow pages that are
// never given back; V8 maps its heap pages (256 KB) at scattered addresses and
// keeps mapping new ones as isolates come and go, so the MCP target's shadow
// grew by about 20 MB per 100,000 inputs until it hit the limit. Clearing by
// remapping above 4 KB of shadow (32 KB of memory) returns those pages.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=64:clear_shadow_mmap_threshold=4096";
}
