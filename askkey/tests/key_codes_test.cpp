/*
 * Tests the decoding of terminal key bytes, the reading of the first argument and the echo text,
 * with no terminal involved. decode_key takes the bytes waiting, whether the terminal is UTF-8 and
 * whether input has ended. It returns how many bytes the first key used, where 0 means wait for
 * more, and its codes in PC form: one character code, or 0 or 224 followed by a second code. Every
 * prefix of each case is also decoded with input ended, to show that reading always advances;
 * decode_all chains decodes over a stream. set_allowed_codes fills a 256-entry flag table, and
 * echo_text formats the accepted code.
 */
#include "key_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct decode_case {
  const char* name;
  std::string bytes;
  // Whether the bytes are read as UTF-8 or as single bytes.
  bool utf8;
  // When true, nothing more will arrive, so an incomplete key must be settled now rather than
  // waited for.
  bool input_ended;
  std::size_t length;      // 0: more bytes needed
  std::vector<int> codes;  // empty: the key is dropped
};

// Points to note: DEL and Ctrl+H both give Backspace's 8. A lone Escape waits, length 0, unless
// input has ended. Ctrl+Alt and Meta count as Alt. Unknown sequences are consumed whole but give
// no codes, and over-long parameters are dropped 40 bytes at a time. In UTF-8, one bad byte is
// dropped alone, so the "a" after a broken lead byte is decoded next.
const decode_case decode_cases[] = {
    // Plain bytes, and the keys a terminal sends differently from a PC.
    {"letter", "a", false, false, 1, {97}},
    {"only_the_first_key", "ab", false, false, 1, {97}},
    {"enter", "\r", false, false, 1, {13}},
    {"tab", "\t", false, false, 1, {9}},
    {"ctrl_c", "\x03", false, false, 1, {3}},
    {"backspace_del", "\x7f", false, false, 1, {8}},
    {"backspace_ctrl_h", "\b", false, false, 1, {8}},
    {"ctrl_at", std::string(1, '\0'), false, false, 1, {0, 3}},

    // Escape alone, or followed by another Escape.
    {"escape_may_start_a_sequence", "\x1b", false, false, 0, {}},
    {"escape_alone", "\x1b", false, true, 1, {27}},
    {"escape_twice", "\x1b\x1b", false, false, 1, {27}},
    {"escape_then_sequence", "\x1b\x1b[A", false, false, 1, {27}},

    // Cursor keys and the editing block in their plain forms.
    {"up", "\x1b[A", false, false, 3, {224, 72}},
    {"down", "\x1b[B", false, false, 3, {224, 80}},
    {"right", "\x1b[C", false, false, 3, {224, 77}},
    {"left", "\x1b[D", false, false, 3, {224, 75}},
    {"home_xterm", "\x1b[H", false, false, 3, {224, 71}},
    {"end_xterm", "\x1b[F", false, false, 3, {224, 79}},
    {"up_application", "\x1bOA", false, false, 3, {224, 72}},
    {"end_application", "\x1bOF", false, false, 3, {224, 79}},
    {"home_vt220", "\x1b[1~", false, false, 4, {224, 71}},
    {"insert", "\x1b[2~", false, false, 4, {224, 82}},
    {"delete", "\x1b[3~", false, false, 4, {224, 83}},
    {"end_vt220", "\x1b[4~", false, false, 4, {224, 79}},
    {"page_up", "\x1b[5~", false, false, 4, {224, 73}},
    {"page_down", "\x1b[6~", false, false, 4, {224, 81}},
    {"home_rxvt", "\x1b[7~", false, false, 4, {224, 71}},
    {"end_rxvt", "\x1b[8~", false, false, 4, {224, 79}},

    // Function keys in the xterm, VT220 and Linux console forms.
    {"f1_ss3", "\x1bOP", false, false, 3, {0, 59}},
    {"f4_ss3", "\x1bOS", false, false, 3, {0, 62}},
    {"f1_vt220", "\x1b[11~", false, false, 5, {0, 59}},
    {"f5", "\x1b[15~", false, false, 5, {0, 63}},
    {"f6", "\x1b[17~", false, false, 5, {0, 64}},
    {"f10", "\x1b[21~", false, false, 5, {0, 68}},
    {"f11", "\x1b[23~", false, false, 5, {224, 133}},
    {"f12", "\x1b[24~", false, false, 5, {224, 134}},
    {"f1_linux", "\x1b[[A", false, false, 4, {0, 59}},
    {"f5_linux", "\x1b[[E", false, false, 4, {0, 63}},

    // Shift, Ctrl and Alt.
    {"shift_up", "\x1b[1;2A", false, false, 6, {224, 72}},
    {"ctrl_up", "\x1b[1;5A", false, false, 6, {224, 141}},
    {"alt_up", "\x1b[1;3A", false, false, 6, {0, 152}},
    {"ctrl_alt_up_counts_as_alt", "\x1b[1;7A", false, false, 6, {0, 152}},
    {"meta_up_counts_as_alt", "\x1b[1;9A", false, false, 6, {0, 152}},
    {"ctrl_left", "\x1b[1;5D", false, false, 6, {224, 115}},
    {"ctrl_right", "\x1b[1;5C", false, false, 6, {224, 116}},
    {"ctrl_down", "\x1b[1;5B", false, false, 6, {224, 145}},
    {"ctrl_home", "\x1b[1;5H", false, false, 6, {224, 119}},
    {"ctrl_end", "\x1b[1;5F", false, false, 6, {224, 117}},
    {"ctrl_page_up", "\x1b[5;5~", false, false, 6, {224, 132}},
    {"ctrl_page_down", "\x1b[6;5~", false, false, 6, {224, 118}},
    {"ctrl_insert", "\x1b[2;5~", false, false, 6, {224, 146}},
    {"alt_delete", "\x1b[3;3~", false, false, 6, {0, 163}},
    {"shift_f1", "\x1b[1;2P", false, false, 6, {0, 84}},
    {"ctrl_f1", "\x1b[1;5P", false, false, 6, {0, 94}},
    {"alt_f1", "\x1b[1;3P", false, false, 6, {0, 104}},
    {"shift_f1_old_form", "\x1bO2P", false, false, 4, {0, 84}},
    {"shift_f5", "\x1b[15;2~", false, false, 7, {0, 88}},
    {"ctrl_f10", "\x1b[21;5~", false, false, 7, {0, 103}},
    {"shift_f11", "\x1b[23;2~", false, false, 7, {224, 135}},
    {"ctrl_f11", "\x1b[23;5~", false, false, 7, {224, 137}},
    {"alt_f12", "\x1b[24;3~", false, false, 7, {224, 140}},
    {"shift_tab", "\x1b[Z", false, false, 3, {0, 15}},
    {"shift_up_rxvt", "\x1b[a", false, false, 3, {224, 72}},
    {"ctrl_up_rxvt", "\x1bOa", false, false, 3, {224, 141}},
    {"shift_insert_rxvt", "\x1b[2$", false, false, 4, {224, 82}},
    {"ctrl_f1_rxvt", "\x1b[11^", false, false, 5, {0, 94}},
    {"shift_f11_rxvt", "\x1b[23$", false, false, 5, {224, 135}},
    {"shift_f3_as_f13", "\x1b[25~", false, false, 5, {0, 86}},
    {"shift_f10_as_f20", "\x1b[34~", false, false, 5, {0, 93}},
    {"alt_letter", "\x1bh", false, false, 2, {0, 35}},
    {"alt_shift_letter", "\x1bH", false, false, 2, {0, 35}},
    {"alt_q", "\x1bq", false, false, 2, {0, 16}},
    {"alt_z", "\x1bz", false, false, 2, {0, 44}},
    {"alt_1", "\x1b" "1", false, false, 2, {0, 120}},
    {"alt_0", "\x1b" "0", false, false, 2, {0, 129}},
    {"alt_enter", "\x1b\r", false, false, 2, {0, 28}},
    {"alt_bracket", "\x1b[", false, true, 2, {0, 26}},
    {"alt_shift_o", "\x1bO", false, true, 2, {0, 24}},

    // The keypad in application mode yields characters.
    {"keypad_enter", "\x1bOM", false, false, 3, {13}},
    {"keypad_0", "\x1bOp", false, false, 3, {'0'}},
    {"keypad_plus", "\x1bOk", false, false, 3, {'+'}},

    // Cut short: wait for the rest, and drop it whole if none comes.
    {"csi_introducer_waits", "\x1b[", false, false, 0, {}},
    {"ss3_introducer_waits", "\x1bO", false, false, 0, {}},
    {"parameters_wait", "\x1b[1;5", false, false, 0, {}},
    {"parameters_cut_short", "\x1b[1;5", false, true, 5, {}},
    {"linux_f_key_waits", "\x1b[[", false, false, 0, {}},
    {"mouse_report_waits", "\x1b[M !", false, false, 0, {}},

    // Unknown and broken sequences are dropped whole, and nothing else.
    {"unknown_number", "\x1b[99~x", false, false, 5, {}},
    {"keypad_5", "\x1b[E", false, false, 3, {}},
    {"focus_in", "\x1b[I", false, false, 3, {}},
    {"paste_start", "\x1b[200~", false, false, 6, {}},
    {"sgr_mouse", "\x1b[<0;10;5M", false, false, 10, {}},
    {"sgr_mouse_release", "\x1b[<0;10;5m", false, false, 10, {}},
    {"old_mouse", "\x1b[M !!x", false, false, 6, {}},
    {"private_reply", "\x1b[?1;2$y", false, false, 8, {}},
    {"stray_byte_ends_it", "\x1b[1\r", false, false, 3, {}},
    {"alt_with_no_pc_code", "\x1b!", false, false, 2, {}},
    {"too_long", "\x1b[" + std::string(60, '1'), false, false, 40, {}},

    // Bytes from 128 up: Latin-1 codes on a UTF-8 terminal, bytes elsewhere.
    {"utf8_e_acute", "\xc3\xa9", true, false, 2, {233}},
    {"utf8_first_latin1", "\xc2\xa0", true, false, 2, {160}},
    {"utf8_last_allowed", "\xc3\xbe", true, false, 2, {254}},
    {"utf8_past_latin1", "\xe2\x82\xac" "a", true, false, 3, {}},
    {"utf8_waits_for_rest", "\xc3", true, false, 0, {}},
    {"utf8_cut_short", "\xe2\x82", true, true, 2, {}},
    {"utf8_bad_continuation", "\xc3" "a", true, false, 1, {}},
    {"utf8_stray_continuation", "\xa9", true, false, 1, {}},
    {"utf8_overlong", "\xc0\xaf", true, false, 1, {}},
    {"utf8_surrogate", "\xed\xa0\x80", true, false, 1, {}},
    {"utf8_alt_e_acute", "\x1b\xc3\xa9", true, false, 3, {}},
    {"byte_e_acute", "\xe9", false, false, 1, {233}},
    {"byte_utf8_lead", "\xc3\xa9", false, false, 1, {195}},
};

TEST(decode_key, gives_the_codes_of_the_first_key) {
  for (const decode_case& c : decode_cases) {
    SCOPED_TRACE(c.name);
    // Each case is decoded once, on its own bytes.
    const decoded_key key = decode_key(c.bytes, c.utf8, c.input_ended);
    EXPECT_EQ(key.length, c.length);
    // Only the first count entries of codes are compared; the rest of the array is ignored.
    EXPECT_EQ(std::vector<int>(key.codes, key.codes + key.count), c.codes);
  }
}

// read_key would wait forever on input that, with nothing more coming,
// still asks for more.
TEST(decode_key, every_prefix_is_consumed_once_input_ends) {
  // With input ended, every prefix must use between 1 and all of its bytes; e.g. "\x1b[1;5" cut
  // short uses all 5 and gives no code.
  for (const decode_case& c : decode_cases) {
    for (std::size_t size = 1; size <= c.bytes.size(); ++size) {
      SCOPED_TRACE(std::string(c.name) + ", first " + std::to_string(size) + " bytes");
      const decoded_key key =
          decode_key(std::string_view(c.bytes).substr(0, size), c.utf8, true);
      EXPECT_GE(key.length, 1u);
      EXPECT_LE(key.length, size);
    }
  }
}

// Takes the bytes by value and erases what each decode used; the loop ends because every call with
// input ended uses at least one byte.
std::vector<int> decode_all(std::string bytes, bool utf8) {
  std::vector<int> codes;
  while (!bytes.empty()) {
    const decoded_key key = decode_key(bytes, utf8, true);
    codes.insert(codes.end(), key.codes, key.codes + key.count);
    bytes.erase(0, key.length);
  }
  return codes;
}

// Decodes to 'a'; Ctrl+Up gives 224, 141; 'b'; the unknown sequence gives nothing; 'c'; F1 gives
// 0, 59; 'd'; the mouse report gives nothing; é gives 233.
TEST(decode_key, a_stream_of_keys_leaks_no_part_of_a_sequence) {
  EXPECT_EQ(decode_all("a\x1b[1;5A" "b\x1b[99~c\x1bOPd\x1b[<0;1;1M\xc3\xa9", true),
            (std::vector<int>{'a', 224, 141, 'b', 'c', 0, 59, 'd', 233}));
}

struct allowed_case {
  const char* name;
  std::string text;
  bool utf8;
  std::vector<int> codes;
};

// "yny" flags two codes and counts its duplicate once. Control bytes and 255 are skipped, while
// 127 and 254 are kept. Without UTF-8 the two bytes of é are flagged as 195 and 169, and invalid
// UTF-8 falls back to its byte, 233.
const allowed_case allowed_cases[] = {
    {"letters", "yny", false, {'n', 'y'}},
    {"control_bytes_and_255_skipped", "\x01 \x1f~\x7f\xfe\xff", false, {32, 126, 127, 254}},
    {"empty", "", false, {}},
    {"utf8_as_characters", "\xc3\xa9" "a", true, {'a', 233}},
    {"utf8_text_as_bytes_elsewhere", "\xc3\xa9", false, {169, 195}},
    {"invalid_utf8_as_bytes", "\xe9" "a", true, {'a', 233}},
    {"characters_without_a_code", "\xe2\x82\xac\xc3\xbf", true, {}},
};

TEST(set_allowed_codes, flags_exactly_the_codes_of_the_text) {
  for (const allowed_case& c : allowed_cases) {
    SCOPED_TRACE(c.name);
    // The table starts all false, so any entry that is true was set by the call.
    bool codes[256] = {};
    const int count = set_allowed_codes(c.text, c.utf8, codes);
    std::vector<int> set;
    for (int i = 0; i < 256; ++i)
      if (codes[i]) set.push_back(i);
    EXPECT_EQ(set, c.codes);
    // The return value is the number of distinct codes flagged, not the length of the text.
    EXPECT_EQ(count, int(c.codes.size()));
  }
}

// In UTF-8, codes from 128 to 255 are written as two bytes, e.g. 233 as C3 A9 and 160 as C2 A0;
// otherwise the code is written as one byte. Either way it is wrapped in angle brackets and ends
// with "\n".
TEST(echo_text, writes_the_code_in_the_terminal_encoding) {
  EXPECT_EQ(echo_text('%', true), "<%>\n");
  EXPECT_EQ(echo_text(233, true), "<\xc3\xa9>\n");
  EXPECT_EQ(echo_text(233, false), "<\xe9>\n");
  EXPECT_EQ(echo_text(160, true), "<\xc2\xa0>\n");
}

}  // namespace
