/*
 * Runs tilerip on the command line, passing start_library to start the graphics library.
 */
#include "library.h"
#include "rip_program.h"

int main(int argc, char** argv) { return tilerip_main(argc, argv, start_library); }
