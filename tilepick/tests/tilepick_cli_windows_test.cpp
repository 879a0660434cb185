// tilepick on Windows: paths with backslashes and drives, and an output
// that can't be replaced.
#include <gtest/gtest.h>

#include <memory>

#include "run_windows.h"
#include "tilepick_cli.h"

namespace {

std::string two_walls() { return as_string(make_dt1({wall_block(-32), wall_block(-64, 16)})); }

}  // namespace

TEST(TilepickWindows, BackslashesAndForwardSlashes) {
  temp_dir dir;
  ASSERT_TRUE(make_dir(dir / "maps"));
  write_file(dir / "maps/x.dt1", two_walls());
  const run_result r = tilepick(dir, {"maps\\y.dt1", "maps\\x.dt1", "-blocks", "1", "maps/x.dt1"});
  EXPECT_EQ(r.status, 0) << r.out;
  expect_blocks(read_file(dir / "maps/y.dt1"), two_walls(), {1, 0, 1});
}

// A read-only output, or one held open by a program that doesn't share it,
// stays as it was, with nothing left beside it.
TEST(TilepickWindows, OutputThatCannotBeReplacedIsKept) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held open" : "read-only");
    temp_dir dir;
    write_file(dir / "x.dt1", two_walls());
    write_file(dir / "out.dt1", "earlier");
    std::unique_ptr<held_file> holder;
    if (held)
      holder = std::make_unique<held_file>(dir / "out.dt1");
    else
      ASSERT_TRUE(make_read_only(dir / "out.dt1"));
    const run_result r = tilepick(dir, {"out.dt1", "x.dt1"});
    holder.reset();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, pick_banner + "opening x.dt1\n2 blocks picked from x.dt1\nsaving out.dt1\n"
                                   "can't save out.dt1\n");
    EXPECT_EQ(read_file(dir / "out.dt1"), "earlier");
    EXPECT_EQ(list_dir(dir.path()).size(), 2u);
  }
}
