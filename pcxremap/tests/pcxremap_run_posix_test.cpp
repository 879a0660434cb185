// pcxremap on POSIX: the image's mode, inputs that are FIFOs or device
// links, and a disk that fills up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pcxremap_run.h"

namespace {

TEST(pcxremap_run, an_identity_map_still_rewrites_the_file) {
  temp_dir dir;
  const std::string image = make_pcx({0, 17, 255, 3});
  write_file(dir / "x.pcx", image);
  chmod((dir / "x.pcx").c_str(), 0640);
  struct stat old_stat;
  ASSERT_EQ(stat((dir / "x.pcx").c_str(), &old_stat), 0);
  write_file(dir / "colormap.txt", colormap_text(identity_map()));
  write_file(dir / "game.dat", std::string(768, '\0'));

  // Under this umask a fresh file would be 0644, so 0640 is the old file's.
  run_options options;
  options.umask = 022;
  EXPECT_EQ(run_program(program, {"x.pcx", "game.dat"}, dir.path(), options).status, 0);
  struct stat new_stat;
  ASSERT_EQ(stat((dir / "x.pcx").c_str(), &new_stat), 0);
  EXPECT_NE(new_stat.st_ino, old_stat.st_ino);
  EXPECT_EQ(new_stat.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(dir / "x.pcx"), image);
}

// Inputs that never end or would wait for a writer are refused at once.
TEST(pcxremap_run, inputs_that_are_not_regular_files) {
  const std::string good_map = colormap_text(identity_map());
  const std::string pcx = make_pcx({1, 2, 3});
  const struct {
    const char* name;
    const char* special;  // the input made a FIFO or a link to /dev/zero
    bool fifo;
    int status;
    std::string out;
  } cases[] = {
      {"image a FIFO", "x.pcx", true, 2, "can't open x.pcx\nx.pcx: not a regular file\n"},
      {"image a device", "x.pcx", false, 2, "can't open x.pcx\nx.pcx: not a regular file\n"},
      {"colormap a device", "colormap.txt", false, 4, "can't open colormap.txt\n"},
      {"colormap a FIFO", "colormap.txt", true, 4, "can't open colormap.txt\n"},
      {"palette a FIFO", "p.dat", true, 5, "can't open p.dat\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "x.pcx", pcx);
    write_file(dir / "colormap.txt", good_map);
    write_file(dir / "p.dat", std::string(768, '\0'));
    const std::string special = dir / c.special;
    ASSERT_EQ(unlink(special.c_str()), 0);
    ASSERT_EQ(c.fifo ? mkfifo(special.c_str(), 0600) : symlink("/dev/zero", special.c_str()), 0);
    const run_result r = run_program(program, {"x.pcx", "p.dat"}, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (std::string(c.special) != "x.pcx") {
      EXPECT_EQ(read_file(dir / "x.pcx"), pcx);
    }
  }
}

// Only the head of colormap.txt is read: 256 values followed by 5 GiB (a
// sparse file, no disk) cost what the 256 values cost.
TEST(pcxremap_run, a_huge_colormap_is_read_only_to_its_256th_value) {
  temp_dir dir;
  write_file(dir / "x.pcx", make_pcx({1, 2}));
  std::array<int, 256> map = identity_map();
  map[1] = 7;
  write_file(dir / "colormap.txt", colormap_text(map));
  ASSERT_EQ(truncate((dir / "colormap.txt").c_str(), off_t(5) << 30), 0);
  write_file(dir / "p.dat", std::string(768, '\0'));
  const run_result r = run_program(program, {"x.pcx", "p.dat"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_LT(r.max_rss_kb, 64 * 1024);
  EXPECT_LT(r.seconds, 10.0);
  std::vector<int> remapped;
  for (int i = 0; i < 35; ++i) remapped.push_back(i % 2 ? 2 : 7);
  EXPECT_EQ(load_image(dir / "x.pcx").pixels, remapped);
}

TEST(pcxremap_run, a_save_cut_short_leaves_the_image_untouched) {
  temp_dir dir;
  const std::string pcx = make_pcx({0, 1, 2, 3, 4, 5}, 40, 30);
  write_file(dir / "x.pcx", pcx);
  write_file(dir / "colormap.txt", colormap_text(identity_map()));
  write_file(dir / "p.dat", std::string(768, '\0'));
  run_options small_disk;
  small_disk.file_size_limit = 600;
  const run_result r = run_program(program, {"x.pcx", "p.dat"}, dir.path(), small_disk);
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "can't save x.pcx\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / "x.pcx"), pcx);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"colormap.txt", "p.dat", "x.pcx"}));
}

}  // namespace
