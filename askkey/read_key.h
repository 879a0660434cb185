// Key input from the controlling terminal, whatever standard input is.
#pragma once

#include <string>

// read_key's answer when the terminal can't be opened or read.
constexpr int key_failure = -1;

// Waits for the next key and returns its code, 0 to 255; a key without a
// character gives a prefix (0 or 224) now and its second code on the next
// call. The terminal is raw only while a call waits.
int read_key();

// What went wrong, for the message, once read_key has returned key_failure.
const char* key_failure_reason();

// Whether the locale, and so the terminal, speaks UTF-8. Call setlocale first.
bool terminal_is_utf8();

// Writes text to standard output at once; a terminal shows it as the
// characters they are in the arguments' encoding.
void print_now(const std::string& text);
