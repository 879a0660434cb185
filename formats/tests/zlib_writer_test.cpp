#include "zlib_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

// The stream written in pieces of the sizes given, cycled, or whole.
bytes deflated(const bytes& data, const std::vector<size_t>& pieces = {}) {
  zlib_writer z;
  bytes out;
  const auto take = [&] {
    out.insert(out.end(), z.bytes(), z.bytes() + z.size());
    z.take();
  };
  size_t at = 0;
  for (size_t k = 0; at < data.size(); ++k) {
    const size_t n = pieces.empty() ? data.size() : std::min(pieces[k % pieces.size()], data.size() - at);
    z.write(data.data() + at, n);
    at += n;
    if (k % 3 == 0) take();
  }
  z.finish();
  take();
  return out;
}

// zlib's own reading, which checks the header and the Adler-32 too; empty
// with ok false on any fault.
bytes inflated(const bytes& stream, bool& ok) {
  z_stream z{};
  ok = inflateInit(&z) == Z_OK;
  bytes out;
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = uInt(stream.size());
  int status = Z_OK;
  uint8_t buffer[1 << 16];
  while (ok && status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  ok = ok && status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

bytes run_of(uint8_t v, size_t n) { return bytes(n, v); }

bytes joined(std::initializer_list<bytes> parts) {
  bytes all;
  for (const bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Noise of the 16 shades of one ramp, with runs of background between, as
// a sheet's rows hold.
bytes sheet_like(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  bytes b;
  while (b.size() < n) {
    const bytes gap = run_of(0, rng() % 300);
    b.insert(b.end(), gap.begin(), gap.end());
    for (size_t k = rng() % 200; k > 0; --k) b.push_back(uint8_t(96 + rng() % 16));
  }
  b.resize(n);
  return b;
}

bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  bytes b(n);
  for (uint8_t& v : b) v = uint8_t(rng());
  return b;
}

}  // namespace

// Whatever is written comes back from zlib as it was, in one write or in
// pieces that cut runs anywhere, at every length where a run's last piece
// could come out shorter than a length can be.
TEST(ZlibWriter, ZlibReadsBackWhatWasWritten) {
  const struct {
    const char* name;
    bytes data;
  } cases[] = {
      {"nothing", {}},
      {"one byte", {7}},
      {"two alike", {7, 7}},
      {"runs of 1 to 6", joined({{1}, {2, 2}, {3, 3, 3}, run_of(4, 4), run_of(5, 5), run_of(6, 6)})},
      {"runs about 258", joined({run_of(1, 258), {0}, run_of(2, 259), {0}, run_of(3, 260), {0},
                                 run_of(4, 261), {0}, run_of(5, 262), {0}, run_of(6, 516), {0},
                                 run_of(7, 517), {0}, run_of(8, 518)})},
      {"every byte value", random_bytes(70000, 1)},
      {"a sheet's rows", sheet_like(300000, 2)},
      // More symbols than one block holds, whether literals or lengths.
      {"literals over blocks", sheet_like(2000000, 3)},
      {"a run over blocks", run_of(0, 20000000)},
  };
  const std::vector<std::vector<size_t>> piecings = {{}, {1}, {1, 800}, {7, 3, 1000, 1}};
  for (const auto& c : cases) {
    for (const auto& pieces : piecings) {
      if (c.data.size() > 1000000 && !pieces.empty() && pieces[0] < 7) continue;
      SCOPED_TRACE(std::string(c.name) + ", pieces " + std::to_string(pieces.size()));
      bool ok = false;
      const bytes back = inflated(deflated(c.data, pieces), ok);
      EXPECT_TRUE(ok);
      EXPECT_TRUE(back == c.data);
    }
  }
}

// Runs cost next to nothing, and a texture's noise about the bits its
// shades need: the reason this coder is enough for sheets.
TEST(ZlibWriter, RunsAndNoiseCostWhatTheyHold) {
  EXPECT_LT(deflated(run_of(0, 1000000)).size(), 1000000u / 200);
  // 16 shades: 4 bits a byte.
  bytes noise = sheet_like(1000000, 4);
  noise.erase(std::remove(noise.begin(), noise.end(), 0), noise.end());
  EXPECT_LT(deflated(noise).size(), noise.size() * 43 / 80);
}

namespace {

// The Kraft sum of the lengths given, scaled by 2^max_bits: exactly that
// for a complete code.
uint64_t kraft(const std::vector<uint8_t>& lengths, unsigned max_bits) {
  uint64_t sum = 0;
  for (uint8_t len : lengths)
    if (len > 0) sum += uint64_t(1) << (max_bits - len);
  return sum;
}

}  // namespace

// Counts whose best code is deeper than deflate allows (Fibonacci counts
// give a code one deeper for each symbol) get a complete code within the
// bound, as counts of any skew do; one symbol or none still gets two codes.
TEST(ZlibWriter, HuffmanCodesFitDeflatesBounds) {
  std::vector<uint32_t> fibonacci = {1, 1};
  while (fibonacci.size() < 30) fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
  std::vector<uint32_t> one(19, 0), none(286, 0), even(286, 5);
  one[18] = 40;
  const struct {
    const char* name;
    std::vector<uint32_t> counts;
    unsigned max_bits;
  } cases[] = {
      {"fibonacci, 15 bits", fibonacci, 15},
      {"fibonacci, 7 bits", std::vector<uint32_t>(fibonacci.begin(), fibonacci.begin() + 19), 7},
      {"one symbol", one, 7},
      {"none", none, 15},
      {"all alike", even, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> lengths(c.counts.size());
    huffman_code_lengths(c.counts.data(), c.counts.size(), c.max_bits, lengths.data());
    EXPECT_EQ(kraft(lengths, c.max_bits), uint64_t(1) << c.max_bits);
    EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), c.max_bits);
    EXPECT_GE(std::count_if(lengths.begin(), lengths.end(), [](uint8_t l) { return l > 0; }), 2);
    for (size_t s = 0; s < c.counts.size(); ++s)
      if (c.counts[s] > 0) {
        EXPECT_GT(lengths[s], 0) << s;
      }
  }
  // Counts of every skew, from alike to each symbol's many times the next.
  std::mt19937 rng(8);
  for (int round = 0; round < 500; ++round) {
    const size_t n = round % 2 ? 286 : 19;
    const unsigned max_bits = round % 2 ? 15 : 7;
    std::vector<uint32_t> counts(n);
    const double skew = 1 + round % 25 * 0.2;
    double c = 1;
    for (uint32_t& v : counts) {
      v = rng() % 3 ? uint32_t(c) : 0;
      c = std::min(c * (1 + (rng() % 100) / 100.0 * skew), 1e6);
    }
    std::shuffle(counts.begin(), counts.end(), rng);
    std::vector<uint8_t> lengths(n);
    huffman_code_lengths(counts.data(), n, max_bits, lengths.data());
    ASSERT_EQ(kraft(lengths, max_bits), uint64_t(1) << max_bits) << round;
    ASSERT_LE(*std::max_element(lengths.begin(), lengths.end()), max_bits) << round;
  }
  // The rarer of two symbols never gets the shorter code.
  std::vector<uint8_t> lengths(30);
  huffman_code_lengths(fibonacci.data(), 30, 15, lengths.data());
  for (size_t s = 1; s < 30; ++s) EXPECT_LE(lengths[s], lengths[s - 1]) << s;
}
