// tileview: a DT1 tile set as one picture, grouped as the game picks its
// blocks, with the sub-tile flags drawn when asked.
#pragma once

#include <string>
#include <vector>

#include "dt1_loader.h"
#include "laid_layout.h"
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

// A set's laid picture, titled as its view.
std::vector<view_page> laid_pages(const tile_set& set, const std::string& name,
                                  const laid_options& laid);
// The DT1 file read into model and its laid picture's pages.
std::vector<view_page> tileview_laid_pages(const std::string& dt1_path, const laid_options& laid,
                                           dt1_model& model);
// The laid picture alone written as the run writes it, its pages returned:
// for the page, which draws the grid apart.
std::vector<view_page> save_laid_view(const std::string& dt1_path, const std::string& palette_path,
                                      const laid_options& laid, dt1_model& model);

// A size and seed as -lay and -seed take them; throws fatal_error with
// -lay's message for a size out of its range.
laid_options laid_options_of(long long size, uint32_t seed);
