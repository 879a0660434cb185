// tilerip: takes a DT1 file apart into a block table and PCX or PNG sheets.
#pragma once

// The whole run, as the command line gives it: messages on standard output,
// files written where the DT1 name points, the exit status returned.
// start_library starts the graphics library where the program does, or is
// null where there is none.
int tilerip_main(int argc, char** argv, void (*start_library)());
