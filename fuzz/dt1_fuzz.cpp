// A DT1 file through everything tilerip does short of writing files.
#include <cstdint>

#include "dt1_loader.h"
#include "extract.h"
#include "fatal.h"

namespace {

// Sheets the file asks for may be as large as a PCX file allows; the fuzzer
// has no use for the slow ones.
constexpr int64_t max_pixels = int64_t(1) << 22;

bool sheets_small_enough(dt1_model& model) {
  extraction planned;
  plan_sheets(model, planned);
  int64_t pixels = 0;
  for (int k = 0; k < sheet_kinds; ++k) {
    const sheet_size s = size_of_sheet(planned.plans[size_t(k)], k);
    if (s.width > max_pcx_side || s.height > max_pcx_side) return true;  // refused early
    pixels += s.width * s.height;
  }
  return pixels <= max_pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dt1_model model;
  model.file.assign(data, data + size);
  try {
    load_dt1(model, max_walls_per_sheet + 1);
    if (!sheets_small_enough(model)) return 0;
    extraction out;
    extract(model, "fuzz", out);
  } catch (const fatal_error&) {
  }
  return 0;
}
