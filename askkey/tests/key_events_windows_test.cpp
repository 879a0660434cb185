/*
 * Checks codes_of_key_event against a table of console key events, with one parameterized test per
 * row. Each row builds a KEY_EVENT_RECORD from its key, scan code, character, modifier state and
 * code page, then compares the codes returned with the row's expected list. The rows cover plain
 * and control characters, characters taken through a code page, keys without a character that give
 * two codes, Alt combinations, and events that must give nothing.
 */
#include "key_events_windows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Modifier masks used by the rows: alt_gr combines right Alt with left Ctrl, as Windows reports
// AltGr, and grey is the enhanced-key flag carried by the grey cursor and editing keys.
constexpr DWORD shift = SHIFT_PRESSED, ctrl = LEFT_CTRL_PRESSED, alt = LEFT_ALT_PRESSED,
                alt_gr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED, grey = ENHANCED_KEY;

// One row of the table: the fields that go into the key event record, the code page passed with
// it, and the codes expected back, in order.
struct event_case {
  const char* name;
  bool down;
  WORD virtual_key, scan_code;
  wchar_t c;
  DWORD state;
  // Code page the character is converted through: é gives 233 in 1252 but 130 in 850, and a
  // character the page lacks, such as the euro sign under CP_UTF8, gives no code.
  UINT code_page;
  std::vector<int> codes;  // empty: the event is dropped
};

// In the two-code rows, the first code is 224 for keys with the grey flag and for F11 and F12, and
// 0 for other function keys, keypad keys without the grey flag and any key held with Alt. The
// second code follows the modifiers: F1 gives 59, 84, 94 and 104 plain, with Shift, Ctrl and Alt.
// Shift leaves a grey arrow unchanged, and Ctrl with Alt counts as Alt.
const event_case event_cases[] = {
    // Characters, control characters among them.
    {"letter", true, 'A', 30, L'a', 0, 1252, {97}},
    {"shifted_letter", true, 'Y', 21, L'Y', shift, 1252, {89}},
    {"enter", true, VK_RETURN, 28, L'\r', 0, 1252, {13}},
    {"escape", true, VK_ESCAPE, 1, 27, 0, 1252, {27}},
    {"backspace", true, VK_BACK, 14, 8, 0, 1252, {8}},
    {"tab", true, VK_TAB, 15, L'\t', 0, 1252, {9}},
    {"ctrl_c", true, 'C', 46, 3, ctrl, 1252, {3}},
    {"space", true, VK_SPACE, 57, L' ', 0, 1252, {32}},
    {"alt_gr_character", true, 'Q', 16, L'@', alt_gr, 1252, {64}},

    // The character's code is its byte in the arguments' code page.
    {"latin1_letter_in_1252", true, 0xDE, 40, L'\u00e9', 0, 1252, {233}},
    {"latin1_letter_in_850", true, 0xDE, 40, L'\u00e9', 0, 850, {130}},
    {"latin1_letter_in_utf8", true, 0xDE, 40, L'\u00e9', 0, CP_UTF8, {233}},
    {"euro_in_1252", true, 'E', 18, L'\u20ac', alt_gr, 1252, {128}},
    {"euro_in_utf8_has_no_code", true, 'E', 18, L'\u20ac', alt_gr, CP_UTF8, {}},
    {"cyrillic_in_1251", true, 0xBA, 39, L'\u0436', 0, 1251, {230}},
    {"cyrillic_in_1252_has_no_code", true, 0xBA, 39, L'\u0436', 0, 1252, {}},
    {"surrogate_half_has_no_code", true, 0, 0, 0xD83D, 0, 1252, {}},

    // Keys without a character: the PC console's two codes.
    {"up", true, VK_UP, 72, 0, grey, 1252, {224, 72}},
    {"down", true, VK_DOWN, 80, 0, grey, 1252, {224, 80}},
    {"left", true, VK_LEFT, 75, 0, grey, 1252, {224, 75}},
    {"right", true, VK_RIGHT, 77, 0, grey, 1252, {224, 77}},
    {"home", true, VK_HOME, 71, 0, grey, 1252, {224, 71}},
    {"end", true, VK_END, 79, 0, grey, 1252, {224, 79}},
    {"page_up", true, VK_PRIOR, 73, 0, grey, 1252, {224, 73}},
    {"page_down", true, VK_NEXT, 81, 0, grey, 1252, {224, 81}},
    {"insert", true, VK_INSERT, 82, 0, grey, 1252, {224, 82}},
    {"delete", true, VK_DELETE, 83, 0, grey, 1252, {224, 83}},
    {"shift_up", true, VK_UP, 72, 0, grey | shift, 1252, {224, 72}},
    {"ctrl_up", true, VK_UP, 72, 0, grey | ctrl, 1252, {224, 141}},
    {"alt_up", true, VK_UP, 72, 0, grey | alt, 1252, {0, 152}},
    {"ctrl_alt_up_counts_as_alt", true, VK_UP, 72, 0, grey | ctrl | alt, 1252, {0, 152}},
    {"keypad_up_without_num_lock", true, VK_UP, 72, 0, 0, 1252, {0, 72}},
    {"keypad_ctrl_end", true, VK_END, 79, 0, ctrl, 1252, {0, 117}},
    {"f1", true, VK_F1, 59, 0, 0, 1252, {0, 59}},
    {"shift_f1", true, VK_F1, 59, 0, shift, 1252, {0, 84}},
    {"ctrl_f1", true, VK_F1, 59, 0, ctrl, 1252, {0, 94}},
    {"alt_f1", true, VK_F1, 59, 0, alt, 1252, {0, 104}},
    {"f10", true, VK_F10, 68, 0, 0, 1252, {0, 68}},
    {"f11", true, VK_F11, 87, 0, 0, 1252, {224, 133}},
    {"ctrl_f12", true, VK_F12, 88, 0, ctrl, 1252, {224, 138}},
    {"shift_tab", true, VK_TAB, 15, L'\t', shift, 1252, {0, 15}},
    {"ctrl_at", true, '2', 3, 0, ctrl | shift, 1252, {0, 3}},

    // Alt with a character key: its scan code, or the PC's own code.
    {"alt_letter", true, 'A', 30, L'a', alt, 1252, {0, 30}},
    {"alt_digit", true, '1', 2, L'1', alt, 1252, {0, 120}},
    {"alt_equals", true, VK_OEM_PLUS, 13, L'=', alt, 1252, {0, 131}},
    {"alt_enter", true, VK_RETURN, 28, L'\r', alt, 1252, {0, 28}},
    {"alt_backspace", true, VK_BACK, 14, 8, alt, 1252, {0, 14}},
    {"alt_space_has_no_code", true, VK_SPACE, 57, L' ', alt, 1252, {}},

    // Events that yield nothing.
    {"key_release", false, 'A', 30, L'a', 0, 1252, {}},
    {"shift_alone", true, VK_SHIFT, 42, 0, shift, 1252, {}},
    {"ctrl_alone", true, VK_CONTROL, 29, 0, ctrl, 1252, {}},
    {"alt_alone", true, VK_MENU, 56, 0, alt, 1252, {}},
    {"caps_lock", true, VK_CAPITAL, 58, 0, CAPSLOCK_ON, 1252, {}},
    {"alt_with_keypad_digit_composes", true, VK_END, 79, 0, alt, 1252, {}},
    // ... and the composed character comes with Alt's release.
    {"alt_release_with_composed_character", false, VK_MENU, 56, L'\u00e9', 0, 1252, {233}},
};

// Names rather than bytes in test listings.
void PrintTo(const event_case& c, std::ostream* os) { *os << c.name; }

// Empty fixture, so every row runs the same test body with its event_case as the parameter.
class key_event_test : public testing::TestWithParam<event_case> {};

TEST_P(key_event_test, gives_its_codes) {
  const event_case& c = GetParam();
  // Value-initialised so that any field not set below is zero; a repeat count of one makes each
  // row a single keystroke.
  KEY_EVENT_RECORD key = {};
  key.bKeyDown = c.down;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = c.virtual_key;
  key.wVirtualScanCode = c.scan_code;
  // The character goes in as one UTF-16 unit, so a lone surrogate half reaches the function on its
  // own and must give no code.
  key.uChar.UnicodeChar = c.c;
  key.dwControlKeyState = c.state;
  const event_codes e = codes_of_key_event(key, c.code_page);
  // Only the first e.count entries of e.codes are compared, so an empty expectation checks that
  // the event was dropped.
  EXPECT_EQ(std::vector<int>(e.codes, e.codes + e.count), c.codes);
}

// One test per row, named after the row's name field, so the names must be unique and use only
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(events, key_event_test, testing::ValuesIn(event_cases),
                         [](const testing::TestParamInfo<event_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
