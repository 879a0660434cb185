// askkey run on a pseudo-terminal, typed into as a terminal would be.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pty_session.h"

namespace {

// Passed as the second argument where a prompt is wanted. The expected standard output is then
// this text followed by the echo of the accepted key.
const char* const prompt = "Answer: ";

// The locale defaults to "C", where keys and the first argument are taken byte by byte; the UTF-8
// cases pass "C.UTF-8".
session_options with_args(std::vector<std::string> args, const char* locale = "C") {
  session_options options;
  options.args = std::move(args);
  options.locale = locale;
  return options;
}

// Probes with setlocale in this test process and sets "C" again at once, so the probe doesn't
// change how later tests handle text.
bool utf8_locale_available() {
  const bool available = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
  std::setlocale(LC_ALL, "C");
  return available;
}

struct typing_case {
  const char* name;
  const char* locale;
  // The first argument: the keys that may end the wait.
  std::string allowed;
  std::string typed;  // in one go, once the program waits
  // The expected exit status, which is the code of the accepted key, e.g. 121 for 'y'.
  int status;
  // The expected standard output after the prompt: the accepted key in angle brackets, then a
  // newline.
  std::string echo;
};

// Each case types keys that must be refused before the one that ends the wait. In cursor_up_as_h,
// down and left decode to 224 then 80 or 75 and are refused, while up gives 224 then 72, which is
// 'H'. In prefix_224_allowed_by_its_byte the 224 that starts up is itself accepted, so a key's
// codes are checked one by one. In utf8_other_character_dropped_whole the euro sign gives no code,
// so only the é after it, 233, can match.
const typing_case typing_cases[] = {
    {"letter", "C", "yn", "y", 'y', "<y>\n"},
    {"case_is_exact", "C", "yn", "YNn", 'n', "<n>\n"},
    {"percent_sign", "C", "%", "%", '%', "<%>\n"},
    {"space_bar", "C", " x", "a ", ' ', "< >\n"},
    // Control bytes in the argument allow nothing; 127 is allowed, but
    // Backspace arrives as 8.
    {"control_keys_never_accepted", "C", "n\x01\x03\b\t\r\x1b\x1f\x7f",
     "\x03\x7f\b\t\r" "n", 'n', "<n>\n"},
    {"cursor_up_as_h", "C", "H", "\x1b[B\x1b[D\x1b[A", 'H', "<H>\n"},
    {"cursor_down_as_p", "C", "P", "\x1bOA\x1bOB", 'P', "<P>\n"},
    {"f1_as_semicolon", "C", ";", "\x1b[[B\x1bOP", ';', "<;>\n"},
    {"sequences_leak_nothing", "C", "[A1;5~9Oz", "\x1b[1;5A\x1b[99~\x1bOA" "z", 'z',
     "<z>\n"},
    {"prefix_224_allowed_by_its_byte", "C", "\xe0", "a\x1b[A", 224, "<\xe0>\n"},
    {"high_byte", "C", "\xe9", "e\xe9", 233, "<\xe9>\n"},
    {"utf8_latin1_character", "C.UTF-8", "\xc3\xa9", "e\xc3\xa9", 233, "<\xc3\xa9>\n"},
    // If the euro sign came through as bytes, its last one would be the
    // not sign's code.
    {"utf8_other_character_dropped_whole", "C.UTF-8", "\xc2\xac\xc3\xa9",
     "\xe2\x82\xac\xc3\xa9", 233, "<\xc3\xa9>\n"},
    {"utf8_invalid_argument_as_bytes", "C.UTF-8", "\xe9", "\xc3\xa9", 233,
     "<\xc3\xa9>\n"},
};

// Names rather than bytes in test listings.
void PrintTo(const typing_case& c, std::ostream* os) { *os << c.name; }

class typing_test : public testing::TestWithParam<typing_case> {};

TEST_P(typing_test, ends_on_the_first_allowed_key) {
  const typing_case& c = GetParam();
  // A UTF-8 case can't run where that locale doesn't exist, so it is skipped rather than failed.
  if (std::string(c.locale) != "C" && !utf8_locale_available())
    GTEST_SKIP() << "no " << c.locale << " locale";
  pty_session s(with_args({c.allowed, prompt}, c.locale));
  // Keys are typed only once the program is in raw mode; earlier keys would still pass through the
  // terminal's line editing and echo.
  ASSERT_TRUE(s.wait_for_raw_mode());
  s.type(c.typed);
  EXPECT_EQ(s.wait_for_end(), c.status);
  EXPECT_EQ(s.output(), prompt + c.echo);
  EXPECT_EQ(s.errors(), "");
  // The prompt and echo go to standard output, so anything shown on the terminal itself could only
  // be typed keys echoed back.
  EXPECT_EQ(s.terminal_output(), "") << "keys were echoed";
  // The program must give back exactly the settings it found, not merely leave raw mode.
  EXPECT_TRUE(same_settings(s.settings(), s.settings_before()));
}

// Tests are named after their cases, whose names use only letters and underscores, as GoogleTest
// requires.
INSTANTIATE_TEST_SUITE_P(keys, typing_test, testing::ValuesIn(typing_cases),
                         [](const testing::TestParamInfo<typing_case>& info) {
                           return std::string(info.param.name);
                         });

struct prompt_case {
  const char* name;
  std::vector<std::string> args;
  std::string prompt;
};

// printf-style directives come through as plain text, a missing or empty prompt prints nothing,
// and arguments after the second change nothing.
const prompt_case prompt_cases[] = {
    {"printed_unchanged", {"y", "100% sure? %s%d "}, "100% sure? %s%d "},
    {"none", {"y"}, ""},
    {"empty", {"y", ""}, ""},
    {"further_arguments_ignored", {"y", "Go? ", "x"}, "Go? "},
};

// Names rather than bytes in test listings.
void PrintTo(const prompt_case& c, std::ostream* os) { *os << c.name; }

class prompt_test : public testing::TestWithParam<prompt_case> {};

// Standard output is a pipe here, so the prompt shows before the wait only
// if it was flushed.
TEST_P(prompt_test, is_shown_before_the_wait) {
  const prompt_case& c = GetParam();
  pty_session s(with_args(c.args));
  ASSERT_TRUE(s.wait_for_raw_mode());
  // This is checked while the program still waits, before any key is typed.
  EXPECT_EQ(s.output(), c.prompt);
  s.type("y");
  EXPECT_EQ(s.wait_for_end(), 'y');
  EXPECT_EQ(s.output(), c.prompt + "<y>\n");
}

INSTANTIATE_TEST_SUITE_P(prompt, prompt_test, testing::ValuesIn(prompt_cases),
                         [](const testing::TestParamInfo<prompt_case>& info) {
                           return std::string(info.param.name);
                         });

// Escape is code 27, a control code that is never accepted. Whether the Escape is read alone or
// arrives together with up, it decodes as a key of its own, one byte long. Up then gives 224 and
// 72, the 'H'.
TEST(terminal, escape_alone_is_refused) {
  pty_session s(with_args({"H"}));
  ASSERT_TRUE(s.wait_for_raw_mode());
  s.type("\x1b");
  // Only so that the Escape usually stands alone; the outcome is the same
  // when the next sequence catches up with it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s.type("\x1b[A");
  EXPECT_EQ(s.wait_for_end(), 'H');
  EXPECT_EQ(s.output(), "<H>\n");
}

TEST(terminal, keys_typed_before_the_wait_are_read_in_order) {
  session_options options = with_args({"yn"});
  // These keys are waiting before the program starts, so there is no wait for raw mode. x, Y and z
  // are refused, y ends the wait and becomes the status, and the n after it comes too late to
  // count.
  options.typed_before_start = "xYzyn";
  pty_session s(options);
  EXPECT_EQ(s.wait_for_end(), 'y');
  EXPECT_EQ(s.output(), "<y>\n");
  EXPECT_TRUE(same_settings(s.settings(), s.settings_before()));
}

TEST(terminal, reads_the_terminal_with_stdin_from_dev_null) {
  session_options options = with_args({"y", prompt});
  // Standard input is /dev/null here, so keys can reach the program only through the terminal that
  // it opens itself.
  options.stdin_from_terminal = false;
  pty_session s(options);
  ASSERT_TRUE(s.wait_for_raw_mode());
  s.type("y");
  EXPECT_EQ(s.wait_for_end(), 'y');
  EXPECT_EQ(s.output(), std::string(prompt) + "<y>\n");
}

TEST(terminal, no_arguments_gives_255_and_prints_nothing) {
  session_options options = with_args({});
  options.typed_before_start = "y";
  pty_session s(options);
  // With no arguments the program ends with 255 and writes nothing to either stream, and the
  // terminal settings stay as they were.
  EXPECT_EQ(s.wait_for_end(), 255);
  EXPECT_EQ(s.output(), "");
  EXPECT_EQ(s.errors(), "");
  EXPECT_TRUE(same_settings(s.settings(), s.settings_before()));
}

struct refusal_case {
  const char* name;
  const char* locale;
  std::vector<std::string> args;
  std::string message;
};

// In each case the first argument flags no code: an empty string, control bytes with 255, or UTF-8
// characters without a code. The message quotes the argument's bytes unchanged.
const refusal_case refusal_cases[] = {
    {"empty", "C", {""}, "no allowed key in \"\"\n"},
    {"empty_with_prompt", "C", {"", prompt}, "no allowed key in \"\"\n"},
    {"controls_and_255", "C", {"\x01\x1f\xff"}, "no allowed key in \"\x01\x1f\xff\"\n"},
    {"utf8_characters_without_codes", "C.UTF-8", {"\xe2\x82\xac\xc3\xbf"},
     "no allowed key in \"\xe2\x82\xac\xc3\xbf\"\n"},
};

// Names rather than bytes in test listings.
void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class refusal_test : public testing::TestWithParam<refusal_case> {};

TEST_P(refusal_test, a_first_argument_allowing_nothing_gives_1_at_once) {
  const refusal_case& c = GetParam();
  if (std::string(c.locale) != "C" && !utf8_locale_available())
    GTEST_SKIP() << "no " << c.locale << " locale";
  // A key waits on the terminal: reading it would be a fault.
  session_options options = with_args(c.args, c.locale);
  options.typed_before_start = "y";
  pty_session s(options);
  // The status is 1, which shows that the y waiting on the terminal was not taken as an answer.
  EXPECT_EQ(s.wait_for_end(), 1);
  EXPECT_EQ(s.output(), c.message);
  EXPECT_TRUE(same_settings(s.settings(), s.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(first_argument, refusal_test, testing::ValuesIn(refusal_cases),
                         [](const testing::TestParamInfo<refusal_case>& info) {
                           return std::string(info.param.name);
                         });

TEST(terminal, no_controlling_terminal_gives_2) {
  session_options options = with_args({"y", "Go? "});
  // Without a controlling terminal the prompt still comes first, then a newline and the message,
  // all on standard output; standard error stays empty.
  options.controlling_terminal = false;
  pty_session s(options);
  EXPECT_EQ(s.wait_for_end(), 2);
  EXPECT_EQ(s.output(), "Go? \ncan't open /dev/tty\n");
  EXPECT_EQ(s.errors(), "");
}

TEST(terminal, hang_up_while_waiting_gives_2) {
  session_options options = with_args({"y", "Go? "});
  options.ignore_hangup = true;  // as under nohup; else SIGHUP ends it first
  pty_session s(options);
  ASSERT_TRUE(s.wait_for_raw_mode());
  // The hang-up makes the program's read fail, which ends it with 2 and puts the read message
  // after a newline.
  s.hang_up();
  EXPECT_EQ(s.wait_for_end(), 2);
  EXPECT_EQ(s.output(), "Go? \ncan't read /dev/tty\n");
}

// Each signal must end the program as the signal itself would, after the terminal settings have
// been put back.
class ending_signal_test : public testing::TestWithParam<int> {};

TEST_P(ending_signal_test, restores_the_terminal_and_ends_by_the_signal) {
  pty_session s(with_args({"y", prompt}));
  ASSERT_TRUE(s.wait_for_raw_mode());
  s.send_signal(GetParam());
  // A death by a signal is expected as 128 plus the signal's number, e.g. 130 for SIGINT, which is
  // 2.
  EXPECT_EQ(s.wait_for_end(), 128 + GetParam());
  EXPECT_TRUE(same_settings(s.settings(), s.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(signals, ending_signal_test,
                         testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                           // sigabbrev_np gives names without the SIG prefix, such as "TERM", and
                           // these become the test names.
                           return std::string(sigabbrev_np(info.param));
                         });

TEST(terminal, stopped_from_outside_it_gives_the_terminal_back) {
  pty_session s(with_args({"y", prompt}));
  ASSERT_TRUE(s.wait_for_raw_mode());
  s.send_signal(SIGTSTP);
  // While the program is stopped the terminal must already have its original settings.
  ASSERT_TRUE(s.wait_for_stop());
  EXPECT_TRUE(same_settings(s.settings(), s.settings_before()));
  s.send_signal(SIGCONT);
  // After SIGCONT the program must make the terminal raw again and still take keys.
  ASSERT_TRUE(s.wait_for_raw_mode());
  s.type("y");
  EXPECT_EQ(s.wait_for_end(), 'y');
}

}  // namespace
