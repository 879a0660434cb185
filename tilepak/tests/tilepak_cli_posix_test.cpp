// tilepak on POSIX: inputs that are FIFOs or device links, and a disk that
// fills up.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tilepak_cli.h"

TEST(TilepakCli, OutputThatCannotBeCreatedOrWritten) {
  temp_dir dir;
  make_tileset(dir, "act1");
  // A file name the system refuses.
  const std::string long_base(250, 'n');
  write_file(dir / (long_base + ".ini"), table_heading_line);
  run_result r = tilepak(dir, {long_base + ".ini"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "can't create NEW_" + long_base + ".dt1\n");

  // The disk fills up part way.
  run_options small_disk;
  small_disk.file_size_limit = 1000;
  r = tilepak(dir, {"act1.ini"}, small_disk);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "can't write NEW_act1.dt1\n");
  EXPECT_FALSE(file_exists(dir / "NEW_act1.dt1"));
  EXPECT_EQ(list_dir(dir.path()).size(), 6u);
}

// Inputs that never end or never open are refused at once.
TEST(TilepakCli, TableThatIsNotARegularFile) {
  temp_dir dir;
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero.ini").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
  for (const std::string table : {"zero.ini", "fifo.ini", "."}) {
    const run_result r = tilepak(dir, {table});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "can't read " + table + "\n");
  }
}

// A FIFO would wait for a writer: a sheet that is one is never opened while
// no row names it, and refused when one does.
TEST(TilepakCli, SheetThatIsAFifo) {
  bitmap_ptr small = filled_sheet(160, 80, 1);
  temp_dir dir;
  write_pcx(dir / "x-fs.pcx", small.get());
  ASSERT_EQ(mkfifo((dir / "x-wu.pcx").c_str(), 0600), 0);
  write_file(dir / "x.ini", table_text_of({table_row(0, "fs")}));
  run_result r = tilepak(dir, {"x.ini"});
  EXPECT_EQ(r.status, 0) << r.out;
  write_file(dir / "x.ini", table_text_of({table_row(0, "fs"), table_row(1, "wu")}));
  r = tilepak(dir, {"x.ini"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "error in the .ini file\nsheet x-wu.pcx could not be loaded: "
                            "not a regular file, at line 2\n");
  EXPECT_LT(r.seconds, 10.0);
}
