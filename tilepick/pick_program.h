// tilepick: a DT1 file made of blocks picked from DT1 files, each block
// copied as its file holds it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dt1_loader.h"
#include "pick_list.h"
#include "tile_set.h"

// One input file and what is picked from it.
struct pick_input {
  std::string path;
  bool listed = false;  // -blocks given: its ranges, else every block in order
  std::vector<block_range> ranges;
  block_filter filter;
};

struct pick_request {
  std::string out;
  std::vector<pick_input> inputs;
};

// The command line after the program's name: OUT, then each input with its
// options. Throws fatal_error, with the run's message, for one that is
// wrong before any file is read.
pick_request read_pick_arguments(int argc, char** argv);

// Picks from files already loaded (with no zero blocks loaded), by path,
// as pick_blocks does once it has read them, telling `picked` how many
// blocks each input gave.
void pick_from_files(const pick_request& request, const std::map<std::string, const dt1_model*>& files,
                     tile_set& set,
                     const std::function<void(const pick_input&, int64_t)>& picked = nullptr);

// The blocks picked, and the files whose bytes they view.
struct picked_set {
  std::vector<std::unique_ptr<dt1_model>> files;
  tile_set set;
};

// Reads every input once, in the order first named ("opening <file>"),
// then picks from each in turn ("N blocks picked from <file>"). Throws
// fatal_error, with the run's message, for any input or pick refused, and
// for a set that is empty or more than tilerip or the format can hold.
void pick_blocks(const pick_request& request, picked_set& picked);

// The whole run, as the command line gives it: messages on standard output,
// OUT written through a temporary file, the exit status returned.
int tilepick_main(int argc, char** argv);
