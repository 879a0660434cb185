// Files made to hurt a reader: a 1 KB DT1 file that claims 2^31 - 1 blocks,
// sub-tiles or data bytes ends quickly, in little memory.
#include <gtest/gtest.h>

#include "dt1_fixture.h"
#include "run.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool measured_memory = false;  // the sanitizer's shadow memory counts too
#else
constexpr bool measured_memory = true;
#endif
// A run must stay under 64 MB of resident memory whatever the file claims.
constexpr long max_rss_kb = 64 * 1024;

byte_buffer one_kilobyte_dt1() {
  fixture_block a = wall_block(-64);
  a.subtiles.push_back(subtile(0, -32, format_rle_wall, {0, 2, 9, 9, 0, 0}));
  fixture_block b = floor_block();
  b.subtiles.push_back(subtile(64, 0, format_raw_diamond, byte_buffer(256, 3)));
  byte_buffer file = make_dt1({a, b});
  file.resize(1024);
  return file;
}

}  // namespace

TEST(HostileInput, ClaimsTheFileCannotBack) {
  struct claim {
    const char* name;
    size_t field;  // where INT32_MAX goes
    int status;
    const char* message_start;
  };
  const size_t first_subtile = 276 + 2 * 96;
  // Only the inflated block count fails, with status 1 and a sheet-size error. Inflated sub-tile
  // counts, data sizes or offsets still run through to saving the table.
  const claim claims[] = {
      {"blocks", 268, 1, "x-wu.pcx would be "},
      {"sub-tiles", 276 + 80, 0, "saving x.txt"},
      {"data bytes", first_subtile + 10, 0, "saving x.txt"},
      {"sub-tile offset", 276 + 72, 0, "saving x.txt"},
  };
  for (const claim& c : claims) {
    // Each case gets a fresh directory, with a palette of 768 equal bytes.
    temp_dir dir;
    byte_buffer file = one_kilobyte_dt1();
    put_i32_at(file, c.field, INT32_MAX);
    write_file(dir / "x.dt1", as_string(file));
    write_file(dir / "p.dat", std::string(768, '\x40'));
    const run_result r = run_program(TILERIP_PATH, {"x.dt1", "-pal", "p.dat"}, dir.path());
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string("opening x.dt1\n") + c.message_start), std::string::npos)
        << c.name << "\n" << r.out;
    // The time limit and the memory cap catch a reader that loops or allocates for the claimed
    // counts.
    EXPECT_LT(r.seconds, 5.0) << c.name;
    if (measured_memory) {
      EXPECT_LT(r.max_rss_kb, max_rss_kb) << c.name;
    }
    ::testing::Test::RecordProperty(std::string("max_rss_kb ") + c.name, int(r.max_rss_kb));
  }
}
