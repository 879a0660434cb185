// The graphics library at the edge of the programs that start it: the core
// never sees it.
#pragma once

// Starts the library with no system driver (no window, no display needed),
// colour depth 8, and loading that never converts colour depths; writes past
// a file-size limit fail and are reported.
void start_library();
