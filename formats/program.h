// The frame that tilepak and tilerip share: the banner, the usage line when
// there is no argument, and a fatal error turned into its message and
// status 1 once everything the run held has been released.
#pragma once

// banner: one line of 41 characters. run: the work, given a first argument.
int run_program_frame(const char* banner, const char* usage, int argc,
                      char** argv, int (*run)(int argc, char** argv));
