// Key codes as a PC console reports them: one code per character, and a
// prefix (0 or 224) followed by a second code for keys without a character.
// Everything here works on bytes alone, so it needs no terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The keys without a character that have codes.
enum named_key {
  key_up, key_down, key_left, key_right, key_home, key_end,
  key_page_up, key_page_down, key_insert, key_delete,
  key_f1, key_f2, key_f3, key_f4, key_f5, key_f6,
  key_f7, key_f8, key_f9, key_f10, key_f11, key_f12,
  no_key
};

// Alt outranks Ctrl, which outranks Shift, as on the PC console.
enum key_modifier { modifier_plain, modifier_shift, modifier_ctrl, modifier_alt };

struct pc_pair {
  unsigned char prefix, code;
};

// The prefix and second code that a PC console gives such a key.
pc_pair pc_key_codes(named_key key, key_modifier mod);

// One key taken from the front of the bytes a terminal sent.
struct decoded_key {
  std::size_t length = 0;  // bytes it took; 0 when more bytes are needed
  int count = 0;           // 0 for a key that yields nothing, else 1 or 2
  int codes[2] = {0, 0};
};

// With input_ended false, bytes that may be the start of a longer sequence
// ask for more (length 0). With it true nothing more is coming, so any
// non-empty input gives a length of at least 1.
decoded_key decode_key(std::string_view bytes, bool utf8, bool input_ended);

enum class utf8_result { ok, cut_short, invalid };

// The character at the front of `bytes`. On ok, `length` is its size; on
// cut_short, the bytes so far (all valid); on invalid, the bytes to skip.
utf8_result decode_utf8(std::string_view bytes, std::size_t& length,
                        char32_t& code_point);

// Sets the flag of every code from 32 to 254 that `text` holds and returns
// how many flags it set. On a UTF-8 terminal a text that is valid UTF-8
// counts as characters, so that "é" allows the code a typed é arrives as.
int set_allowed_codes(std::string_view text, bool utf8, bool (&codes)[256]);

// "<c>\n" with the code's character in the terminal's encoding.
std::string echo_text(int code, bool utf8);
