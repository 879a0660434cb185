/*
 * Passes the command line to tileview_main and returns its result as the exit status.
 */
#include "view_program.h"

int main(int argc, char** argv) { return tileview_main(argc, argv); }
