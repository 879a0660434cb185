#include "key_events_windows.h"

#include "key_codes.h"

namespace {

event_codes none() { return {}; }

event_codes one_code(int code) {
  event_codes e;
  e.count = 1;
  e.codes[0] = code;
  return e;
}

event_codes two_codes(int prefix, int code) {
  event_codes e;
  e.count = 2;
  e.codes[0] = prefix;
  e.codes[1] = code;
  return e;
}

named_key named_key_of(WORD virtual_key) {
  switch (virtual_key) {
    case VK_UP: return key_up;
    case VK_DOWN: return key_down;
    case VK_LEFT: return key_left;
    case VK_RIGHT: return key_right;
    case VK_HOME: return key_home;
    case VK_END: return key_end;
    case VK_PRIOR: return key_page_up;
    case VK_NEXT: return key_page_down;
    case VK_INSERT: return key_insert;
    case VK_DELETE: return key_delete;
    default: break;
  }
  if (virtual_key >= VK_F1 && virtual_key <= VK_F12)
    return named_key(key_f1 + (virtual_key - VK_F1));
  return no_key;
}

// Second codes of Alt with a character key, by the key's scan code: the
// scan code itself for letters and punctuation, the PC's own codes for the
// digit row, Backspace, Tab and Enter; 0 for keys that have none.
int alt_code(WORD scan_code) {
  if (scan_code >= 2 && scan_code <= 13) return 120 + (scan_code - 2);  // 1 to =
  if (scan_code == 14 || scan_code == 28) return scan_code;             // Backspace, Enter
  if (scan_code == 15) return 165;                                      // Tab
  if ((scan_code >= 16 && scan_code <= 27) || (scan_code >= 30 && scan_code <= 41) ||
      (scan_code >= 43 && scan_code <= 53))
    return scan_code;
  return 0;
}

// -1 when the character has no single byte in the code page.
int character_code(wchar_t c, UINT code_page) {
  if (code_page == CP_UTF8) return c <= 0xff ? int(c) : -1;
  char bytes[4];
  BOOL defaulted = FALSE;
  const int n = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, &c, 1, bytes,
                                    sizeof bytes, nullptr, &defaulted);
  if (n != 1 || defaulted) return -1;
  return static_cast<unsigned char>(bytes[0]);
}

}  // namespace

event_codes codes_of_key_event(const KEY_EVENT_RECORD& key, UINT code_page) {
  const DWORD state = key.dwControlKeyState;
  const bool alt = state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  const bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  const bool shift = state & SHIFT_PRESSED;
  const bool enhanced = state & ENHANCED_KEY;
  const wchar_t c = key.uChar.UnicodeChar;

  if (!key.bKeyDown) {
    // A character typed as Alt and keypad digits comes with Alt's release.
    if (key.wVirtualKeyCode == VK_MENU && c != 0) {
      const int code = character_code(c, code_page);
      return code >= 0 ? one_code(code) : none();
    }
    return none();
  }

  const named_key name = named_key_of(key.wVirtualKeyCode);
  if (name != no_key) {
    const bool editing_block = name <= key_delete;
    // Alt with the keypad's keys composes a character instead.
    if (alt && editing_block && !enhanced) return none();
    const key_modifier mod = alt    ? modifier_alt
                             : ctrl ? modifier_ctrl
                             : shift ? modifier_shift
                                     : modifier_plain;
    pc_pair pair = pc_key_codes(name, mod);
    // 224 marks the grey keys; the keypad's, with Num Lock off, have 0.
    if (editing_block && !enhanced && pair.prefix == 224) pair.prefix = 0;
    return two_codes(pair.prefix, pair.code);
  }

  if (c == 0) {
    if (ctrl && !alt && key.wVirtualKeyCode == '2') return two_codes(0, 3);  // Ctrl+@
    return none();  // Shift, Ctrl, Alt, Caps Lock and such alone
  }
  // Right Alt with Ctrl is AltGr, which types characters.
  if (alt && !ctrl) {
    const int code = alt_code(key.wVirtualScanCode);
    return code ? two_codes(0, code) : none();
  }
  if (key.wVirtualKeyCode == VK_TAB && shift && !ctrl) return two_codes(0, 15);
  const int code = character_code(c, code_page);
  return code >= 0 ? one_code(code) : none();
}
