#include "zlib_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned max_code_bits = 15, max_length_code_bits = 7;
constexpr unsigned end_of_block = 256;
constexpr unsigned min_match = 3, max_match = 258;
// Symbols a block holds before its codes are made: measured on sheets,
// larger blocks follow the change from texture to background less well,
// smaller ones spend more on their codes.
constexpr size_t block_symbols = size_t(1) << 15;

// Lengths 3 to 258: the symbol (257 to 285) and its extra bits.
struct length_code {
  uint16_t symbol;
  uint8_t extra_bits;
  uint8_t extra;
};

constexpr std::array<length_code, max_match + 1> make_length_codes() {
  constexpr uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::array<length_code, max_match + 1> codes{};
  for (unsigned s = 0; s < 29; ++s) {
    const unsigned last = s == 28 ? 258 : base[s + 1] - 1u;
    for (unsigned n = base[s]; n <= last; ++n)
      codes[n] = {uint16_t(257 + s), extra[s], uint8_t(n - base[s])};
  }
  return codes;
}
constexpr std::array<length_code, max_match + 1> length_codes = make_length_codes();

constexpr uint8_t length_code_order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Canonical codes for the lengths, bit-reversed: deflate sends a code from
// its high bit, into a stream filled from the low bit of each byte.
void canonical_codes(const uint8_t* lengths, size_t n, uint32_t* codes) {
  uint32_t count[max_code_bits + 1] = {}, next[max_code_bits + 2] = {};
  for (size_t s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  for (unsigned bits = 1; bits <= max_code_bits; ++bits)
    next[bits] = (next[bits - 1] + count[bits - 1]) << 1;
  for (size_t s = 0; s < n; ++s) {
    const unsigned len = lengths[s];
    if (len == 0) continue;
    uint32_t code = next[len]++, reversed = 0;
    for (unsigned b = 0; b < len; ++b, code >>= 1) reversed = reversed << 1 | (code & 1);
    codes[s] = reversed;
  }
}

// Bits into bytes, from the low bit up, through a 64-bit buffer that is
// emptied 32 bits at a time: a call adds at most 21 bits to fewer than 32.
struct bit_writer {
  uint64_t bits;
  unsigned count;
  uint8_t* at;

  void put(uint32_t value, unsigned n) {
    bits |= uint64_t(value) << count;
    count += n;
    if (count >= 32) {
      const uint32_t word = uint32_t(bits);
      at[0] = uint8_t(word);
      at[1] = uint8_t(word >> 8);
      at[2] = uint8_t(word >> 16);
      at[3] = uint8_t(word >> 24);
      at += 4;
      bits >>= 32;
      count -= 32;
    }
  }
  // Whole bytes out; fewer than 8 bits stay.
  void drain() {
    for (; count >= 8; count -= 8, bits >>= 8) *at++ = uint8_t(bits);
  }
};

// The code-length code's symbols for a run of lengths: 0 to 15 as they
// are, 16 to 18 with their extra bits.
struct length_symbol {
  uint8_t symbol, extra;
};

void run_of_lengths(uint8_t value, size_t n, std::vector<length_symbol>& out) {
  if (value == 0) {
    while (n >= 11) {
      const size_t k = std::min<size_t>(n, 138);
      out.push_back({18, uint8_t(k - 11)});
      n -= k;
    }
    if (n >= 3) {
      out.push_back({17, uint8_t(n - 3)});
      n = 0;
    }
  } else {
    out.push_back({value, 0});
    --n;
    while (n >= 3) {
      const size_t k = std::min<size_t>(n, 6);
      out.push_back({16, uint8_t(k - 3)});
      n -= k;
    }
  }
  for (; n > 0; --n) out.push_back({value, 0});
}

// Moffat and Katajainen's in-place minimum-redundancy code: a holds n >= 2
// counts in ascending order and gets their code lengths.
void minimum_redundancy(uint32_t* a, size_t n) {
  a[0] += a[1];
  size_t root = 0, leaf = 2;
  for (size_t next = 1; next < n - 1; ++next) {
    if (leaf >= n || a[root] < a[leaf]) {
      a[next] = a[root];
      a[root++] = uint32_t(next);
    } else {
      a[next] = a[leaf++];
    }
    if (leaf >= n || (root < next && a[root] < a[leaf])) {
      a[next] += a[root];
      a[root++] = uint32_t(next);
    } else {
      a[next] += a[leaf++];
    }
  }
  a[n - 2] = 0;
  for (size_t next = n - 2; next-- > 0;) a[next] = a[a[next]] + 1;
  size_t available = 1, used = 0, depth = 0;
  ptrdiff_t r = ptrdiff_t(n) - 2;
  ptrdiff_t next = ptrdiff_t(n) - 1;
  while (available > 0) {
    while (r >= 0 && a[r] == depth) {
      ++used;
      --r;
    }
    while (available > used) {
      a[next--] = uint32_t(depth);
      --available;
    }
    available = 2 * used;
    ++depth;
    used = 0;
  }
}

}  // namespace

void huffman_code_lengths(const uint32_t* counts, size_t n, unsigned max_bits, uint8_t* lengths) {
  std::fill(lengths, lengths + n, uint8_t(0));
  std::vector<uint16_t> used;
  for (size_t s = 0; s < n; ++s)
    if (counts[s] > 0) used.push_back(uint16_t(s));
  // One symbol or none still gets a complete code of two.
  for (uint16_t s = 0; used.size() < 2 && s < n; ++s)
    if (counts[s] == 0) used.insert(used.begin(), s);
  if (used.size() < 2) return;
  std::stable_sort(used.begin(), used.end(),
                   [&](uint16_t a, uint16_t b) { return counts[a] < counts[b]; });
  std::vector<uint32_t> a(used.size());
  for (size_t i = 0; i < used.size(); ++i) a[i] = std::max<uint32_t>(counts[used[i]], 1);
  minimum_redundancy(a.data(), a.size());

  // Codes past max_bits are brought to it, and codes made longer one at a
  // time until the lengths fit a complete code again (each step takes one
  // of the longest codes away and splits the longest shorter one in two).
  std::vector<uint32_t> of_length(std::max<size_t>(max_bits, *std::max_element(a.begin(), a.end())) + 1);
  for (uint32_t len : a) ++of_length[std::min<uint32_t>(len, max_bits)];
  uint64_t total = 0;
  for (unsigned len = 1; len <= max_bits; ++len) total += uint64_t(of_length[len]) << (max_bits - len);
  for (; total > (uint64_t(1) << max_bits); --total) {
    --of_length[max_bits];
    for (unsigned len = max_bits - 1; len > 0; --len)
      if (of_length[len] > 0) {
        --of_length[len];
        of_length[len + 1] += 2;
        break;
      }
  }
  // The rarest symbols get the longest codes.
  size_t i = 0;
  for (unsigned len = max_bits; len > 0; --len)
    for (uint32_t k = 0; k < of_length[len]; ++k) lengths[used[i++]] = uint8_t(len);
}

zlib_writer::zlib_writer() : symbols_(new uint16_t[block_symbols]) {
  uint8_t* at = room(2);
  at[0] = 0x78;  // deflate, a window of 32 KiB
  at[1] = 0x01;  // no dictionary; the check bits make 0x7801 a multiple of 31
  out_size_ = 2;
}

uint8_t* zlib_writer::room(size_t n) {
  if (out_capacity_ - out_size_ < n) {
    const size_t capacity = std::max(out_size_ + n, 2 * out_capacity_);
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
    if (out_size_ > 0) std::memcpy(grown.get(), out_.get(), out_size_);
    out_ = std::move(grown);
    out_capacity_ = capacity;
  }
  return out_.get() + out_size_;
}

// A literal, then the rest of the run as lengths at distance 1, each at
// most 258 and none shorter than 3; runs too short for a length stay
// literals.
void zlib_writer::run(uint8_t value, size_t n) {
  for (size_t literals = n < min_match + 1 ? n : 1; literals > 0; --literals, --n) {
    if (used_ == block_symbols) flush_block(false);
    symbols_[used_++] = value;
    ++counts_[value];
  }
  while (n > 0) {
    size_t take = std::min<size_t>(n, max_match);
    // Never leave a piece shorter than a length can be.
    if (n - take > 0 && n - take < min_match) take = n - min_match;
    if (used_ == block_symbols) flush_block(false);
    symbols_[used_++] = uint16_t(end_of_block + take);
    ++counts_[length_codes[take].symbol];
    n -= take;
  }
}

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "runs are read 8 bytes at a time");

// Where the run of `value` from p ends.
const uint8_t* run_end(const uint8_t* p, const uint8_t* end, uint8_t value) {
  const uint64_t all = value * 0x0101010101010101u;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word != all) return p + __builtin_ctzll(word ^ all) / 8;
  }
  while (p < end && *p == value) ++p;
  return p;
}

}  // namespace

void zlib_writer::write(const uint8_t* p, size_t n) {
  if (n == 0) return;
  adler_ = uint32_t(adler32_z(adler_, p, n));
  const uint8_t* const end = p + n;
  if (run_length_ > 0) {
    const uint8_t* q = run_end(p, end, run_value_);
    run_length_ += size_t(q - p);
    if (q == end) return;
    run(run_value_, run_length_);
    run_length_ = 0;
    p = q;
  }
  // Most bytes of a texture are a literal each: they are taken here, and
  // only runs go the long way.
  uint16_t* const symbols = symbols_.get();
  size_t used = used_;
  while (p < end) {
    const uint8_t v = *p;
    if (p + 1 < end && p[1] != v) {
      if (used == block_symbols) {
        used_ = used;
        flush_block(false);
        used = 0;
      }
      symbols[used++] = v;
      ++counts_[v];
      ++p;
      continue;
    }
    const uint8_t* q = run_end(p + 1, end, v);
    // A run that reaches the end of the data may go on in the next write.
    if (q == end) {
      run_value_ = v;
      run_length_ = size_t(q - p);
      break;
    }
    used_ = used;
    run(v, size_t(q - p));
    used = used_;
    p = q;
  }
  used_ = used;
}

void zlib_writer::finish() {
  if (run_length_ > 0) run(run_value_, run_length_);
  run_length_ = 0;
  flush_block(true);
  uint8_t* at = room(1 + 4);
  if (bit_count_ > 0) *at++ = uint8_t(bits_);
  for (int shift = 24; shift >= 0; shift -= 8) *at++ = uint8_t(adler_ >> shift);
  out_size_ = size_t(at - out_.get());
  bits_ = 0;
  bit_count_ = 0;
}

void zlib_writer::flush_block(bool last) {
  counts_[end_of_block] = 1;
  uint8_t lengths[286];
  huffman_code_lengths(counts_.data(), 286, max_code_bits, lengths);
  size_t hlit = 286;
  while (lengths[hlit - 1] == 0) --hlit;
  // Every match is at distance 1, code 0, sent as bit 0; a second code of
  // the same length makes the distance code complete.
  const size_t hdist = 2;

  // One sequence of both codes' lengths, whose runs may cross from one to
  // the other.
  uint8_t all[286 + hdist];
  std::copy(lengths, lengths + hlit, all);
  all[hlit] = all[hlit + 1] = 1;
  std::vector<length_symbol> sequence;
  for (size_t i = 0; i < hlit + hdist;) {
    size_t j = i + 1;
    while (j < hlit + hdist && all[j] == all[i]) ++j;
    run_of_lengths(all[i], j - i, sequence);
    i = j;
  }
  uint32_t sequence_counts[19] = {};
  for (const length_symbol& s : sequence) ++sequence_counts[s.symbol];
  uint8_t length_lengths[19];
  huffman_code_lengths(sequence_counts, 19, max_length_code_bits, length_lengths);
  uint32_t length_codes_of[19] = {};
  canonical_codes(length_lengths, 19, length_codes_of);
  size_t hclen = 19;
  while (hclen > 4 && length_lengths[length_code_order[hclen - 1]] == 0) --hclen;

  // Each symbol's whole code: a literal's, or a length's with its extra
  // bits and the distance code's one bit, 0.
  uint32_t literal_codes[286] = {};
  canonical_codes(lengths, 286, literal_codes);
  struct code {
    uint32_t bits, n;
  };
  code table[end_of_block + max_match + 1];
  for (unsigned v = 0; v < end_of_block; ++v) table[v] = {literal_codes[v], lengths[v]};
  for (unsigned n = min_match; n <= max_match; ++n) {
    const length_code& c = length_codes[n];
    const unsigned len = lengths[c.symbol];
    table[end_of_block + n] = {literal_codes[c.symbol] | uint32_t(c.extra) << len,
                               len + c.extra_bits + 1u};
  }

  // At most 17 bits of header, 19 x 3 of lengths, 7 + 7 for each of at
  // most 288 run symbols, 21 for a symbol, 15 for the end, 7 carried, and
  // the 4 bytes that a write of 32 bits may reach past them.
  bit_writer w{bits_, bit_count_, room((17 + 57 + 288 * 14 + used_ * 21 + 15 + 7) / 8 + 5)};
  w.put(last ? 1 : 0, 1);
  w.put(2, 2);
  w.put(uint32_t(hlit - 257), 5);
  w.put(uint32_t(hdist - 1), 5);
  w.put(uint32_t(hclen - 4), 4);
  for (size_t i = 0; i < hclen; ++i) w.put(length_lengths[length_code_order[i]], 3);
  static constexpr uint8_t extra_bits_of[3] = {2, 3, 7};
  for (const length_symbol& s : sequence) {
    w.put(length_codes_of[s.symbol], length_lengths[s.symbol]);
    if (s.symbol >= 16) w.put(s.extra, extra_bits_of[s.symbol - 16]);
  }
  const uint16_t* symbols = symbols_.get();
  for (size_t i = 0; i < used_; ++i) {
    const code& c = table[symbols[i]];
    w.put(c.bits, c.n);
  }
  w.put(literal_codes[end_of_block], lengths[end_of_block]);
  w.drain();
  out_size_ = size_t(w.at - out_.get());
  bits_ = w.bits;
  bit_count_ = w.count;
  used_ = 0;
  counts_.fill(0);
}
