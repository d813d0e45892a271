// What a key press or typed text means to the game or to the window.
// Pure translation, testable without a display.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>

#include "platform/Keys.h"

namespace SdlKeys {

// Typed characters come as text, so a printable key alone is None here.
using KeyAction = Keys::KeyAction;

// A key going down (or repeating while held) with the modifiers in force.
KeyAction TranslateKey(SDL_Keycode Key, uint16_t Modifiers);

// Typed text (UTF-8): calls Emit with the code page 437 byte of each
// character; characters that code page lacks, and broken UTF-8, are dropped.
template <typename F>
void TranslateText(const char* Utf8, F&& Emit);

}  // namespace SdlKeys

#include "platform/Cp437.h"
#include "platform/Utf8.h"

template <typename F>
void SdlKeys::TranslateText(const char* Utf8, F&& Emit) {
  for (const char* P = Utf8;;) {
    const int32_t Ch = Utf8::Next(P);
    if (Ch == 0) return;
    if (Ch < 0) continue;
    const int Code = Cp437::FromUnicode(static_cast<char32_t>(Ch));
    if (Code >= 0) Emit(static_cast<uint8_t>(Code));
  }
}
