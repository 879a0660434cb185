// bench/'s generated sets, blocks of real size of every kind: given back
// whole, cut in two and joined, and turned round.
#include <gtest/gtest.h>

#include "tilepick_cli.h"

TEST(TilepickWorkload, WholeJoinedAndReversed) {
  temp_dir dir;
  ASSERT_EQ(run_program(MAKE_WORKLOAD_PATH, {dir.path(), "50"}, dir.path()).status, 0);
  const std::string work = read_file(dir / "work.dt1");
  const int32_t n = blocks_in(work);
  ASSERT_EQ(n, 50);

  ASSERT_EQ(tilepick(dir, {"all.dt1", "work.dt1"}).status, 0);
  EXPECT_TRUE(read_file(dir / "all.dt1") == work);
  ASSERT_EQ(tilepick(dir, {"a.dt1", "work.dt1", "-blocks", "0-29"}).status, 0);
  ASSERT_EQ(tilepick(dir, {"b.dt1", "work.dt1", "-blocks", "30-49"}).status, 0);
  ASSERT_EQ(tilepick(dir, {"joined.dt1", "a.dt1", "b.dt1"}).status, 0);
  EXPECT_TRUE(read_file(dir / "joined.dt1") == work);
  ASSERT_EQ(tilepick(dir, {"reversed.dt1", "work.dt1", "-blocks", "49-0"}).status, 0);
  expect_blocks(read_file(dir / "reversed.dt1"), work, counting(49, 0));
}
