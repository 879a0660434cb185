// emscripten's libc starts with a umask of 0777, which its file system never
// applies but which a program reads back: a new file given the mode a plain
// create would (0666 less the umask) could not be opened again. Every
// program of the browser edition, tests too, starts with the usual one.
#include <sys/stat.h>

namespace {

const mode_t startup_umask = ::umask(022);

}  // namespace
