/*
 * Hands the command line to tilepick_main and returns its exit status.
 */
#include "pick_program.h"

int main(int argc, char** argv) { return tilepick_main(argc, argv); }
