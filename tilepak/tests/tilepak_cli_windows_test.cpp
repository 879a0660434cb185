// tilepak on Windows: devices and folders as inputs, an output that can't be
// replaced, a second run, and paths with backslashes and drives.
#include <gtest/gtest.h>

#include <memory>

#include "run_windows.h"
#include "tilepak_cli.h"

// Inputs that never end or never open are refused at once.
TEST(TilepakWindows, TableThatIsNotARegularFile) {
  temp_dir dir;
  for (const std::string table : {"NUL", "."}) {
    const run_result r = tilepak(dir, {table});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "can't read " + table + "\n");
  }
}

// A sheet that is a folder is never opened while no row names it, and
// refused when one does.
TEST(TilepakWindows, SheetThatIsAFolder) {
  bitmap_ptr small = filled_sheet(160, 80, 1);
  temp_dir dir;
  write_pcx(dir / "x-fs.pcx", small.get());
  ASSERT_TRUE(make_dir(dir / "x-wu.pcx"));
  write_file(dir / "x.ini", table_text_of({table_row(0, "fs")}));
  run_result r = tilepak(dir, {"x.ini"});
  EXPECT_EQ(r.status, 0) << r.out;
  write_file(dir / "x.ini", table_text_of({table_row(0, "fs"), table_row(1, "wu")}));
  r = tilepak(dir, {"x.ini"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "error in the .ini file\nsheet x-wu.pcx could not be loaded: "
                            "not a regular file, at line 2\n");
}

// A read-only output, or one held open by a program that doesn't share it,
// stays as it was, with nothing left beside it.
TEST(TilepakWindows, OutputThatCannotBeReplacedIsKept) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held open" : "read-only");
    temp_dir dir;
    make_tileset(dir, "act1");
    write_file(dir / "NEW_act1.dt1", "earlier");
    std::unique_ptr<held_file> holder;
    if (held)
      holder = std::make_unique<held_file>(dir / "NEW_act1.dt1");
    else
      ASSERT_TRUE(make_read_only(dir / "NEW_act1.dt1"));
    const run_result r = tilepak(dir, {"act1.ini"});
    holder.reset();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "5 lines were read in act1.ini\ncan't write NEW_act1.dt1\n");
    EXPECT_EQ(read_file(dir / "NEW_act1.dt1"), "earlier");
    EXPECT_EQ(list_dir(dir.path()).size(), 6u);
  }
}

TEST(TilepakWindows, SecondRunReplacesTheFirstRunsOutput) {
  temp_dir dir;
  make_tileset(dir, "act1");
  ASSERT_EQ(tilepak(dir, {"act1.ini"}).status, 0);
  const std::string first = read_file(dir / "NEW_act1.dt1");
  const run_result r = tilepak(dir, {"act1.ini"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(dir / "NEW_act1.dt1"), first);
  EXPECT_EQ(list_dir(dir.path()).size(), 6u);
}

// '/', '\' and ':' all end a folder's part: the sheets are read beside the
// table, the output written here.
TEST(TilepakWindows, SheetsBesideTablesNamedWithBackslashesOrADrive) {
  temp_dir dir;
  ASSERT_TRUE(make_dir(dir / "tiles"));
  make_tileset(dir, "tiles/act1");
  make_tileset(dir, "act2");
  const std::string drive = dir.path().substr(0, 2);
  ASSERT_EQ(drive[1], ':');
  run_result r = tilepak(dir, {"tiles\\act1.ini"});
  EXPECT_EQ(r.status, 0) << r.out;
  r = tilepak(dir, {drive + "act2.ini"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(file_exists(dir / "NEW_act1.dt1"));
  EXPECT_TRUE(file_exists(dir / "NEW_act2.dt1"));
  EXPECT_FALSE(file_exists(dir / "tiles/NEW_act1.dt1"));
}
