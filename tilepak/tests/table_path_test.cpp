/*
 * Checks that split_table_path cuts a table path after its last '/', '\' or ':' into a folder
 * prefix and a base without ".ini", and that the sheet and output names are built from those two
 * parts.
 */
#include "table_path.h"

#include <gtest/gtest.h>

TEST(TablePath, Examples) {
  struct path_case {
    const char* path;
    const char* prefix;
    const char* base;
  };
  const path_case cases[] = {
      {"tiles\\act1.ini", "tiles\\", "act1"},
      {"C:act1.ini", "C:", "act1"},
      {"d:/x/a.b.ini", "d:/x/", "a.b"},
      {"act1", "", "act1"},
      {"act1.ini", "", "act1"},
      {"tiles/act1.ini", "tiles/", "act1"},
      {"my.tiles/act1", "my.tiles/", "act1"},
      {"\\x.ini", "\\", "x"},
      {".ini", "", ""},
  };
  for (const path_case& c : cases) {
    const table_path p = split_table_path(c.path);
    EXPECT_EQ(p.prefix, c.prefix) << c.path;
    EXPECT_EQ(p.base, c.base) << c.path;
  }
}

TEST(TablePath, SheetAndOutputNames) {
  const table_path p = split_table_path("tiles/act1.ini");
  EXPECT_EQ(sheet_name(p, "fa"), "tiles/act1-fa.pcx");
  EXPECT_EQ(sheet_name(p, "wd"), "tiles/act1-wd.pcx");
  EXPECT_EQ(output_name(p), "NEW_act1.dt1");
  // The output drops the prefix, so it lands in the working folder, and keeps a base of any
  // length: 300 n's give NEW_ followed by all 300.
  const std::string long_base(300, 'n');
  EXPECT_EQ(output_name(split_table_path(long_base + ".ini")),
            "NEW_" + long_base + ".dt1");
}
