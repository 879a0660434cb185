// The programs as the page runs them: in the module, in a folder, from a
// list of arguments; and the view's boxes the page tells clicks by.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fatal.h"
#include "image.h"
#include "run.h"
#include "run_program.h"
#include "subtile.h"
#include "view_json.h"
#include "view_layout.h"
#include "view_program.h"

namespace {

const std::string sample = SAMPLE_DIR;

// A run in dir: its status and what it printed.
struct ran {
  int status;
  std::string out;
};

ran run_in(const temp_dir& dir, const std::string& program, const std::string& args) {
  char here[4096];
  EXPECT_TRUE(getcwd(here, sizeof here));
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  testing::internal::CaptureStdout();
  const int status = run_program(program, args);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(chdir(here), 0);
  return {status, out};
}

void copy_sample(const temp_dir& dir) {
  write_file(dir / "sample.dt1", read_file(sample + "/sample.dt1"));
  write_file(dir / "palette.dat", read_file(sample + "/palette.dat"));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// A block's entry in the layout, read back from its text.
struct json_box {
  size_t block, page;
  long long x, y, w, h;
};

std::vector<json_box> boxes_of(const std::string& json) {
  std::vector<json_box> boxes;
  for (size_t at = 0; (at = json.find("{\"block\": ", at)) != std::string::npos; ++at) {
    json_box b{};
    EXPECT_EQ(std::sscanf(json.c_str() + at,
                          "{\"block\": %zu, \"page\": %zu, \"x\": %lld, \"y\": %lld, "
                          "\"w\": %lld, \"h\": %lld, \"row\": ",
                          &b.block, &b.page, &b.x, &b.y, &b.w, &b.h),
              6)
        << json.substr(at, 80);
    boxes.push_back(b);
  }
  return boxes;
}

}  // namespace

// Ripped and packed again in the module, the sample comes back byte for
// byte, with the programs' own messages.
TEST(RunProgram, RipsAndPacksTheSample) {
  for (const std::string& png : {std::string(""), std::string("\n-png")}) {
    SCOPED_TRACE(png);
    temp_dir dir;
    copy_sample(dir);
    const ran rip = run_in(dir, "tilerip", "sample.dt1\n-pal\npalette.dat" + png);
    EXPECT_EQ(rip.status, 0) << rip.out;
    const std::string ext = png.empty() ? ".pcx" : ".png";
    EXPECT_EQ(rip.out, "tilerip 1.0 : a dt1 to pcx sheets + table\n"
                       "=========================================\n"
                       "opening sample.dt1\nsaving sample.txt\nsaving sample-fa" + ext +
                       "\nsaving sample-fs" + ext + "\nsaving sample-wu" + ext +
                       "\nsaving sample-wd" + ext + "\ndone\n");
    const ran pak = run_in(dir, "tilepak", "sample.txt\n-pal\npalette.dat");
    EXPECT_EQ(pak.status, 0) << pak.out;
    EXPECT_NE(pak.out.find(" lines were read in sample.txt\n"), std::string::npos) << pak.out;
    EXPECT_TRUE(read_file(dir / "NEW_sample.dt1") == read_file(sample + "/sample.dt1"));
  }
}

TEST(RunProgram, RefusalsAndUsage) {
  temp_dir dir;
  write_file(dir / "bogus.dt1", std::string(600, 'x'));
  const ran bogus = run_in(dir, "tileview", "bogus.dt1\n-pal\nnone.dat");
  EXPECT_EQ(bogus.status, 1);
  EXPECT_EQ(bogus.out, "tileview 1.0 : a dt1 tile set in one view\n"
                      "=========================================\n"
                      "\ncan't open palette : none.dat\n");
  const ran usage = run_in(dir, "tilepak", "");
  EXPECT_EQ(usage.status, 0);
  EXPECT_NE(usage.out.find("syntaxe : tilepak <file.ini>"), std::string::npos);
  const ran unknown = run_in(dir, "pcxremap", "x");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "no program pcxremap here\n");
}

// Each block once, its box on its page, with the row tilerip writes.
TEST(ViewJson, EveryBlockWithItsRow) {
  temp_dir dir;
  copy_sample(dir);
  run_in(dir, "tilerip", "sample.dt1\n-pal\npalette.dat");
  const std::vector<std::string> table = lines_of(read_file(dir / "sample.txt"));
  for (const bool flags : {false, true}) {
    SCOPED_TRACE(flags);
    const std::string json = view_json(dir / "sample.dt1", flags);
    EXPECT_EQ(json.rfind("{\"heading\": \"*block\\tpcx_file\\tpcx_x", 0), 0u) << json;
    for (size_t b = 1; b < table.size(); ++b) {
      std::string row;
      for (char c : table[b]) row += c == '\t' ? std::string("\\t") : std::string(1, c);
      const std::string entry = "{\"block\": " + std::to_string(b - 1) + ", \"page\": 0, ";
      const size_t at = json.find(entry);
      ASSERT_NE(at, std::string::npos) << entry;
      EXPECT_EQ(json.find(entry, at + 1), std::string::npos) << entry;
      EXPECT_NE(json.find(", \"row\": \"" + row + "\"}", at), std::string::npos) << row;
    }
  }
  EXPECT_NE(view_json(dir / "sample.dt1", true), view_json(dir / "sample.dt1", false));
  write_file(dir / "bogus.dt1", std::string(600, 'x'));
  EXPECT_THROW(view_json(dir / "bogus.dt1", false), fatal_error);
}

// Each block's box is its extent at its place in the layout, and holds
// every point the block draws when drawn there alone: the sample's upper
// walls rise above their origins, its floors do not.
TEST(ViewJson, BoxesHoldWhatTheirBlocksDraw) {
  temp_dir dir;
  copy_sample(dir);
  for (const bool flags : {false, true}) {
    SCOPED_TRACE(flags);
    dt1_model model;
    const std::vector<view_page> pages = tileview_pages(dir / "sample.dt1", flags, model);
    const std::vector<json_box> boxes = boxes_of(view_json(dir / "sample.dt1", flags));
    size_t n = 0, rising = 0, floors = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
      const view_page& page = pages[p];
      const bitmap_ptr alone = new_image(int(page.width), int(page.height));
      ASSERT_TRUE(alone);
      for (const placed_block& b : page.blocks) {
        ASSERT_LT(n, boxes.size());
        const json_box& box = boxes[n++];
        SCOPED_TRACE("block " + std::to_string(b.block));
        EXPECT_EQ(box.block, b.block);
        EXPECT_EQ(box.page, p);
        const loaded_block& block = model.blocks[b.block];
        const extent e = block_extent(block);
        EXPECT_EQ(box.x, b.x + e.left);
        EXPECT_EQ(box.y, b.y + e.top);
        EXPECT_EQ(box.w, e.right - e.left);
        EXPECT_EQ(box.h, e.bottom - e.top);
        rising += e.top < 0;
        floors += is_floor(block.header);

        clear_image(alone.get());
        draw_block(alone.get(), b.x, b.y, block.subtiles);
        int64_t inside = 0, outside = 0;
        for (int y = 0; y < alone->h; ++y)
          for (int x = 0; x < alone->w; ++x)
            if (alone->line[y][x] != 0) {
              const bool in = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
              (in ? inside : outside) += 1;
            }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(inside, 0);
      }
    }
    EXPECT_EQ(n, boxes.size());
    EXPECT_GT(rising, 0u);
    EXPECT_GT(floors, 0u);
  }
}

// The title names the file as it was given, in a JSON string whatever the
// name holds.
TEST(ViewJson, TitleOfAnyName) {
  temp_dir dir;
  const std::string dt1 = read_file(sample + "/sample.dt1");
  const size_t blocks = boxes_of(view_json(sample + "/sample.dt1", false)).size();
  ASSERT_GT(blocks, 1u);
  const struct {
    std::string name, in_json;
  } cases[] = {
      {"sample.dt1", "sample.dt1"},
      {"a\"b.dt1", "a\\\"b.dt1"},
      {"a\\b\".dt1", "a\\\\b\\\".dt1"},
      {"caf\xc3\xa9.dt1", "caf\xc3\xa9.dt1"},
      {"caf\xe9.dt1", "caf\\u00e9.dt1"},
      {"tab\t.dt1", "tab\\t.dt1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / c.name, dt1);
    const std::string json = view_json(dir / c.name, false);
    const std::string title = "\n \"title\": \"" + dir.path() + "/" + c.in_json + ": " +
                              std::to_string(blocks) + " blocks\",\n";
    EXPECT_NE(json.find(title), std::string::npos) << json.substr(0, 400);
  }
}

// UTF-8 as it is; what JSON cannot hold raw, and every byte that is no part
// of well-formed UTF-8, escaped, each such byte as its Latin-1 character.
TEST(ViewJson, JsonStrings) {
  const struct {
    const char* name;
    std::string text, json;
  } cases[] = {
      {"ASCII", "sample.dt1", "\"sample.dt1\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"controls", "\t\n\x01\x1f\x7f", "\"\\t\\u000a\\u0001\\u001f\\u007f\""},
      {"C1 controls", "\xc2\x80\xc2\x85\xc2\x9f", "\"\\u0080\\u0085\\u009f\""},
      {"two bytes", "caf\xc3\xa9 \xc2\xa0\xdf\xbf", "\"caf\xc3\xa9 \xc2\xa0\xdf\xbf\""},
      {"three bytes", "\xe0\xa0\x80\xe2\x80\xa8\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf",
       "\"\xe0\xa0\x80\xe2\x80\xa8\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\""},
      {"four bytes", "\xf0\x90\x80\x80\xf0\x9f\xa7\xb1\xf4\x8f\xbf\xbf",
       "\"\xf0\x90\x80\x80\xf0\x9f\xa7\xb1\xf4\x8f\xbf\xbf\""},
      {"Latin-1", "caf\xe9.dt1", "\"caf\\u00e9.dt1\""},
      {"cut short", "\xc3", "\"\\u00c3\""},
      {"cut short before ASCII", "\xe2\x80(", "\"\\u00e2\\u0080(\""},
      {"lone continuation", "\x80\xbf", "\"\\u0080\\u00bf\""},
      {"overlong", "\xc0\xaf\xc1\xbf\xe0\x9f\xbf\xf0\x8f\xbf\xbf",
       "\"\\u00c0\\u00af\\u00c1\\u00bf\\u00e0\\u009f\\u00bf\\u00f0\\u008f\\u00bf\\u00bf\""},
      {"surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\xff", "\"\\u00f4\\u0090\\u0080\\u0080\\u00f5\\u00ff\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.name;
}
