// tilerip on Windows: devices and folders as inputs, outputs that can't be
// replaced, a second run over the first one's outputs, names outside ASCII,
// paths with backslashes and drives, and the console's line ends.
#include <gtest/gtest.h>

#include <memory>

#include "run_windows.h"
#include "tilerip_cli.h"

TEST(TileripWindows, InputsThatAreNotRegularFiles) {
  temp_dir dir;
  write_palette(dir / "p.dat");
  write_file(dir / "x.dt1", as_string(small_dt1()));
  ASSERT_TRUE(make_dir(dir / "dir.dt1"));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"NUL.dt1", "-pal", "p.dat"}, "can't open NUL.dt1\n"},
      {{"dir.dt1", "-pal", "p.dat"}, "can't open dir.dt1\n"},
      {{"x.dt1", "-pal", "NUL"}, "\ncan't open palette : NUL\n"},
  };
  const std::vector<std::string> before = list_dir(dir.path());
  for (const auto& c : cases) {
    const run_result r = tilerip(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, banner + c.message);
    EXPECT_EQ(list_dir(dir.path()), before);
  }
}

// The outputs are put in place one after the other, the table first: one that
// can't be replaced (read-only, or held open by a program that doesn't share
// it) ends the run there, as it was, with nothing left beside it.
TEST(TileripWindows, OutputThatCannotBeReplacedIsKept) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held open" : "read-only");
    temp_dir dir;
    write_palette(dir / "p.dat");
    write_file(dir / "x.dt1", as_string(small_dt1()));
    write_file(dir / "x.txt", "earlier table");
    write_file(dir / "x-wu.pcx", "earlier sheet");
    std::unique_ptr<held_file> holder;
    if (held)
      holder = std::make_unique<held_file>(dir / "x.txt");
    else
      ASSERT_TRUE(make_read_only(dir / "x.txt"));
    const run_result r = tilerip(dir, {"x.dt1", "-pal", "p.dat"});
    holder.reset();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "opening x.dt1\nsaving x.txt\nsaving x-fs.pcx\n"
                              "saving x-wu.pcx\ncan't save x.txt\n");
    EXPECT_EQ(read_file(dir / "x.txt"), "earlier table");
    EXPECT_EQ(read_file(dir / "x-wu.pcx"), "earlier sheet");
    EXPECT_EQ(list_dir(dir.path()),
              (std::vector<std::string>{"p.dat", "x-wu.pcx", "x.dt1", "x.txt"}));
  }
}

TEST(TileripWindows, SecondRunReplacesTheFirstRunsOutputs) {
  temp_dir dir;
  write_palette(dir / "p.dat");
  write_file(dir / "x.dt1", as_string(small_dt1()));
  ASSERT_EQ(tilerip(dir, {"x.dt1", "-pal", "p.dat"}).status, 0);
  const std::string table = read_file(dir / "x.txt"), sheet = read_file(dir / "x-fs.pcx");
  write_file(dir / "x.txt", "edited");
  const run_result r = tilerip(dir, {"x.dt1", "-pal", "p.dat"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(dir / "x.txt"), table);
  EXPECT_EQ(read_file(dir / "x-fs.pcx"), sheet);
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"p.dat", "x-fs.pcx", "x-wu.pcx", "x.dt1", "x.txt"}));
}

// Names come in the ANSI code page; the library never sees them. The road
// under such names gives what it gives under plain ones.
TEST(TileripWindows, NamesOutsideAsciiRoundTrip) {
  const std::string cafe = ansi(L"caf\u00e9"), palette = ansi(L"palette \u00e9t\u00e9.dat");
  if (cafe.empty() || palette.empty()) GTEST_SKIP() << "no \u00e9 in this code page";
  temp_dir dir;
  write_palette(dir / palette);
  write_palette(dir / "p.dat");
  write_file(dir / (cafe + ".dt1"), as_string(small_dt1()));
  write_file(dir / "x.dt1", as_string(small_dt1()));
  for (const std::string& name : {cafe, std::string("x")}) {
    const run_result r = tilerip(dir, {name + ".dt1", "-pal", name == "x" ? "p.dat" : palette});
    ASSERT_EQ(r.status, 0) << r.out;
    const run_result packed = run_program(TILEPAK_PATH, {name + ".txt"}, dir.path());
    ASSERT_EQ(packed.status, 0) << packed.out;
  }
  EXPECT_TRUE(file_exists(wide(dir.path()) + L"\\caf\u00e9-fs.pcx"));
  EXPECT_EQ(read_file(dir / (cafe + "-fs.pcx")), read_file(dir / "x-fs.pcx"));
  EXPECT_EQ(read_file(dir / ("NEW_" + cafe + ".dt1")), read_file(dir / "NEW_x.dt1"));
}

// Only '\' and ':' end a folder's part of the name: the outputs of
// maps\x.dt1 and of c:x.dt1 land in the current folder, as on every system;
// maps/x.dt1 writes beside its input.
TEST(TileripWindows, BackslashesAndDrivesWriteHere) {
  temp_dir dir;
  write_palette(dir / "p.dat");
  ASSERT_TRUE(make_dir(dir / "maps"));
  write_file(dir / "maps/x.dt1", as_string(small_dt1()));
  write_file(dir / "y.dt1", as_string(small_dt1()));
  const std::string drive = dir.path().substr(0, 2);
  ASSERT_EQ(drive[1], ':');
  EXPECT_EQ(tilerip(dir, {"maps\\x.dt1", "-pal", "p.dat"}).status, 0);
  EXPECT_EQ(tilerip(dir, {drive + "y.dt1", "-pal", "p.dat"}).status, 0);
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"maps", "p.dat", "x-fs.pcx", "x-wu.pcx", "x.txt",
                                      "y-fs.pcx", "y-wu.pcx", "y.dt1", "y.txt"}));
  EXPECT_EQ(list_dir(dir / "maps"), std::vector<std::string>{"x.dt1"});
}

// Messages go to a console in text mode, line ends and all; the files are
// the same bytes as on every other system.
TEST(TileripWindows, MessagesEndInCrLfFilesInLf) {
  temp_dir dir;
  write_palette(dir / "p.dat");
  write_file(dir / "x.dt1", as_string(small_dt1()));
  const run_result r = tilerip(dir, {"x.dt1", "-pal", "p.dat"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.raw_out.substr(0, 43), "tilerip 1.0 : a dt1 to pcx sheets + table\r\n");
  EXPECT_EQ(r.raw_out.substr(r.raw_out.size() - 6), "done\r\n");
  const std::string table = read_file(dir / "x.txt");
  EXPECT_EQ(table.find('\r'), std::string::npos);
  EXPECT_EQ(table.back(), '\n');
}
