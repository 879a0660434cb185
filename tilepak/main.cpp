/*
 * Program entry: runs tilepak with the graphics library starter.
 */
#include "library.h"
#include "pak_program.h"

int main(int argc, char** argv) { return tilepak_main(argc, argv, start_library); }
