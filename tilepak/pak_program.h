// tilepak: compiles a block table and the PCX or PNG sheets beside it into a
// DT1 file.
#pragma once

// The whole run, as the command line gives it: messages on standard output,
// NEW_<table>.dt1 written in the current directory, the exit status
// returned. start_library starts the graphics library where the program
// does, or is null where there is none.
int tilepak_main(int argc, char** argv, void (*start_library)());
