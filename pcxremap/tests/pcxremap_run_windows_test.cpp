// pcxremap on Windows: the image's attributes, an image that can't be
// replaced, devices and folders as inputs, and names outside ASCII.
#include <gtest/gtest.h>

#include "pcxremap_run.h"
#include "run_windows.h"

namespace {

// A scratch folder holding the image under the given name, an identity colormap.txt and a 768-byte
// p.dat; the folder and everything in it go when the object does.
struct image_folder {
  temp_dir dir;
  image_folder(const std::string& image_name, const std::string& image) {
    write_file(dir / image_name, image);
    write_file(dir / "colormap.txt", colormap_text(identity_map()));
    write_file(dir / "p.dat", std::string(768, '\0'));
  }
};

// The identity map changes no pixel, so the bytes must come back as they were, and the hidden
// attribute must survive the save.
TEST(pcxremap_windows, a_hidden_image_stays_hidden) {
  const std::string image = make_pcx({0, 17, 255, 3});
  image_folder f("x.pcx", image);
  ASSERT_TRUE(set_hidden(f.dir / "x.pcx"));
  EXPECT_EQ(run_program(program, {"x.pcx", "p.dat"}, f.dir.path()).status, 0);
  EXPECT_TRUE(is_hidden(f.dir / "x.pcx"));
  EXPECT_EQ(read_file(f.dir / "x.pcx"), image);
}

// Read-only, or held open by a program that doesn't share it.
TEST(pcxremap_windows, an_image_that_cannot_be_replaced_is_untouched) {
  // Each pass makes its own folder, so one pass's read-only file never reaches the other.
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held open" : "read-only");
    const std::string image = make_pcx({0, 1, 2, 3, 4, 5}, 40, 30);
    image_folder f("x.pcx", image);
    run_result r;
    if (held) {
      // The holder lives only in this block, so its handle is closed before the image is read back
      // below.
      held_file holder(f.dir / "x.pcx");
      r = run_program(program, {"x.pcx", "p.dat"}, f.dir.path());
    } else {
      ASSERT_TRUE(make_read_only(f.dir / "x.pcx"));
      r = run_program(program, {"x.pcx", "p.dat"}, f.dir.path());
    }
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "can't save x.pcx\n");
    EXPECT_EQ(read_file(f.dir / "x.pcx"), image);
    // Only the three inputs remain: the failed save leaves no other file beside the image.
    EXPECT_EQ(list_dir(f.dir.path()),
              (std::vector<std::string>{"colormap.txt", "p.dat", "x.pcx"}));
  }
}

TEST(pcxremap_windows, inputs_that_are_not_regular_files) {
  const std::string pcx = make_pcx({1, 2, 3});
  const struct {
    const char* name;
    const char* folder;  // made a folder; none when empty
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {"image a folder", "y.pcx", {"y.pcx", "p.dat"}, 2,
       "can't open y.pcx\ny.pcx: not a regular file\n"},
      {"image a device", "", {"NUL", "p.dat"}, 2, "can't open NUL\nNUL: not a regular file\n"},
      {"colormap a folder", "colormap.txt", {"x.pcx", "p.dat"}, 4, "can't open colormap.txt\n"},
      {"palette a device", "", {"x.pcx", "NUL"}, 5, "can't open NUL\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "x.pcx", pcx);
    // When colormap.txt is to be a folder, the file is not written, since make_dir would fail on a
    // name that is already taken.
    if (std::string(c.folder) != "colormap.txt")
      write_file(dir / "colormap.txt", colormap_text(identity_map()));
    write_file(dir / "p.dat", std::string(768, '\0'));
    if (*c.folder) {
      ASSERT_TRUE(make_dir(dir / c.folder));
    }
    const run_result r = run_program(program, c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(read_file(dir / "x.pcx"), pcx);
  }
}

TEST(pcxremap_windows, names_outside_ascii) {
  // ansi gives an empty string when the code page can't hold the accented letter, and the test
  // then skips.
  const std::string name = ansi(L"\u00e9t\u00e9 caf\u00e9.pcx");
  if (name.empty()) GTEST_SKIP() << "no \u00e9 in this code page";
  image_folder f(name, make_pcx({1, 2, 3}));
  std::array<int, 256> map = identity_map();
  // Pixel 1 holds colour 2, so after the run it reads 9.
  map[2] = 9;
  write_file(f.dir / "colormap.txt", colormap_text(map));
  const run_result r = run_program(program, {name, "p.dat"}, f.dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  // Checking the UTF-16 name shows that the file still bears its accented name on disk.
  EXPECT_TRUE(file_exists(wide(f.dir.path()) + L"\\\u00e9t\u00e9 caf\u00e9.pcx"));
  EXPECT_EQ(load_image(f.dir / name).pixels[1], 9);
}

}  // namespace
