// The browser edition's WebAssembly module: what the page's worker calls,
// as plain C functions on the module's file system and memory.
#include <emscripten/emscripten.h>

#include <exception>
#include <string>

#include "run_program.h"
#include "view_json.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* tilekit_version() { return TILEKIT_VERSION; }

// A program's run in the current directory; see run_program.
EMSCRIPTEN_KEEPALIVE int tilekit_run(const char* program, const char* args) {
  return run_program(program, args);
}

// view_json's text, or "" when tileview refuses the file; valid until the
// next call.
EMSCRIPTEN_KEEPALIVE const char* tilekit_layout(const char* dt1_path, int flags) {
  static std::string json;
  try {
    json = view_json(dt1_path, flags != 0);
  } catch (const std::exception&) {
    json.clear();
  }
  return json.c_str();
}

}  // extern "C"
