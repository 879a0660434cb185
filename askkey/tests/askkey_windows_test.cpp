// askkey run on a Windows console, typed into as a keyboard would be.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "console_session_windows.h"
#include "run_windows.h"

namespace {

// Passed as the second argument; standard output must begin with it.
const char* const prompt = "Answer: ";

// Expands to a bare if statement ending in GTEST_SKIP, which returns from the test, so it belongs
// at the start of a test body.
#define NEED_CONSOLE()                                           \
  if (!console_input()) GTEST_SKIP() << "no console to type into"

session_options with_args(std::vector<std::string> args) {
  session_options options;
  options.args = std::move(args);
  return options;
}

// Key downs as a US keyboard gives them, each followed by its release.
std::vector<INPUT_RECORD> keys(std::vector<INPUT_RECORD> downs) {
  std::vector<INPUT_RECORD> events;
  for (INPUT_RECORD r : downs) {
    events.push_back(r);
    // r is a copy, so its release keeps the key code, scan code, character and modifier state;
    // only bKeyDown is cleared.
    r.Event.KeyEvent.bKeyDown = FALSE;
    events.push_back(r);
  }
  return events;
}

// Expects an ASCII letter. Letter keys' virtual-key codes are the upper-case letters, so 'y' gives
// the 'Y' key with the character 'y' and no modifiers, and 'Y' adds SHIFT_PRESSED. The scan code
// is looked up in the current keyboard layout.
INPUT_RECORD letter(char c) {
  const bool upper = c >= 'A' && c <= 'Z';
  const WORD vk = WORD(upper ? c : c - 'a' + 'A');
  return key_down(vk, WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)), wchar_t(c),
                  upper ? SHIFT_PRESSED : 0);
}

// Cursor and function keys type no character. ENHANCED_KEY marks up as the separate arrow key,
// while keypad_down, without it, is the keypad key with Num Lock off; both must still decode to
// arrow codes, 72 for up and 80 for down.
const INPUT_RECORD up = key_down(VK_UP, 72, 0, ENHANCED_KEY);
const INPUT_RECORD keypad_down = key_down(VK_DOWN, 80, 0, 0);  // Num Lock off
const INPUT_RECORD f1 = key_down(VK_F1, 59, 0);
const INPUT_RECORD enter = key_down(VK_RETURN, 28, L'\r');
const INPUT_RECORD escape = key_down(VK_ESCAPE, 1, 27);
const INPUT_RECORD tab = key_down(VK_TAB, 15, L'\t');
const INPUT_RECORD backspace = key_down(VK_BACK, 14, 8);
const INPUT_RECORD ctrl_c = key_down('C', 46, 3, LEFT_CTRL_PRESSED);
const INPUT_RECORD shift_alone = key_down(VK_SHIFT, 42, 0, SHIFT_PRESSED);
const INPUT_RECORD e_acute = key_down(0xDE, 40, L'\u00e9');
const INPUT_RECORD zhe = key_down(0xBA, 39, L'\u0436');  // not in code page 1252

// Events of other kinds, which the program must pass over while it waits.
INPUT_RECORD focus_event() {
  INPUT_RECORD r = {};
  r.EventType = FOCUS_EVENT;
  r.Event.FocusEvent.bSetFocus = TRUE;
  return r;
}

INPUT_RECORD mouse_click() {
  INPUT_RECORD r = {};
  r.EventType = MOUSE_EVENT;
  r.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
  return r;
}

struct typing_case {
  const char* name;
  std::string allowed;
  std::vector<INPUT_RECORD> typed;  // in one go, once the program waits
  int status;
  // Ends in CR LF, as it appears in the output file.
  std::string echo;
};

// The tests' code page is 1252, as on a Western European Windows.
const typing_case typing_cases[] = {
    {"letter", "yn", keys({letter('y')}), 'y', "<y>\r\n"},
    {"case_is_exact", "yn", keys({letter('Y'), letter('N'), letter('n')}), 'n', "<n>\r\n"},
    {"percent_sign", "%", keys({key_down('5', 6, L'%', SHIFT_PRESSED)}), '%', "<%>\r\n"},
    {"space_bar", " x", keys({letter('a'), key_down(VK_SPACE, 57, L' ')}), ' ', "< >\r\n"},
    {"control_keys_never_accepted", "n\x01\x03\b\t\r\x1b\x1f",
     keys({ctrl_c, backspace, tab, enter, escape, letter('n')}), 'n', "<n>\r\n"},
    {"cursor_up_as_h", "H", keys({keypad_down, up}), 'H', "<H>\r\n"},
    {"keypad_down_as_p", "P", keys({up, keypad_down}), 'P', "<P>\r\n"},
    {"f1_as_semicolon", ";", keys({up, f1}), ';', "<;>\r\n"},
    {"prefix_224_allowed_by_its_byte", "\xe0", keys({letter('a'), up}), 224, "<\xe0>\r\n"},
    {"latin1_letter_in_the_code_page", "\xe9", keys({letter('e'), e_acute}), 233,
     "<\xe9>\r\n"},
    {"character_outside_the_code_page_dropped", "\xe9y", keys({zhe, letter('y')}), 'y',
     "<y>\r\n"},
    {"releases_modifiers_and_other_events_ignored", "y",
     {key_up('Y', 21, L'y'), shift_alone, focus_event(), mouse_click(), letter('y')}, 'y',
     "<y>\r\n"},
    {"alt_and_keypad_digits_compose_a_character", "\xe9",
     {key_down(VK_MENU, 56, 0, LEFT_ALT_PRESSED), key_down(VK_INSERT, 82, 0, LEFT_ALT_PRESSED),
      key_down(VK_NEXT, 81, 0, LEFT_ALT_PRESSED), key_up(VK_MENU, 56, L'\u00e9')},
     233, "<\xe9>\r\n"},
};

// Names rather than key events in test listings.
void PrintTo(const typing_case& c, std::ostream* os) { *os << c.name; }

class typing_test : public testing::TestWithParam<typing_case> {};

TEST_P(typing_test, ends_on_the_first_allowed_key) {
  NEED_CONSOLE();
  const typing_case& c = GetParam();
  console_session s(with_args({c.allowed, prompt}));
  // Keys are written only once the program is reading, so the whole list goes to its raw input.
  ASSERT_TRUE(s.wait_for_raw_mode());
  s.type(c.typed);
  EXPECT_EQ(s.wait_for_end(), c.status);
  EXPECT_EQ(s.output(), prompt + c.echo);
  // Afterwards the input mode must equal the cooked mode the session set before the program
  // started.
  EXPECT_EQ(s.mode(), s.mode_before());
}

INSTANTIATE_TEST_SUITE_P(keys, typing_test, testing::ValuesIn(typing_cases),
                         [](const testing::TestParamInfo<typing_case>& info) {
                           return std::string(info.param.name);
                         });

TEST(console, keys_typed_before_the_wait_are_read_in_order) {
  NEED_CONSOLE();
  session_options options = with_args({"yn"});
  // The keys are written before the process exists, so x, Y and z must be read and refused first.
  options.typed_before_start = keys({letter('x'), letter('Y'), letter('z'), letter('y'),
                                     letter('n')});
  console_session s(options);
  EXPECT_EQ(s.wait_for_end(), 'y');
  EXPECT_EQ(s.output(), "<y>\r\n");
  EXPECT_EQ(s.mode(), s.mode_before());
}

TEST(console, reads_the_console_with_stdin_from_nul) {
  NEED_CONSOLE();
  session_options options = with_args({"y", prompt});
  // Standard input is NUL, so the keys can reach the program only through the console it opens
  // itself.
  options.stdin_from_console = false;
  console_session s(options);
  ASSERT_TRUE(s.wait_for_raw_mode());
  s.type(keys({letter('y')}));
  EXPECT_EQ(s.wait_for_end(), 'y');
  EXPECT_EQ(s.output(), std::string(prompt) + "<y>\r\n");
}

TEST(console, prompt_is_shown_before_the_wait) {
  NEED_CONSOLE();
  // The %s must come through as text, and the prompt must be shown before any key is typed.
  console_session s(with_args({"y", "100% sure? %s "}));
  ASSERT_TRUE(s.wait_for_raw_mode());
  EXPECT_EQ(s.output(), "100% sure? %s ");
  s.type(keys({letter('y')}));
  EXPECT_EQ(s.wait_for_end(), 'y');
}

// A console takes the bytes written to it in its own code page, 850 here,
// not in the arguments' 1252: what it shows must be the characters they
// stand for. (Wine's consoles show the arguments' characters either way.)
TEST(console, prompt_and_echo_show_their_characters_on_the_console) {
  NEED_CONSOLE();
  // ansi converts to this process's code page; an empty result is taken to mean the character has
  // no byte there, and the test is skipped.
  const std::string e_acute_byte = ansi(L"\u00e9"), prompt_text = ansi(L"Caf\u00e9 ? ");
  if (e_acute_byte.empty() || prompt_text.empty()) GTEST_SKIP() << "no \u00e9 in this code page";
  session_options options = with_args({e_acute_byte, prompt_text});
  options.stdout_to_console = true;
  // The console's output code page is saved so it can be set back after the run; 850 differs from
  // the arguments' 1252.
  const UINT code_page = GetConsoleOutputCP();
  SetConsoleOutputCP(850);
  console_session s(options);
  ASSERT_TRUE(s.wait_for_raw_mode());
  s.type(keys({e_acute}));
  // The cast through unsigned char makes a byte of 128 or more, such as é's 233 in code page 1252,
  // compare as a positive status.
  EXPECT_EQ(s.wait_for_end(), static_cast<unsigned char>(e_acute_byte[0]));
  // screen() ends each row with a bare newline, so the echo's line end shows here as "\n".
  EXPECT_NE(s.screen().find(L"Caf\u00e9 ? <\u00e9>\n"), std::wstring::npos);
  SetConsoleOutputCP(code_page);
}

TEST(console, no_arguments_gives_255_and_prints_nothing) {
  NEED_CONSOLE();
  session_options options = with_args({});
  options.typed_before_start = keys({letter('y')});
  console_session s(options);
  EXPECT_EQ(s.wait_for_end(), 255);
  EXPECT_EQ(s.output(), "");
}

TEST(console, a_first_argument_allowing_nothing_gives_1_at_once) {
  NEED_CONSOLE();
  // Control byte 1 and 255 are both skipped, so nothing is allowed and the program ends with 1
  // without taking the waiting y.
  session_options options = with_args({"\x01\xff", prompt});
  options.typed_before_start = keys({letter('y')});
  console_session s(options);
  EXPECT_EQ(s.wait_for_end(), 1);
  EXPECT_EQ(s.output(), "no allowed key in \"\x01\xff\"\r\n");
  EXPECT_EQ(s.mode(), s.mode_before());
}

TEST(console, no_console_gives_2) {
  NEED_CONSOLE();
  session_options options = with_args({"y", "Go? "});
  // DETACHED_PROCESS gives the program no console, and with NUL as input it has none to inherit;
  // the prompt and the message still reach the file.
  options.console = false;
  options.stdin_from_console = false;
  console_session s(options);
  EXPECT_EQ(s.wait_for_end(), 2);
  EXPECT_EQ(s.output(), "Go? \r\ncan't open the console\r\n");
}

TEST(console, ctrl_break_ends_it_with_the_console_restored) {
  NEED_CONSOLE();
  session_options options = with_args({"y", prompt});
  // A new process group lets Ctrl+Break be sent to the program alone, not to the tests.
  options.own_process_group = true;
  console_session s(options);
  ASSERT_TRUE(s.wait_for_raw_mode());
  // Wine's consoles made for a terminal send no control events.
  if (!s.send_ctrl_break()) GTEST_SKIP() << "this console can't send Ctrl+Break";
  // Ctrl+Break must end the program with STATUS_CONTROL_C_EXIT, and the input mode must be
  // restored.
  EXPECT_EQ(s.wait_for_end(), int(STATUS_CONTROL_C_EXIT));
  EXPECT_EQ(s.mode(), s.mode_before());
}

}  // namespace
