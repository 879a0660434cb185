// A block table through both passes of tilepak, with sheets in memory.
#include <cstdint>
#include <string_view>

#include "compile_table.h"
#include "fatal.h"
#include "pcx_io.h"

namespace {

// Built once and reused for every input: owned keeps the bitmaps alive while view hands
// compile_table plain pointers and names.
struct fuzz_sheets {
  std::array<bitmap_ptr, sheet_kinds> owned;
  pak_sheets view;

  fuzz_sheets() {
    const int sizes[sheet_kinds][2] = {{800, 80}, {800, 160}, {320, 100}, {160, 256}};
    for (int k = 0; k < sheet_kinds; ++k) {
      owned[size_t(k)] = make_sheet(sizes[k][0], sizes[k][1]);
      image8* b = owned[size_t(k)].get();
      for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x)
          b->line[y][x] = uint8_t((x * 7 + y * 13) % 5 == 0 ? 0 : x ^ y);
      view.bitmap[size_t(k)] = b;
      view.name[size_t(k)] = std::string("fuzz-") + sheet_codes[size_t(k)] + ".pcx";
    }
    // Its bitmap stays in owned and its name stays set; only the view shows it as unloaded.
    view.bitmap[sheet_wd] = nullptr;  // one sheet that failed to load
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_sheets sheets;
  memory_dt1_output out;
  // A fatal_error only refuses the table; any other exception escapes to the fuzzer.
  try {
    compile_table(std::string_view(reinterpret_cast<const char*>(data), size),
                  "fuzz.ini", sheets.view, out);
  } catch (const fatal_error&) {
  }
  return 0;
}
