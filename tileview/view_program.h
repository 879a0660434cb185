// tileview: a DT1 tile set as one picture, grouped as the game picks its
// blocks, with the sub-tile flags drawn when asked.
#pragma once

#include <string>
#include <vector>

#include "dt1_loader.h"
#include "view_layout.h"

// The whole run, as the command line gives it: messages on standard output,
// the pages written where the DT1 name points, the exit status returned.
int tileview_main(int argc, char** argv);

// The first line of every page: the DT1's name and how many blocks it holds.
std::string view_title(const std::string& name, size_t blocks);

// The DT1 file at dt1_path read into model as the run reads it; a fault is
// a fatal_error with the run's message.
void read_view_model(const std::string& dt1_path, dt1_model& model);

// A set's pages laid out as the run lays out a file's, titled with `name`.
std::vector<view_page> view_pages(const tile_set& set, const std::string& name, bool flags);

// Both, as the run does.
std::vector<view_page> tileview_pages(const std::string& dt1_path, bool flags, dt1_model& model);
