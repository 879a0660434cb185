/*
 * Turns the bytes a terminal sends into PC-console key codes: one code for a character, or a
 * prefix and a second code for a key without one. decode_key looks at the first byte. ESC goes to
 * decode_escape, which splits into CSI (ESC [), SS3 (ESC O) or Alt with a key; other bytes give a
 * code directly or through decode_utf8. Named keys are looked up in pc_keys by name and modifier.
 * Each result records the bytes it consumed, and a length of 0 asks the caller to read more and
 * decode the same buffer again. set_allowed_codes and echo_text use the same UTF-8 rules to map
 * argument text to codes and back.
 */
#include "key_codes.h"

namespace {

constexpr unsigned char escape = 0x1b;

// Terminal sequences rarely pass 20 bytes; a longer one is garbage.
constexpr std::size_t longest_sequence = 40;

using modifier = key_modifier;
constexpr modifier plain = modifier_plain, shift = modifier_shift,
                   ctrl = modifier_ctrl, alt = modifier_alt;

// Columns: plain, Shift, Ctrl, Alt.
const pc_pair pc_keys[][4] = {
    {{224, 72}, {224, 72}, {224, 141}, {0, 152}},    // up
    {{224, 80}, {224, 80}, {224, 145}, {0, 160}},    // down
    {{224, 75}, {224, 75}, {224, 115}, {0, 155}},    // left
    {{224, 77}, {224, 77}, {224, 116}, {0, 157}},    // right
    {{224, 71}, {224, 71}, {224, 119}, {0, 151}},    // home
    {{224, 79}, {224, 79}, {224, 117}, {0, 159}},    // end
    {{224, 73}, {224, 73}, {224, 132}, {0, 153}},    // page up
    {{224, 81}, {224, 81}, {224, 118}, {0, 161}},    // page down
    {{224, 82}, {224, 82}, {224, 146}, {0, 162}},    // insert
    {{224, 83}, {224, 83}, {224, 147}, {0, 163}},    // delete
    {{0, 59}, {0, 84}, {0, 94}, {0, 104}},           // f1
    {{0, 60}, {0, 85}, {0, 95}, {0, 105}},           // f2
    {{0, 61}, {0, 86}, {0, 96}, {0, 106}},           // f3
    {{0, 62}, {0, 87}, {0, 97}, {0, 107}},           // f4
    {{0, 63}, {0, 88}, {0, 98}, {0, 108}},           // f5
    {{0, 64}, {0, 89}, {0, 99}, {0, 109}},           // f6
    {{0, 65}, {0, 90}, {0, 100}, {0, 110}},          // f7
    {{0, 66}, {0, 91}, {0, 101}, {0, 111}},          // f8
    {{0, 67}, {0, 92}, {0, 102}, {0, 112}},          // f9
    {{0, 68}, {0, 93}, {0, 103}, {0, 113}},          // f10
    {{224, 133}, {224, 135}, {224, 137}, {224, 139}},  // f11
    {{224, 134}, {224, 136}, {224, 138}, {224, 140}},  // f12
};

// A length of 0 tells the caller to read more bytes and call again with the same buffer.
decoded_key need_more() { return {}; }

// Consumes length bytes and yields nothing, so the caller skips them and decodes what follows.
decoded_key dropped(std::size_t length) {
  decoded_key key;
  key.length = length;
  return key;
}

decoded_key one_code(std::size_t length, int code) {
  decoded_key key;
  key.length = length;
  key.count = 1;
  key.codes[0] = code;
  return key;
}

decoded_key two_codes(std::size_t length, int prefix, int code) {
  decoded_key key;
  key.length = length;
  key.count = 2;
  key.codes[0] = prefix;
  key.codes[1] = code;
  return key;
}

// An unrecognized name still consumes its whole sequence instead of asking for more.
decoded_key pc_key(std::size_t length, named_key name, modifier mod) {
  if (name == no_key) return dropped(length);
  const pc_pair pair = pc_key_codes(name, mod);
  return two_codes(length, pair.prefix, pair.code);
}

// xterm sends 1 + a bit mask: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta.
modifier modifier_from_parameter(int parameter) {
  // A parameter of 0 or 1 (absent or unmodified) gives no bits. Example: 6 gives bits 5, Shift and
  // Ctrl, and Ctrl is checked first, so the result is ctrl; 3 gives bits 2, which is alt.
  const int bits = parameter > 1 ? parameter - 1 : 0;
  if (bits & (2 | 8)) return alt;
  if (bits & 4) return ctrl;
  if (bits & 1) return shift;
  return plain;
}

// Second codes of Alt with a character key: the key's scan code, or 0.
int alt_code(unsigned char c) {
  // The three letter rows of the keyboard and the scan code of each first key.
  static const struct {
    std::string_view keys;
    int first_code;
  } rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
  // Folding to lower case gives Alt+Shift+letter the code of Alt+letter. Example: 'D' becomes 'd',
  // found at index 2 of the second row, so the code is 30 + 2 = 32.
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  for (const auto& row : rows) {
    const std::size_t at = row.keys.find(char(c));
    if (at != std::string_view::npos) return row.first_code + int(at);
  }
  // '1' to '9' map to 120 to 128 in order, so '3' gives 122; '0' follows at 129.
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  switch (c) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    case '\r': return 28;
    case '\t': return 165;
    // Both bytes a Backspace may arrive as get the same code.
    case 8:
    case 127: return 14;
    default: return 0;
  }
}

// ESC and one more key, as a terminal sends Alt with that key.
decoded_key decode_alt(std::string_view bytes, bool utf8, bool input_ended) {
  // bytes holds at least two bytes here, because decode_escape handles size 1 first.
  const unsigned char c = bytes[1];
  // Alt with a non-ASCII character has no code, so ESC and the character are dropped together. A
  // cut-short character waits for more bytes unless input has ended; an invalid one drops ESC plus
  // the bytes decode_utf8 says to skip.
  if (utf8 && c >= 0x80) {
    std::size_t length = 0;
    char32_t ignored;
    const utf8_result r = decode_utf8(bytes.substr(1), length, ignored);
    if (r == utf8_result::cut_short && !input_ended) return need_more();
    return dropped(1 + length);
  }
  const int code = alt_code(c);
  return code ? two_codes(2, 0, code) : dropped(2);
}

named_key cursor_key(unsigned char final_byte) {
  switch (final_byte) {
    case 'A': return key_up;
    case 'B': return key_down;
    case 'C': return key_right;
    case 'D': return key_left;
    case 'H': return key_home;
    case 'F': return key_end;
    case 'P': return key_f1;
    case 'Q': return key_f2;
    case 'R': return key_f3;
    case 'S': return key_f4;
    default: return no_key;
  }
}

// The numbers of "ESC [ n ~". 25 to 34 are F13 to F20, which the rxvt
// family and the Linux console send for Shift+F3 to Shift+F10.
named_key tilde_key(int number, bool& shifted) {
  shifted = false;
  switch (number) {
    case 1: case 7: return key_home;
    case 2: return key_insert;
    case 3: return key_delete;
    case 4: case 8: return key_end;
    case 5: return key_page_up;
    case 6: return key_page_down;
    case 11: case 12: case 13: case 14: case 15:
      return named_key(key_f1 + number - 11);
    case 17: case 18: case 19: case 20: case 21:
      return named_key(key_f6 + number - 17);
    case 23: return key_f11;
    case 24: return key_f12;
    default: break;
  }
  shifted = true;
  switch (number) {
    case 25: return key_f3;
    case 26: return key_f4;
    case 28: return key_f5;
    case 29: return key_f6;
    case 31: return key_f7;
    case 32: return key_f8;
    case 33: return key_f9;
    case 34: return key_f10;
    default: return no_key;
  }
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Numbers separated by ';'; false for anything else (private markers,
// sub-parameters), which no key of ours carries.
bool parse_numbers(std::string_view text, int (&numbers)[2], int& count) {
  // count counts every field, including those past the second, but only the first two values are
  // kept. Empty text is one field of 0, and a trailing ';' adds another. Example: "1;5" gives {1,
  // 5} with count 2, and ";5" gives {0, 5}.
  count = 0;
  numbers[0] = numbers[1] = 0;
  std::size_t i = 0;
  while (i <= text.size()) {
    int value = 0;
    while (i < text.size() && is_digit(text[i])) {
      value = value * 10 + (text[i] - '0');
      // The cap keeps the arithmetic within int; a longer number rejects the whole sequence.
      if (value > 9999) return false;
      ++i;
    }
    if (count < 2) numbers[count] = value;
    ++count;
    if (i == text.size()) break;
    if (text[i] != ';') return false;
    ++i;
  }
  return true;
}

decoded_key csi_key(std::size_t length, std::string_view parameters,
                    unsigned char final_byte) {
  int numbers[2];
  int count;
  if (!parse_numbers(parameters, numbers, count)) return dropped(length);
  // Tells "ESC [ A" apart from parameters that merely parse to zeros.
  const bool empty = parameters.empty();
  switch (final_byte) {
    // Example: ESC [ 1 ; 5 A takes its modifier from 5, which gives ctrl; ESC [ A has no
    // parameters, so its modifier is plain.
    case 'A': case 'B': case 'C': case 'D':
    case 'H': case 'F':
    case 'P': case 'Q': case 'R': case 'S':
      // "ESC [ 1 ; m A", or the older "ESC [ m A".
      return pc_key(length, cursor_key(final_byte),
                    modifier_from_parameter(empty ? 1 : count >= 2 ? numbers[1]
                                                                   : numbers[0]));
    // ESC [ Z is back-tab (Shift+Tab); it yields prefix 0 and code 15.
    case 'Z':
      return two_codes(length, 0, 15);
    // These lower-case finals are taken as Shift with an arrow key.
    case 'a': return pc_key(length, key_up, shift);
    case 'b': return pc_key(length, key_down, shift);
    case 'c': return pc_key(length, key_right, shift);
    case 'd': return pc_key(length, key_left, shift);
    case '~': case '$': case '^': case '@': {
      // A tilde form without a number names no key, so the sequence is dropped.
      if (empty) return dropped(length);
      bool shifted;
      const named_key name = tilde_key(numbers[0], shifted);
      // A missing second number counts as 1, which is plain. The final byte then overrides the
      // modifier, and a number that implies Shift applies only if the modifier is still plain.
      // Example: ESC [ 2 5 ~ gives key_f3 with Shift; ESC [ 1 5 ; 5 ~ gives key_f5 with Ctrl.
      modifier mod = modifier_from_parameter(count >= 2 ? numbers[1] : 1);
      // rxvt marks its modified keys by the last byte instead.
      if (final_byte == '$') mod = shift;
      if (final_byte == '^' || final_byte == '@') mod = ctrl;
      if (shifted && mod == plain) mod = shift;
      return pc_key(length, name, mod);
    }
    default:
      return dropped(length);
  }
}

// Only purely numeric parameters let '$' be taken as rxvt's final byte instead of an intermediate.
bool only_numbers(std::string_view text) {
  for (const char c : text)
    if (!is_digit(c) && c != ';') return false;
  return true;
}

// ESC [ ...
decoded_key decode_csi(std::string_view bytes, bool input_ended) {
  const std::size_t size = bytes.size();
  // When nothing follows a lone ESC [, it is Alt with the '[' key.
  if (size == 2) return input_ended ? two_codes(2, 0, alt_code('[')) : need_more();
  if (bytes[2] == '[') {
    // Linux console: F1 to F5 as ESC [ [ A to E.
    if (size < 4) return input_ended ? dropped(size) : need_more();
    const unsigned char c = bytes[3];
    if (c >= 'A' && c <= 'E') return pc_key(4, named_key(key_f1 + c - 'A'), plain);
    return dropped(4);
  }
  if (bytes[2] == 'M') {
    // An old-style mouse report: three raw bytes follow.
    if (size < 6) return input_ended ? dropped(size) : need_more();
    // The whole six-byte report, ESC [ M included, is consumed and yields nothing.
    return dropped(6);
  }
  std::size_t i = 2;
  while (i < size && i < longest_sequence && bytes[i] >= 0x30 && bytes[i] <= 0x3f) ++i;
  const std::size_t parameters_end = i;
  const std::string_view parameters = bytes.substr(2, parameters_end - 2);
  // '$' ends rxvt's Shift forms, though it is an intermediate byte elsewhere.
  while (i < size && i < longest_sequence && bytes[i] >= 0x20 && bytes[i] <= 0x2f &&
         !(bytes[i] == '$' && i == parameters_end && only_numbers(parameters)))
    ++i;
  // Past the limit, the bytes scanned so far are dropped and decoding resumes after them.
  if (i >= longest_sequence) return dropped(i);
  if (i == size) return input_ended ? dropped(size) : need_more();
  const unsigned char final_byte = bytes[i];
  if (final_byte != '$' && (final_byte < 0x40 || final_byte > 0x7e))
    return dropped(i);  // a broken sequence; the stray byte is a key of its own
  // Intermediate bytes other than '$' mark sequences that no key uses, so the whole sequence,
  // final byte included, is dropped.
  if (i != parameters_end && final_byte != '$') return dropped(i + 1);
  // The length includes the final byte. Example: ESC [ 1 ; 5 A has its final byte at index 5, so
  // the length is 6.
  return csi_key(i + 1, parameters, final_byte);
}

// The keypad in application mode: ESC O j to y, X and M.
int keypad_character(unsigned char final_byte) {
  // 'j' maps to '*', 'k' to '+', and so on; 'p' is index 6 and gives '0', and 'y' gives '9'.
  if (final_byte >= 'j' && final_byte <= 'y') return "*+,-./0123456789"[final_byte - 'j'];
  if (final_byte == 'X') return '=';
  if (final_byte == 'M') return '\r';
  return -1;
}

// ESC O ...
decoded_key decode_ss3(std::string_view bytes, bool input_ended) {
  const std::size_t size = bytes.size();
  // When nothing follows a lone ESC O, it is Alt with the 'O' key.
  if (size == 2) return input_ended ? two_codes(2, 0, alt_code('O')) : need_more();
  std::size_t i = 2;
  // Some terminals put a modifier here: ESC O 5 A.
  while (i < size && i < longest_sequence && (is_digit(bytes[i]) || bytes[i] == ';')) ++i;
  if (i >= longest_sequence) return dropped(i);
  if (i == size) return input_ended ? dropped(size) : need_more();
  const unsigned char final_byte = bytes[i];
  if (final_byte < 0x40 || final_byte > 0x7e) return dropped(i);
  const std::size_t length = i + 1;
  int numbers[2];
  int count;
  if (!parse_numbers(bytes.substr(2, i - 2), numbers, count)) return dropped(length);
  // i == 2 means no digits were given, which gives plain. Example: ESC O 5 A has the single number
  // 5, so its modifier is ctrl.
  const modifier mod =
      modifier_from_parameter(i == 2 ? 1 : count >= 2 ? numbers[1] : numbers[0]);
  switch (final_byte) {
    // Lower-case finals here always mean Ctrl with an arrow, whatever number precedes them.
    case 'a': return pc_key(length, key_up, ctrl);
    case 'b': return pc_key(length, key_down, ctrl);
    case 'c': return pc_key(length, key_right, ctrl);
    case 'd': return pc_key(length, key_left, ctrl);
    default: break;
  }
  const named_key name = cursor_key(final_byte);
  if (name != no_key) return pc_key(length, name, mod);
  const int c = keypad_character(final_byte);
  return c >= 0 ? one_code(length, c) : dropped(length);
}

decoded_key decode_escape(std::string_view bytes, bool utf8, bool input_ended) {
  // A lone ESC may begin a sequence, so it waits until the caller signals that input has ended
  // before reporting Escape as 27.
  if (bytes.size() == 1) return input_ended ? one_code(1, 27) : need_more();
  switch (static_cast<unsigned char>(bytes[1])) {
    case escape:
      // Escape pressed twice: the first one stands alone.
      return one_code(1, 27);
    case '[':
      return decode_csi(bytes, input_ended);
    case 'O':
      return decode_ss3(bytes, input_ended);
    default:
      return decode_alt(bytes, utf8, input_ended);
  }
}

}  // namespace

// Nothing checks the bounds: key must not be no_key, and the enums' order must match the table's
// rows and columns (plain, Shift, Ctrl, Alt). pc_key filters out no_key before calling this.
pc_pair pc_key_codes(named_key key, key_modifier mod) { return pc_keys[key][mod]; }

utf8_result decode_utf8(std::string_view bytes, std::size_t& length,
                        char32_t& code_point) {
  // bytes must not be empty, because bytes[0] is read unconditionally.
  const unsigned char lead = bytes[0];
  length = 1;
  if (lead < 0x80) {
    code_point = lead;
    return utf8_result::ok;
  }
  std::size_t size;
  // Only the second byte gets narrowed bounds, for the lead bytes that need them; later bytes take
  // the full 0x80 to 0xbf.
  unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    size = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    size = 3;
    if (lead == 0xe0) low = 0xa0;   // overlong
    if (lead == 0xed) high = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    size = 4;
    if (lead == 0xf0) low = 0x90;   // overlong
    if (lead == 0xf4) high = 0x8f;  // past U+10FFFF
  } else {
    return utf8_result::invalid;
  }
  // 0x7f >> size keeps the lead's payload bits: 0x1f for size 2, 0x0f for 3, 0x07 for 4. Example:
  // 0xc3 0xa9 gives 0x03, then (0x03 << 6) | 0x29 = 0xe9.
  char32_t value = lead & (0x7f >> size);
  for (std::size_t i = 1; i < size; ++i) {
    if (i == bytes.size()) {
      length = i;
      return utf8_result::cut_short;
    }
    const unsigned char c = bytes[i];
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xbf)) {
      // length stops before the bad byte, so that byte is decoded again as the start of the next
      // key.
      length = i;
      return utf8_result::invalid;
    }
    value = (value << 6) | (c & 0x3f);
  }
  length = size;
  code_point = value;
  return utf8_result::ok;
}

decoded_key decode_key(std::string_view bytes, bool utf8, bool input_ended) {
  // Empty input asks for more even when input has ended.
  if (bytes.empty()) return need_more();
  const unsigned char c = bytes[0];
  if (c == escape) return decode_escape(bytes, utf8, input_ended);
  if (c == 0) return two_codes(1, 0, 3);  // Ctrl+@, as the PC reports it
  if (c == 127) return one_code(1, 8);    // Backspace on most terminals
  // Without UTF-8, every byte above 0x7f is its own code.
  if (c < 0x80 || !utf8) return one_code(1, c);
  std::size_t length;
  char32_t code_point;
  switch (decode_utf8(bytes, length, code_point)) {
    case utf8_result::cut_short:
      // When input has ended, the valid but incomplete bytes are dropped.
      return input_ended ? dropped(length) : need_more();
    case utf8_result::invalid:
      return dropped(length);
    case utf8_result::ok:
      break;
  }
  // Only Latin-1 has codes; other characters can't be answered with one.
  return code_point <= 0xff ? one_code(length, int(code_point)) : dropped(length);
}

// The first pass checks the whole text; one invalid or cut-short character makes every byte count
// as a code of its own. decode_utf8 always gives a length of at least 1, so the pass always
// advances.
int set_allowed_codes(std::string_view text, bool utf8, bool (&codes)[256]) {
  bool as_characters = utf8;
  for (std::size_t i = 0; as_characters && i < text.size();) {
    std::size_t length;
    char32_t ignored;
    if (decode_utf8(text.substr(i), length, ignored) != utf8_result::ok)
      as_characters = false;
    i += length;
  }
  int set = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    char32_t code = static_cast<unsigned char>(text[i]);
    // The result is ignored because the first pass proved every character valid.
    if (as_characters) decode_utf8(text.substr(i), length, code);
    i += length;
    // Codes below 32, 255, and any character above 0xff are never set. A repeated character counts
    // only once.
    if (code >= 32 && code <= 254) {
      if (!codes[code]) ++set;
      codes[code] = true;
    }
  }
  return set;
}

std::string echo_text(int code, bool utf8) {
  std::string text = "<";
  // Builds the two-byte UTF-8 form of codes 0x80 to 0xff: 0xe9 gives 0xc3, then 0xa9.
  if (utf8 && code >= 0x80) {
    text += char(0xc0 | (code >> 6));
    text += char(0x80 | (code & 0x3f));
  } else {
    text += char(code);
  }
  text += ">\n";
  return text;
}
