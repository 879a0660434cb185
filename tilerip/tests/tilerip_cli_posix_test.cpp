// tilerip on POSIX: inputs that are FIFOs or device links, a disk that fills
// up, and the modes of the outputs.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tilerip_cli.h"

namespace {

// A block of each kind, so that every output is written.
byte_buffer four_kinds_dt1() {
  fixture_block fa = floor_block(true), fs = floor_block();
  fixture_block wu = wall_block(-64), wd = wall_block(-64, 16);
  for (fixture_block* b : {&fa, &fs})
    b->subtiles.push_back(subtile(64, 0, format_raw_diamond, byte_buffer(256, 6)));
  wu.subtiles.push_back(subtile(0, -32, format_rle_wall, {0, 2, 9, 9}));
  wd.subtiles.push_back(subtile(0, 0, format_rle_wall, {0, 2, 9, 9}));
  return make_dt1({fa, fs, wu, wd});
}

}  // namespace

// Inputs that never end or would wait for a writer are refused at once.
TEST(TileripCli, InputsThatAreNotRegularFiles) {
  temp_dir dir;
  write_palette(dir / "p.dat");
  write_file(dir / "x.dt1", as_string(small_dt1()));
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero.dt1").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.dt1").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.dat").c_str(), 0600), 0);
  ASSERT_TRUE(make_dir(dir / "dir.dt1"));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"zero.dt1", "-pal", "p.dat"}, "can't open zero.dt1\n"},
      {{"fifo.dt1", "-pal", "p.dat"}, "can't open fifo.dt1\n"},
      {{"dir.dt1", "-pal", "p.dat"}, "can't open dir.dt1\n"},
      {{"x.dt1", "-pal", "fifo.dat"}, "\ncan't open palette : fifo.dat\n"},
  };
  const std::vector<std::string> before = list_dir(dir.path());
  for (const auto& c : cases) {
    const run_result r = tilerip(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, banner + c.message);
    EXPECT_EQ(list_dir(dir.path()), before);
  }
}

TEST(TileripCli, FailedSaveLeavesEveryFileAsItWas) {
  temp_dir dir;
  write_palette(dir / "p.dat");
  write_file(dir / "x.dt1", as_string(small_dt1()));
  write_file(dir / "x.txt", "earlier table");
  write_file(dir / "x-wu.pcx", "earlier sheet");
  run_options small_disk;
  small_disk.file_size_limit = 600;
  const run_result r = tilerip(dir, {"x.dt1", "-pal", "p.dat"}, small_disk);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "opening x.dt1\nsaving x.txt\nsaving x-fs.pcx\n"
                            "can't save x-fs.pcx\n");
  EXPECT_EQ(read_file(dir / "x.txt"), "earlier table");
  EXPECT_EQ(read_file(dir / "x-wu.pcx"), "earlier sheet");
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"p.dat", "x-wu.pcx", "x.dt1", "x.txt"}));
}

// Outputs are written under a private temporary name; once in place they
// have the mode a plain create under the caller's umask would give.
TEST(RoundTrip, OutputsTakeTheModeTheUmaskAllows) {
  const struct {
    int umask;
    unsigned mode;
  } cases[] = {{022, 0644}, {027, 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    temp_dir dir;
    write_palette(dir / "p.dat");
    write_file(dir / "f.dt1", as_string(four_kinds_dt1()));
    run_options options;
    options.umask = c.umask;
    ASSERT_EQ(run_program(TILERIP_PATH, {"f.dt1", "-pal", "p.dat"}, dir.path(), options).status,
              0);
    ASSERT_EQ(run_program(TILEPAK_PATH, {"f.txt"}, dir.path(), options).status, 0);
    const std::vector<std::string> outputs = {"NEW_f.dt1", "f-fa.pcx", "f-fs.pcx",
                                              "f-wd.pcx",  "f-wu.pcx", "f.txt"};
    for (const std::string& name : outputs) {
      struct stat st;
      ASSERT_EQ(stat((dir / name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 07777, c.mode) << name;
    }
  }
}
