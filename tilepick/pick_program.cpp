/*
 * Runs tilepick. read_pick_arguments turns the command line into inputs with their lists and
 * filters, pick_blocks reads each named file once, pick_from_files copies matching blocks into one
 * tile_set, and run writes that set out. One pick_state spans every input, so the per-kind limits
 * and the running file size apply to the whole output, not to each file. Any refusal throws
 * fatal_error, which ends the run before anything is saved.
 */
#include "pick_program.h"

#include <array>
#include <climits>
#include <cstdio>
#include <map>

#include "extract.h"
#include "fatal.h"
#include "file_system.h"
#include "output_file.h"
#include "program.h"

namespace {

constexpr char banner[] = "tilepick 1.0 : blocks of dt1 files to one";
static_assert(sizeof banner - 1 == 41, "the banner is 41 characters wide");

constexpr std::array<const char*, sheet_kinds> kind_names = {
    "animated floors", "static floors", "upper walls", "lower walls"};

std::string counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// tilerip puts every block of a kind on one sheet: a set with more than
// that sheet holds could be neither ripped nor edited.
int64_t most_of_kind(int kind) {
  // Returns n as soon as a plan reaching n + 1 slots gives a sheet wider or taller than
  // max_pcx_side.
  sheet_plan plan;
  for (int64_t n = 0;; ++n) {
    plan.next_x = slot_width * (n + 1);
    const sheet_size s = size_of_sheet(plan, kind);
    if (s.width > max_pcx_side || s.height > max_pcx_side) return n;
  }
}

// of_kind counts the blocks kept per kind against most; size totals the file header plus each
// block's header and area.
struct pick_state {
  const std::string& out;
  tile_set& set;
  std::array<int64_t, sheet_kinds> of_kind{};
  std::array<int64_t, sheet_kinds> most{};
  int64_t size = dt1_header_size;
};

[[noreturn]] void refuse_damaged(const dt1_model& model, const std::string& path, int64_t b) {
  throw fatal_error(path + ": block " + std::to_string(b) +
                    " cannot be copied as the file holds it: " + block_damage(model, b) + "\n");
}

// Adds block b if the filter takes it; true if it did.
bool pick_block(const dt1_model& model, const pick_input& in, int64_t b, pick_state& state) {
  // Checked before the block is read: b must be loaded and its whole header must lie inside the
  // file's bytes.
  const bool header_held = b < int64_t(model.blocks.size()) &&
                           dt1_block_headers_offset + block_header_size * (b + 1) <=
                               int64_t(model.file.size());
  if (!header_held) refuse_damaged(model, in.path, b);
  const loaded_block& block = model.blocks[size_t(b)];
  // The filter comes before the damage check, so a damaged block the filter rejects is skipped
  // without error.
  if (!in.filter.matches(block.header)) return false;
  if (!block_damage(model, b).empty()) refuse_damaged(model, in.path, b);

  loaded_block copy = block;
  classify_block(copy);
  // The count is raised before the comparison, so with most at 3 the fourth block of a kind
  // throws.
  if (++state.of_kind[size_t(copy.kind)] > state.most[size_t(copy.kind)])
    throw fatal_error(state.out + " would hold more " + kind_names[size_t(copy.kind)] +
                      " than tilerip can place on a sheet (" +
                      std::to_string(state.most[size_t(copy.kind)]) + ")\n");
  // Checked before the copy is kept: the set's memory stays within a small
  // multiple of a file the format can hold (a sub-tile held is 40 bytes,
  // written 20).
  state.size += block_header_size + area_size_of(copy);
  if (state.size > INT32_MAX)
    throw fatal_error(state.out + " would pass 2 GB, more than a dt1 file's offsets hold\n");
  state.set.blocks.push_back(std::move(copy));
  return true;
}

int64_t pick_from(const dt1_model& model, const pick_input& in, pick_state& state) {
  std::vector<block_range> ranges = in.ranges;
  // Without -blocks every block is picked, 0 to block_count - 1; a file with no blocks adds no
  // range and gives 0.
  if (!in.listed && model.block_count > 0)
    ranges.push_back({0, model.block_count - 1, "0", std::to_string(model.block_count - 1)});
  // Every end of every range is checked before any block of this input is picked, so a bad list
  // adds nothing from it.
  for (const block_range& r : ranges)
    for (const auto& [n, text] : {std::pair(r.first, &r.first_text), std::pair(r.last, &r.last_text)})
      if (n >= model.block_count)
        throw fatal_error(in.path + " has " + counted(model.block_count, "block", "blocks") +
                          ": there is no block " + *text + "\n");
  int64_t count = 0;
  for (const block_range& r : ranges) {
    const int64_t step = r.last >= r.first ? 1 : -1;
    // Ends are inclusive and the loop stops on b == last, so "7-4" visits 7, 6, 5, 4 and "3-3"
    // visits 3 once.
    for (int64_t b = r.first;; b += step) {
      count += pick_block(model, in, b, state);
      if (b == r.last) break;
    }
  }
  return count;
}

int run(int argc, char** argv) {
  const pick_request request = read_pick_arguments(argc, argv);
  picked_set picked;
  pick_blocks(request, picked);

  report_oversized_writes();
  std::printf("saving %s\n", request.out.c_str());
  output_file out(request.out);
  const byte_sink sink = [&out](const uint8_t* p, size_t n) { return out.write(p, n); };
  // Short-circuits: nothing is written if open fails, and commit runs only after a whole write.
  if (!out.open() || !write_tile_set(picked.set, sink) || !out.commit())
    throw fatal_error("can't save " + request.out + "\n");
  std::printf("done\n");
  return 0;
}

}  // namespace

pick_request read_pick_arguments(int argc, char** argv) {
  pick_request request;
  request.out = argv[1];
  // A lone "-" is accepted as a name; longer words starting with '-' are options and are refused
  // here.
  if (request.out.size() > 1 && request.out[0] == '-')
    throw fatal_error(request.out + " is an option: the first argument names the dt1 file to write\n");
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    // Any other word, "-" included, starts a new input that the options after it apply to, so a
    // file named twice is two inputs.
    if (word.size() < 2 || word[0] != '-') {
      request.inputs.emplace_back();
      request.inputs.back().path = word;
      continue;
    }
    if (request.inputs.empty())
      throw fatal_error(word + " comes before any dt1 file: name the file it picks from first\n");
    pick_input& in = request.inputs.back();
    const std::string at = in.path + " " + word;
    // The dash is dropped, so "-main", "-main_index", "-sub" and "-orientation" map to filter
    // fields as in read_find_text.
    const auto field = filter_field(std::string_view(word).substr(1));
    if (word != "-blocks" && !field)
      throw fatal_error(word + " is not an option of tilepick: -blocks, -orientation, -main and "
                               "-sub follow the file they pick from\n");
    if (i + 1 >= argc)
      throw fatal_error(at + ": " + (field ? "no number" : "no list") + " follows\n");
    // The value is taken as written even when it starts with '-', so "-main -3" sets main to -3.
    const std::string value = argv[++i];
    if (!field) {
      if (in.listed) throw fatal_error(at + " is given twice\n");
      in.ranges = read_block_list(value, in.path);
      in.listed = true;
    } else {
      if (in.filter.*field) throw fatal_error(at + " is given twice\n");
      const std::optional<int32_t> n = read_field_value(value);
      if (!n)
        throw fatal_error(at + " \"" + value + "\": not a number from -2147483648 to 2147483647\n");
      in.filter.*field = *n;
    }
  }
  if (request.inputs.empty())
    throw fatal_error("nothing to pick from: name a dt1 file after " + request.out + "\n");
  return request;
}

void pick_from_files(const pick_request& request, const std::map<std::string, const dt1_model*>& files,
                     tile_set& set, const std::function<void(const pick_input&, int64_t)>& picked) {
  pick_state state{request.out, set};
  for (int k = 0; k < sheet_kinds; ++k) state.most[size_t(k)] = most_of_kind(k);
  for (const pick_input& in : request.inputs) {
    // files.at throws std::out_of_range for a path missing from the map.
    const int64_t count = pick_from(*files.at(in.path), in, state);
    if (picked) picked(in, count);
  }
  if (set.blocks.empty())
    throw fatal_error("nothing picked: " + request.out + " would hold no block\n");
}

void pick_blocks(const pick_request& request, picked_set& picked) {
  std::map<std::string, const dt1_model*> by_path;
  for (const pick_input& in : request.inputs) {
    // A file named by several inputs is read once. Each model sits behind a unique_ptr, so the
    // pointers in by_path stay valid as picked.files grows.
    if (by_path.count(in.path)) continue;
    picked.files.push_back(std::make_unique<dt1_model>());
    dt1_model& model = *picked.files.back();
    read_dt1_file(in.path, model);
    // Blocks past the end of the file are never copied.
    load_dt1(model, 0);
    by_path[in.path] = &model;
  }
  pick_from_files(request, by_path, picked.set, [](const pick_input& in, int64_t count) {
    std::printf("%s picked from %s\n", counted(count, "block", "blocks").c_str(), in.path.c_str());
  });
}

int tilepick_main(int argc, char** argv) {
  return run_program_frame(
      banner,
      "syntaxe : tilepick <out.dt1> <in.dt1> [-blocks <list>] [-orientation <n>] [-main <n>] "
      "[-sub <n>] ...\n",
      argc, argv, run);
}
