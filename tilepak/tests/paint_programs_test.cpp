// Sheets as real paint programs save them (tests/paint/make_fixtures.sh made
// them; cases.tsv says what each program did): each packs to the DT1 its
// edit is meant to give, or is refused naming the sheet and a pixel. A sheet
// packed with other colours than the modder painted is the fault caught here.
#include <gtest/gtest.h>

#include <sstream>

#include "compile_table.h"
#include "fatal.h"
#include "reference_oklab.h"
#include "sheet_files.h"
#include "tilepak_cli.h"

namespace {

struct paint_case {
  std::string set;    // the set's folder under the fixtures, or ""
  std::string palette;
  std::string name;   // the fixture folder
  std::string sheet;  // the sheet the program saved
  std::string program;
  bool packs = false;  // or refused
  std::string result;  // the expected DT1, or what the refusal says
  std::string prints;  // the line a sheet packed by colour prints, if any
};

const std::string fixtures = PAINT_FIXTURES;

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  return fields;
}

// Both sets: the sample's, with its palette's twins, and the game-shaped
// one. The columns: case, sheet, program, command, expect, result, prints,
// palette.
std::vector<paint_case> read_cases() {
  std::vector<paint_case> cases;
  for (const auto& [set, palette] : {std::pair<std::string, std::string>{"", "palette.dat"},
                                     {"game/", "game.dat"}}) {
    std::istringstream in(read_file(fixtures + "/" + set + "cases.tsv"));
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      const std::vector<std::string> f = split_tabs(line);
      if (f.size() < 7) continue;
      cases.push_back({set, palette, f[0], f[1], f[2], f[4] == "pack", f[5], f[6]});
    }
  }
  return cases;
}

void PrintTo(const paint_case& c, std::ostream* os) { *os << c.name; }

class PaintPrograms : public testing::TestWithParam<paint_case> {};

TEST(PaintFixtures, EveryCaseIsRead) { EXPECT_GE(read_cases().size(), 25u + 26u); }

TEST_P(PaintPrograms, PacksWhatWasPaintedOrIsRefused) {
  const paint_case& c = GetParam();
  SCOPED_TRACE(c.program + ", " + c.sheet);
  temp_dir dir;
  const std::string set = fixtures + "/" + c.set;
  for (const std::string& name : list_dir(set + c.name))
    write_file(dir / name, read_file(set + c.name + "/" + name));
  write_file(dir / c.palette, read_file(set + c.palette));
  const run_result r = tilepak(dir, {"tiles.txt", "-pal", c.palette});
  if (c.packs) {
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string want = read_file(set + c.result);
    ASSERT_GT(want.size(), 276u) << c.result;
    EXPECT_TRUE(read_file(dir / "NEW_tiles.dt1") == want) << "NEW_tiles.dt1 is not " << c.result;
    // A modder learns from this line that the program renumbered the sheet.
    if (c.prints.empty())
      EXPECT_EQ(r.out.find("packed by colour"), std::string::npos) << r.out;
    else
      EXPECT_NE(r.out.find(c.prints + "\n"), std::string::npos) << r.out;
  } else {
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("\nerror in the .ini file\n" + c.result + ", at line "),
              std::string::npos)
        << r.out;
    for (const std::string& name : list_dir(dir.path()))
      EXPECT_NE(name.rfind("NEW_", 0), 0u) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(SavedSheets, PaintPrograms, testing::ValuesIn(read_cases()),
                         [](const testing::TestParamInfo<paint_case>& info) {
                           std::string name =
                               (info.param.set.empty() ? "" : "game_") + info.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace

// With the nearest colour every colour a palette holds packs as it did, and
// what was refused for its colour packs: pure black, the only colour these
// sheets refuse, goes to the entry nearest it, which is where GIMP puts it.
// Read in this process, every case in one test: a process of its own for
// each costs seconds under Wine, and the command's option has its tests.
TEST(PaintFixtures, WithTheNearestColourHeldColoursPackAsBefore) {
  for (const paint_case& c : read_cases()) {
    SCOPED_TRACE(c.set + c.name + ": " + c.program + ", " + c.sheet);
    const std::string set = fixtures + "/" + c.set;
    palette_bytes bytes{};
    const std::string file = read_file(set + c.palette);
    std::copy(file.begin(), file.begin() + palette_file_size, bytes.begin());
    const game_palette game = make_game_palette(c.palette, bytes);
    nearest_colour nearest(game.eight);
    const std::string table = read_file(set + c.name + "/tiles.txt");
    sheet_files sheets(split_table_path(set + c.name + "/tiles.txt"), &game, &nearest);
    memory_dt1_output dt1;
    std::string refusal;
    testing::internal::CaptureStdout();
    try {
      compile_table(table, "tiles.txt", sheets, dt1);
    } catch (const fatal_error& e) {
      refusal = e.what();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const bool colour_refused = !c.packs && c.result.find(" is colour (") != std::string::npos &&
                                c.result.find(", which is the background") == std::string::npos;
    if (!c.packs && !colour_refused) {
      // The sheet is named by its path here.
      std::string result = c.result;
      result.replace(result.find(c.sheet), c.sheet.size(), set + c.name + "/" + c.sheet);
      EXPECT_EQ(refusal.rfind("error in the .ini file\n" + result + ", at line ", 0), 0u)
          << refusal;
      continue;
    }
    ASSERT_EQ(refusal, "");
    std::string want = c.result;
    if (colour_refused) {
      ASSERT_NE(c.result.find(" is colour (0, 0, 0), "), std::string::npos) << c.result;
      want = "expect-fs" + std::to_string(reference_palette(bytes).nearest({0, 0, 0})) + ".dt1";
      EXPECT_NE(out.find(" moved to the nearest entry of palette " + c.palette + "; "),
                std::string::npos)
          << out;
    } else {
      EXPECT_EQ(out.find("moved"), std::string::npos) << out;
    }
    EXPECT_TRUE(std::string(dt1.bytes.begin(), dt1.bytes.end()) == read_file(set + want))
        << "the DT1 is not " << want;
  }
}
