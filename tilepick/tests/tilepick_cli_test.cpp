// tilepick run as a user runs it: whole files given back, parts cut, joined
// and turned round, blocks chosen by their fields, every refusal with its
// message and OUT as it was, and damaged files refused or copied exactly.
#include <gtest/gtest.h>

#include <functional>

#include "tilepick_cli.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool measured_memory = false;  // the sanitizer's shadow memory counts too
#else
// Only without the address sanitizer does DamagedFilesRefusedOrCopiedExactly also hold each run
// under 64 MB of resident memory.
constexpr bool measured_memory = true;
#endif

// SAMPLE_DIR is a string macro pasted onto the name. The tests assume the sample holds 14 blocks
// (0-13).
std::string sample() { return read_file(SAMPLE_DIR "/sample.dt1"); }

// Blocks of the shapes tilepak writes, and bytes a copy keeps that it
// leaves zero.
std::vector<fixture_block> shapes() {
  // A floor with two sub-tiles in different formats, so a copy must carry both kinds of data.
  fixture_block fl = floor_block();
  fl.header.main_index = 3;
  fl.header.subtile_flags = {1, 0, 4};
  fl.subtiles.push_back(subtile(64, 0, format_raw_diamond, byte_buffer(256, 9)));
  fl.subtiles.push_back(subtile(48, 8, format_rle_floor, {14, 4, 1, 2, 3, 4, 0, 0}));
  fixture_block wall = wall_block(-96, 19);
  // The nonzero reserved_3 byte and reserved_2 field make a byte comparison fail if a copy rewrote
  // them.
  wall.header.reserved_3[11] = 5;
  wall.subtiles.push_back(subtile(0, -32, format_rle_wall, {0, 2, 9, 9, 0, 0}));
  wall.subtiles.back().header.reserved_2 = 0x5678;
  // A sub-tile with no data gives a zero-length area to carry over.
  wall.subtiles.push_back(subtile(32, -32, format_rle_wall, {}));
  // floor_block(true) is the animated floor, as the kind cases further down pair it.
  return {fl, wall_block(0, 13), wall, floor_block(true)};
}

// Twelve blocks: each shape three times over.
std::string twelve_blocks() {
  // Twelve blocks, so the refusals in walls.dt1 report "has 12 blocks".
  std::vector<fixture_block> blocks;
  for (int i = 0; i < 3; ++i)
    for (const fixture_block& b : shapes()) blocks.push_back(b);
  return as_string(make_dt1(blocks));
}

// Joins with commas and puts no comma before the first part, so 4000 copies of "0" give
// "0,0,...,0".
std::string joined(const std::vector<std::string>& parts) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : ",") + p;
  return s;
}

// A 768-byte palette file, with each byte set to i*3 and wrapping past 255, so tilerip has a -pal
// to read.
void write_palette(const std::string& path) {
  std::string bytes(768, '\0');
  for (int i = 0; i < 768; ++i) bytes[size_t(i)] = char(i * 3);
  write_file(path, bytes);
}

}  // namespace

// With no arguments, the usage line is printed after the banner and the status is 0, not an error.
TEST(TilepickCli, NoArgumentPrintsUsage) {
  temp_dir dir;
  const run_result r = tilepick(dir, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, pick_banner +
                       "syntaxe : tilepick <out.dt1> <in.dt1> [-blocks <list>] [-orientation <n>] "
                       "[-main <n>] [-sub <n>] ...\n");
}

TEST(TilepickCli, EveryBlockInOrderIsTheFileAgain) {
  const std::pair<const char*, std::string> files[] = {
      {"sample", sample()}, {"shapes", twelve_blocks()}};
  for (const auto& [name, file] : files) {
    // n is read from the block count at offset 268 of the file's own header.
    const int32_t n = blocks_in(file);
    for (const std::vector<std::string>& list :
         {std::vector<std::string>{}, {"-blocks", "0-" + std::to_string(n - 1)}}) {
      temp_dir dir;
      write_file(dir / "in.dt1", file);
      std::vector<std::string> args = {"out.dt1", "in.dt1"};
      args.insert(args.end(), list.begin(), list.end());
      const run_result r = tilepick(dir, args);
      EXPECT_EQ(r.status, 0) << name;
      EXPECT_EQ(r.out, pick_banner + "opening in.dt1\n" + std::to_string(n) +
                           " blocks picked from in.dt1\nsaving out.dt1\ndone\n");
      EXPECT_TRUE(read_file(dir / "out.dt1") == file) << name;
      // Only the input and output are left, so no temporary file remains beside OUT.
      EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"in.dt1", "out.dt1"}));
    }
  }
}

// Two parts written separately and then joined without -blocks must rebuild the sample exactly.
TEST(TilepickCli, SplitInTwoAndJoinedIsTheFileAgain) {
  temp_dir dir;
  write_file(dir / "sample.dt1", sample());
  ASSERT_EQ(tilepick(dir, {"a.dt1", "sample.dt1", "-blocks", "0-5"}).status, 0);
  ASSERT_EQ(tilepick(dir, {"b.dt1", "sample.dt1", "-blocks", "6-13"}).status, 0);
  // The first part on its own must also be laid out as tilepak lays one.
  expect_blocks(read_file(dir / "a.dt1"), sample(), counting(0, 5));
  const run_result r = tilepick(dir, {"whole.dt1", "a.dt1", "b.dt1"});
  EXPECT_EQ(r.status, 0);
  // Every file is opened before any "picked" line is printed, and the counts follow in argument
  // order.
  EXPECT_EQ(r.out, pick_banner + "opening a.dt1\nopening b.dt1\n6 blocks picked from a.dt1\n"
                                 "8 blocks picked from b.dt1\nsaving whole.dt1\ndone\n");
  EXPECT_TRUE(read_file(dir / "whole.dt1") == sample());
}

// N-0 turns the set round; a number twice is a copy; a file named twice is
// read once, and blocks come in the order the arguments give them.
TEST(TilepickCli, BackwardsCopiesAndSeveralFiles) {
  // Each expected block is a pointer to its source file plus an index. block_bytes blanks the area
  // offset, so only the content is compared here.
  const std::string in = sample(), other = twelve_blocks();
  struct pick_case {
    std::vector<std::string> args;
    std::vector<std::pair<const std::string*, int32_t>> blocks;
    std::string said;
  };
  std::vector<std::pair<const std::string*, int32_t>> reversed;
  for (int32_t b : counting(13, 0)) reversed.push_back({&in, b});
  // In the third case in.dt1 is named twice but has one "opening" line, while its picks still land
  // in argument order around other.dt1's.
  const pick_case cases[] = {
      {{"in.dt1", "-blocks", "13-0"}, reversed, "opening in.dt1\n14 blocks picked from in.dt1\n"},
      {{"in.dt1", "-blocks", "3,3,0-1"}, {{&in, 3}, {&in, 3}, {&in, 0}, {&in, 1}},
       "opening in.dt1\n4 blocks picked from in.dt1\n"},
      {{"in.dt1", "-blocks", "2", "other.dt1", "-blocks", "11,0", "in.dt1", "-blocks", "5"},
       {{&in, 2}, {&other, 11}, {&other, 0}, {&in, 5}},
       "opening in.dt1\nopening other.dt1\n1 block picked from in.dt1\n"
       "2 blocks picked from other.dt1\n1 block picked from in.dt1\n"},
  };
  for (const pick_case& c : cases) {
    temp_dir dir;
    write_file(dir / "in.dt1", in);
    write_file(dir / "other.dt1", other);
    std::vector<std::string> args = {"out.dt1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result r = tilepick(dir, args);
    EXPECT_EQ(r.status, 0) << c.said;
    EXPECT_EQ(r.out, pick_banner + c.said + "saving out.dt1\ndone\n");
    const std::string out = read_file(dir / "out.dt1");
    ASSERT_EQ(blocks_in(out), int32_t(c.blocks.size())) << c.said;
    for (size_t i = 0; i < c.blocks.size(); ++i)
      EXPECT_EQ(block_bytes(out, int32_t(i)), block_bytes(*c.blocks[i].first, c.blocks[i].second))
          << c.said << " block " << i;
  }
  // Laid out as tilepak lays it, throughout.
  temp_dir dir;
  write_file(dir / "in.dt1", in);
  ASSERT_EQ(tilepick(dir, {"out.dt1", "in.dt1", "-blocks", "13-0"}).status, 0);
  // block_bytes ignores where areas lie, so expect_blocks checks separately that the reversed
  // output is laid out contiguously.
  expect_blocks(read_file(dir / "out.dt1"), in, counting(13, 0));
}

TEST(TilepickCli, TrimsAFileInPlace) {
  temp_dir dir;
  write_file(dir / "x.dt1", sample());
  // OUT is also the input, so the input must be read in full before it is replaced, and no other
  // file may be left.
  const run_result r = tilepick(dir, {"x.dt1", "x.dt1", "-blocks", "2-4"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, pick_banner + "opening x.dt1\n3 blocks picked from x.dt1\nsaving x.dt1\ndone\n");
  expect_blocks(read_file(dir / "x.dt1"), sample(), {2, 3, 4});
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"x.dt1"});
}

// The fields are read from the file's own header bytes here.
TEST(TilepickCli, ChosenByOrientationMainAndSub) {
  const std::string in = sample();
  // Offsets 20, 24 and 28 of a 96-byte block header are the fields the cases pair with
  // -orientation, -main and -sub.
  const auto field = [&](int32_t b, size_t offset) { return le32(in, size_t(276 + 96 * b) + offset); };
  struct field_case {
    std::vector<std::string> args;
    std::function<bool(int32_t)> takes;
    std::vector<int32_t> from;
  };
  // The filters apply after -blocks and keep its order and duplicates, as the last two cases show;
  // "-main_index" is accepted as a spelling of -main.
  const field_case cases[] = {
      {{"-orientation", "0"}, [&](int32_t b) { return field(b, 20) == 0; }, counting(0, 13)},
      {{"-main", "1"}, [&](int32_t b) { return field(b, 24) == 1; }, counting(0, 13)},
      {{"-orientation", "1", "-sub", "0"},
       [&](int32_t b) { return field(b, 20) == 1 && field(b, 28) == 0; }, counting(0, 13)},
      {{"-blocks", "13-0", "-orientation", "0"}, [&](int32_t b) { return field(b, 20) == 0; },
       counting(13, 0)},
      {{"-main_index", "2", "-blocks", "5,1,2,2"}, [&](int32_t b) { return field(b, 24) == 2; },
       {5, 1, 2, 2}},
  };
  for (const field_case& c : cases) {
    std::vector<int32_t> expected;
    for (int32_t b : c.from)
      if (c.takes(b)) expected.push_back(b);
    // These guards keep each case meaningful: the filter must keep at least one block but not all
    // 14.
    ASSERT_FALSE(expected.empty()) << c.args[1];
    ASSERT_LT(expected.size(), 14u) << c.args[1];
    temp_dir dir;
    write_file(dir / "in.dt1", in);
    std::vector<std::string> args = {"out.dt1", "in.dt1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result r = tilepick(dir, args);
    EXPECT_EQ(r.status, 0) << r.out;
    // Only the count line is checked here, by search; the blocks themselves are checked by
    // expect_blocks.
    EXPECT_NE(r.out.find("\n" + std::to_string(expected.size()) + " block"), std::string::npos) << r.out;
    expect_blocks(read_file(dir / "out.dt1"), in, expected);
  }
}

// Each refusal names the file and the value, ends with status 1 and leaves
// OUT as it was: absent stays absent, an earlier one stays.
TEST(TilepickCli, Refusals) {
  struct refusal {
    std::vector<std::string> args;
    std::string said;
  };
  // The shared tail of every refusal for a bad list item.
  const std::string nothing = " is not a block number or a range A-B\n";
  // Errors in the list or options appear before any "opening" line, so arguments are checked
  // before a file is read. A block past the end is caught after opening, and the first bad number
  // in written order is the one named ("0,13-2" names 13).
  const refusal cases[] = {
      {{"out.dt1", "walls.dt1", "-blocks", "12"},
       "opening walls.dt1\nwalls.dt1 has 12 blocks: there is no block 12\n"},
      {{"out.dt1", "walls.dt1", "-blocks", "0,13-2"},
       "opening walls.dt1\nwalls.dt1 has 12 blocks: there is no block 13\n"},
      {{"out.dt1", "walls.dt1", "-blocks", "1", "walls.dt1", "-blocks", "0-20"},
       "opening walls.dt1\n1 block picked from walls.dt1\n"
       "walls.dt1 has 12 blocks: there is no block 20\n"},
      {{"out.dt1", "walls.dt1", "-blocks", "3-"}, "walls.dt1 -blocks \"3-\": \"3-\"" + nothing},
      {{"out.dt1", "walls.dt1", "-blocks", "a"}, "walls.dt1 -blocks \"a\": \"a\"" + nothing},
      {{"out.dt1", "walls.dt1", "-blocks", "-1"}, "walls.dt1 -blocks \"-1\": \"-1\"" + nothing},
      {{"out.dt1", "walls.dt1", "-blocks", ""}, "walls.dt1 -blocks \"\": the list is empty\n"},
      {{"out.dt1", "walls.dt1", "-blocks"}, "walls.dt1 -blocks: no list follows\n"},
      {{"out.dt1", "walls.dt1", "-blocks", "1", "-blocks", "2"}, "walls.dt1 -blocks is given twice\n"},
      {{"out.dt1", "walls.dt1", "-main", "x"},
       "walls.dt1 -main \"x\": not a number from -2147483648 to 2147483647\n"},
      {{"out.dt1", "walls.dt1", "-sub"}, "walls.dt1 -sub: no number follows\n"},
      {{"out.dt1", "walls.dt1", "-block", "1"},
       "-block is not an option of tilepick: -blocks, -orientation, -main and -sub follow the "
       "file they pick from\n"},
      {{"out.dt1", "-blocks", "1", "walls.dt1"},
       "-blocks comes before any dt1 file: name the file it picks from first\n"},
      {{"-blocks", "1", "walls.dt1"},
       "-blocks is an option: the first argument names the dt1 file to write\n"},
      {{"out.dt1"}, "nothing to pick from: name a dt1 file after out.dt1\n"},
      {{"out.dt1", "walls.dt1", "none.dt1"}, "opening walls.dt1\ncan't open none.dt1\n"},
      {{"out.dt1", "notes.txt"}, "opening notes.txt\npossibly not a dt1 file, stop\n"},
      {{"out.dt1", "walls.dt1", "-orientation", "0", "-main", "99"},
       "opening walls.dt1\n0 blocks picked from walls.dt1\nnothing picked: out.dt1 would hold no block\n"},
  };
  // Every other case with an earlier OUT.
  bool earlier = false;
  for (const refusal& c : cases) {
    // Alternates, so the first case and every second one after it start with an earlier OUT.
    earlier = !earlier;
    temp_dir dir;
    write_file(dir / "walls.dt1", twelve_blocks());
    write_file(dir / "notes.txt", "hello\n");
    if (earlier) write_file(dir / "out.dt1", "earlier");
    const run_result r = tilepick(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.said;
    EXPECT_EQ(r.out, pick_banner + c.said);
    // walls.dt1 and notes.txt, plus out.dt1 only when it was there before: a refusal creates no
    // file.
    EXPECT_EQ(list_dir(dir.path()).size(), earlier ? 3u : 2u) << c.said;
    if (earlier) {
      EXPECT_EQ(read_file(dir / "out.dt1"), "earlier") << c.said;
    }
  }
}

// A kind's blocks past what tilerip places on one sheet are refused; the
// most it places, tilerip rips.
TEST(TilepickCli, NoMoreBlocksOfAKindThanTileripPlaces) {
  struct kind_case {
    const char* name;
    fixture_block block;
    int32_t most;
    bool rip;  // the floors' sheet at its largest is 52 MB: not ripped here
  };
  const kind_case cases[] = {
      {"upper walls", wall_block(0, 1), 409, true},
      {"lower walls", wall_block(0, 16), 409, true},
      {"static floors", floor_block(), 4094, false},
      {"animated floors", floor_block(true), 4094, false},
  };
  for (const kind_case& c : cases) {
    temp_dir dir;
    // The input holds one block more than the most, so tilerip refuses it whole but rips a pick of
    // blocks 1..most.
    write_file(dir / "in.dt1", as_string(make_dt1(std::vector<fixture_block>(size_t(c.most + 1), c.block))));
    write_palette(dir / "p.dat");
    run_result r = tilepick(dir, {"out.dt1", "in.dt1", "-blocks", "1-" + std::to_string(c.most)});
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
    if (c.rip) {
      EXPECT_EQ(run_program(TILERIP_PATH, {"out.dt1", "-pal", "p.dat"}, dir.path()).status, 0) << c.name;
      EXPECT_EQ(run_program(TILERIP_PATH, {"in.dt1", "-pal", "p.dat"}, dir.path()).status, 1) << c.name;
    }
    // Adding block 0 again brings the kind to most+1. The refusal comes after that file's count
    // line, before any "saving", and more.dt1 is never created.
    r = tilepick(dir, {"more.dt1", "in.dt1", "-blocks", "1-" + std::to_string(c.most), "in.dt1",
                       "-blocks", "0"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, pick_banner + "opening in.dt1\n" + std::to_string(c.most) +
                         " blocks picked from in.dt1\nmore.dt1 would hold more " + c.name +
                         " than tilerip can place on a sheet (" + std::to_string(c.most) + ")\n");
    EXPECT_FALSE(file_exists(dir / "more.dt1"));
  }
  // All four at their most: 9006 blocks.
  temp_dir dir;
  std::vector<fixture_block> all;
  // The limit is per kind: all four kinds at their most together are still copied exactly.
  for (const kind_case& c : cases) all.insert(all.end(), size_t(c.most), c.block);
  write_file(dir / "in.dt1", as_string(make_dt1(all)));
  const run_result r = tilepick(dir, {"out.dt1", "in.dt1"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(read_file(dir / "out.dt1") == read_file(dir / "in.dt1"));
}

// 4000 copies of a block of 600,000 bytes would be 2.4 GB: refused before
// anything is written, in little time and memory.
TEST(TilepickCli, NoLargerThanADt1FilesOffsetsHold) {
  fixture_block big = floor_block();
  big.subtiles.push_back(subtile(64, 0, format_rle_floor, byte_buffer(600000, 1)));
  temp_dir dir;
  write_file(dir / "big.dt1", as_string(make_dt1({big})));
  const run_result r = tilepick(dir, {"out.dt1", "big.dt1", "-blocks",
                                      joined(std::vector<std::string>(4000, "0"))});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, pick_banner + "opening big.dt1\nout.dt1 would pass 2 GB, more than a dt1 "
                                 "file's offsets hold\n");
  EXPECT_FALSE(file_exists(dir / "out.dt1"));
  EXPECT_LT(r.seconds, 10.0);
}

// The shapes tilerip is tested against: refused with no output, or copied
// with every block as the file holds it; quickly, in little memory.
TEST(TilepickCli, DamagedFilesRefusedOrCopiedExactly) {
  fixture_block wall = wall_block(-64);
  wall.subtiles.push_back(subtile(0, -32, format_rle_wall, {0, 2, 9, 9, 0, 0}));
  fixture_block fl = floor_block();
  fl.subtiles.push_back(subtile(64, 0, format_raw_diamond, byte_buffer(256, 3)));
  const byte_buffer two = make_dt1({wall, fl});
  byte_buffer kilobyte = two;
  kilobyte.resize(1024);
  // The first sub-tile header follows the 276-byte file header and the two 96-byte block headers,
  // at 468.
  const size_t first_subtile = 276 + 2 * 96;
  // Takes the buffer by value, so each case changes its own copy.
  const auto with = [](byte_buffer f, size_t at, int32_t v) {
    put_i32_at(f, at, v);
    return f;
  };
  // Keeps only the first size bytes of the two-block file.
  const auto cut = [&](size_t size) { return byte_buffer(two.begin(), two.begin() + long(size)); };
  fixture_block shared = wall_block(-32);
  shared.subtiles.push_back(subtile(0, -32, format_rle_wall, {0, 1, 7, 0, 0}));
  shared.subtiles.push_back(subtile(32, -32, format_rle_wall, {0, 1, 7, 0, 0}));
  byte_buffer sharing = make_dt1({shared});
  put_i32_at(sharing, 276 + 96 + 20 + 16, 40);  // the second's data is the first's
  // The 5 bytes dropped are exactly the second sub-tile's own data, so it is reachable only
  // through the shared offset. The copy must hold it again in its own place.
  sharing.resize(sharing.size() - 5);

  const std::string refused = ": block 0 cannot be copied as the file holds it: ";
  struct damage_case {
    const char* name;
    byte_buffer file;
    std::vector<std::string> list;
    std::string said;     // after "opening x.dt1\n", when refused
    byte_buffer copied = {};  // what the copy holds: the fixture's own layout
  };
  // The cases show blocks are checked only when picked: a bad count or a damaged block is refused
  // only when a pick reaches it, and picking the whole blocks copies them.
  const damage_case cases[] = {
      // Block 2's header is block 0's area: a sub-tile count of 0x03030303.
      {"blocks claimed", with(kilobyte, 268, INT32_MAX), {},
       "x.dt1: block 2 cannot be copied as the file holds it: its sub-tile headers run outside the file\n"},
      {"blocks claimed, one past the file", with(kilobyte, 268, INT32_MAX), {"-blocks", "0,1,500"},
       "x.dt1: block 500 cannot be copied as the file holds it: its header runs past the end of the file\n"},
      {"blocks claimed, the whole ones", with(kilobyte, 268, INT32_MAX), {"-blocks", "1,0"}, "",
       make_dt1({fl, wall})},
      {"sub-tiles claimed", with(kilobyte, 276 + 80, INT32_MAX), {},
       "x.dt1" + refused + "its sub-tile headers run outside the file\n"},
      {"sub-tiles claimed, the other block", with(kilobyte, 276 + 80, INT32_MAX), {"-blocks", "1"}, "",
       make_dt1({fl})},
      {"data claimed", with(kilobyte, first_subtile + 10, INT32_MAX), {},
       "x.dt1" + refused + "the data of its sub-tile 0 runs outside the file\n"},
      {"sub-tile offset", with(kilobyte, 276 + 72, INT32_MAX), {},
       "x.dt1" + refused + "its sub-tile headers run outside the file\n"},
      {"negative count", with(kilobyte, 268, -1), {}, "error : number of blocks is negative (-1)\n"},
      {"negative sub-tiles", with(kilobyte, 276 + 96 + 80, -3), {"-blocks", "0"},
       "in block 1, not enough memory for -3 tiles\n"},
      {"header only", cut(276), {}, "error : start of blocks (276) >= size of file (276)\n"},
      {"cut in the last data", cut(two.size() - 100), {},
       "x.dt1: block 1 cannot be copied as the file holds it: the data of its sub-tile 0 runs outside the file\n"},
      {"cut in the last data, the first block", cut(two.size() - 100), {"-blocks", "0"}, "",
       make_dt1({wall})},
      {"data anywhere", make_dt1({wall, fl}, true), {}, "", two},
      {"shared data", sharing, {}, "", make_dt1({shared})},
  };
  for (const damage_case& c : cases) {
    temp_dir dir;
    write_file(dir / "x.dt1", as_string(c.file));
    std::vector<std::string> args = {"out.dt1", "x.dt1"};
    args.insert(args.end(), c.list.begin(), c.list.end());
    const run_result r = tilepick(dir, args);
    EXPECT_LT(r.seconds, 5.0) << c.name;
    if (measured_memory) {
      EXPECT_LT(r.max_rss_kb, 64 * 1024) << c.name;
    }
    if (!c.said.empty()) {
      EXPECT_EQ(r.status, 1) << c.name;
      const size_t said = r.out.find("opening x.dt1\n" + c.said);
      // 14 is the length of "opening x.dt1\n", so the message must be the end of the output.
      EXPECT_TRUE(said != std::string::npos && said + 14 + c.said.size() == r.out.size())
          << c.name << "\n" << r.out;
      EXPECT_FALSE(file_exists(dir / "out.dt1")) << c.name;
    } else {
      EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
      EXPECT_TRUE(read_file(dir / "out.dt1") == as_string(c.copied)) << c.name;
    }
  }
}

TEST(TilepickCli, OutputThatCannotBeWritten) {
  temp_dir dir;
  write_file(dir / "walls.dt1", twelve_blocks());
  // The directory does not exist, so saving fails after "saving", with status 1 and no file
  // created.
  const run_result r = tilepick(dir, {"nowhere/out.dt1", "walls.dt1", "-blocks", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, pick_banner + "opening walls.dt1\n1 block picked from walls.dt1\n"
                                 "saving nowhere/out.dt1\ncan't save nowhere/out.dt1\n");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"walls.dt1"});
}
