// Key codes from the key events of a Windows console: the character in the
// code page of the program's arguments, or the PC console's prefix and
// second code for a key without a character. Needs no console.
#pragma once

#include <windows.h>

struct event_codes {
  int count = 0;  // 0 for an event that yields nothing, else 1 or 2
  int codes[2] = {0, 0};
};

// code_page: the one the arguments arrive in (GetACP()). Under CP_UTF8 a
// character's code is its Latin-1 code, as on a UTF-8 terminal elsewhere.
event_codes codes_of_key_event(const KEY_EVENT_RECORD& key, UINT code_page);
