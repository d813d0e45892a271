// What a browser key press means to the game or to the page. Pure
// translation of the KeyboardEvent's key name and modifiers, so it builds
// and behaves the same anywhere.
#pragma once

#include <cstdint>

#include "platform/Keys.h"

namespace WebKeys {

// None: not for the game; the browser keeps it unless Claim is set.
using KeyAction = Keys::KeyAction;

struct Modifiers {
  bool Ctrl = false;
  bool Alt = false;
  bool Meta = false;
};

// A key going down or repeating. Key is KeyboardEvent.key in UTF-8: a named
// key ("Enter", "F1", "ArrowUp") or the character the key types.
KeyAction TranslateKey(const char* Key, Modifiers Mods);

// The one code point of UTF-8 Text, or -1 when it is empty, malformed or longer.
int32_t SingleCodePoint(const char* Text);

}  // namespace WebKeys
