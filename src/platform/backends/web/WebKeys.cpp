#include "platform/backends/web/WebKeys.h"

#include <cstring>

#include "platform/Cp437.h"
#include "platform/Utf8.h"

namespace WebKeys {

namespace {

struct KeyEntry {
  const char* Name;
  KeyAction::Kind What;
  uint8_t Code;
};

// The keypad needs no table of its own: with Num Lock off the browser already
// names its keys Home, ArrowUp and so on, with it on they type digits.
constexpr KeyEntry Named[] = {
    {"Enter", KeyAction::Char, Keys::Enter},          {"Escape", KeyAction::Char, Keys::Esc},
    {"Backspace", KeyAction::Char, Keys::Backspace},  {"Tab", KeyAction::Char, Keys::Tab},

    {"F1", KeyAction::Extended, Keys::Function(1)},   {"F2", KeyAction::Extended, Keys::Function(2)},
    {"F3", KeyAction::Extended, Keys::Function(3)},   {"F4", KeyAction::Extended, Keys::Function(4)},
    {"F5", KeyAction::Extended, Keys::Function(5)},   {"F6", KeyAction::Extended, Keys::Function(6)},
    {"F7", KeyAction::Extended, Keys::Function(7)},   {"F8", KeyAction::Extended, Keys::Function(8)},
    {"F9", KeyAction::Extended, Keys::Function(9)},   {"F10", KeyAction::Extended, Keys::Function(10)},
    {"F12", KeyAction::Extended, Keys::F12},

    {"Home", KeyAction::Extended, Keys::Home},        {"ArrowUp", KeyAction::Extended, Keys::Up},
    {"PageUp", KeyAction::Extended, Keys::PageUp},    {"ArrowLeft", KeyAction::Extended, Keys::Left},
    {"ArrowRight", KeyAction::Extended, Keys::Right}, {"End", KeyAction::Extended, Keys::End},
    {"ArrowDown", KeyAction::Extended, Keys::Down},   {"PageDown", KeyAction::Extended, Keys::PageDown},
    {"Insert", KeyAction::Extended, Keys::Insert},    {"Delete", KeyAction::Extended, Keys::Delete},

    {"F11", KeyAction::ToggleFullscreen, 0},
};

}  // namespace

int32_t SingleCodePoint(const char* Text) {
  const char* P = Text;
  const int32_t Ch = Utf8::Next(P);
  return Ch > 0 && *P == 0 ? Ch : -1;
}

KeyAction TranslateKey(const char* Key, Modifiers Mods) {
  if (Mods.Alt && !Mods.Ctrl && std::strcmp(Key, "Enter") == 0) {
    return {KeyAction::ToggleFullscreen, 0, true};
  }
  for (const KeyEntry& E : Named) {
    if (std::strcmp(E.Name, Key) == 0) {
      // With Ctrl or Meta held the key is the browser's (Ctrl+F5, Ctrl+Tab).
      return {E.What, E.Code, !Mods.Ctrl && !Mods.Meta};
    }
  }
  const int32_t Ch = SingleCodePoint(Key);
  if (Ch < 0 || Mods.Meta) return {};
  // Ctrl+letter is a control character, as on the desktop, but the browser
  // keeps its shortcuts (Ctrl+R, Ctrl+W). With Alt too it is no character;
  // AltGr, which types text, comes with neither.
  if (Mods.Ctrl || Mods.Alt) {
    if (Mods.Ctrl && !Mods.Alt) {
      if (Ch >= 'a' && Ch <= 'z') return {KeyAction::Char, static_cast<uint8_t>(Ch - 'a' + 1), false};
      if (Ch >= 'A' && Ch <= 'Z') return {KeyAction::Char, static_cast<uint8_t>(Ch - 'A' + 1), false};
    }
    return {};
  }
  const int Code = Cp437::FromUnicode(static_cast<char32_t>(Ch));
  // A character code page 437 lacks is dropped, but the page does not act
  // on it either (a typed '/' or ' ' would search or scroll).
  if (Code < 0) return {KeyAction::None, 0, true};
  return {KeyAction::Char, static_cast<uint8_t>(Code), true};
}

}  // namespace WebKeys
