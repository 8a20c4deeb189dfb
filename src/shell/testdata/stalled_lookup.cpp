// Preloaded into the real program by the window tests: a name server that
// never answers for the ".stalled.test" names.
#include "internal/net/stalled_lookup_test.h"
