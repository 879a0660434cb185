#include "sheet_files.h"

#include <gtest/gtest.h>

#include "file_system.h"
#include "fixtures.h"

// A sheet is read when a row first names it and never again, however many
// rows name it, PCX or PNG; a sheet that no row names is never read.
TEST(SheetFiles, ASheetNamedByManyRowsIsReadOnce) {
  temp_dir dir;
  bitmap_ptr fs = filled_sheet(320, 80, 8), wu = filled_sheet(160, 96, 4);
  write_pcx(dir / "x-fs.pcx", fs.get());
  write_file(dir / "x-wu.png", png_bytes(wu.get(), some_png_colours(8)));
  write_pcx(dir / "x-fa.pcx", fs.get());
  std::vector<block_row> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back(i % 2 ? table_row(i, "wu") : table_row(i, "fs", i % 4 ? 160 : 0));
  sheet_files sheets(split_table_path(dir / "x.ini"), nullptr);
  memory_dt1_output out;
  const int64_t opened_before = input_files_opened();
  EXPECT_EQ(compile_table(table_text_of(rows), dir / "x.ini", sheets, out), 40);
  EXPECT_EQ(input_files_opened() - opened_before, 2);
}
