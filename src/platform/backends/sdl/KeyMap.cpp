#include "KeyMap.h"

#include <SDL_keycode.h>

namespace SdlKeys {

namespace {

struct KeyEntry {
  SDL_Keycode Key;
  KeyAction Action;
};

constexpr KeyAction Ch(uint8_t Code) { return {KeyAction::Char, Code}; }
constexpr KeyAction Ext(uint8_t Scan) { return {KeyAction::Extended, Scan}; }

// Keys that mean the same whatever modifiers are held. Their PC scan codes
// are what a DOS program reads after the 0.
constexpr KeyEntry Plain[] = {
    {SDLK_RETURN, Ch(13)},    {SDLK_KP_ENTER, Ch(13)},  {SDLK_ESCAPE, Ch(27)},
    {SDLK_BACKSPACE, Ch(8)},  {SDLK_TAB, Ch(9)},

    {SDLK_F1, Ext(59)},       {SDLK_F2, Ext(60)},       {SDLK_F3, Ext(61)},
    {SDLK_F4, Ext(62)},       {SDLK_F5, Ext(63)},       {SDLK_F6, Ext(64)},
    {SDLK_F7, Ext(65)},       {SDLK_F8, Ext(66)},       {SDLK_F9, Ext(67)},
    {SDLK_F10, Ext(68)},      {SDLK_F12, Ext(134)},

    {SDLK_HOME, Ext(71)},     {SDLK_UP, Ext(72)},       {SDLK_PAGEUP, Ext(73)},
    {SDLK_LEFT, Ext(75)},     {SDLK_RIGHT, Ext(77)},    {SDLK_END, Ext(79)},
    {SDLK_DOWN, Ext(80)},     {SDLK_PAGEDOWN, Ext(81)}, {SDLK_INSERT, Ext(82)},
    {SDLK_DELETE, Ext(83)},

    {SDLK_F11, {KeyAction::ToggleFullscreen, 0}},
    {SDLK_PRINTSCREEN, {KeyAction::Screenshot, 0}},
};

// The keypad with Num Lock off is the cursor block; with it on it types
// digits, which arrive as text.
constexpr KeyEntry Keypad[] = {
    {SDLK_KP_7, Ext(71)}, {SDLK_KP_8, Ext(72)}, {SDLK_KP_9, Ext(73)},
    {SDLK_KP_4, Ext(75)}, {SDLK_KP_6, Ext(77)}, {SDLK_KP_1, Ext(79)},
    {SDLK_KP_2, Ext(80)}, {SDLK_KP_3, Ext(81)}, {SDLK_KP_0, Ext(82)},
    {SDLK_KP_PERIOD, Ext(83)},
};

}  // namespace

KeyAction TranslateKey(SDL_Keycode Key, uint16_t Modifiers) {
  const bool Alt = (Modifiers & KMOD_ALT) != 0;
  const bool Ctrl = (Modifiers & KMOD_CTRL) != 0;

  if (Alt && (Key == SDLK_RETURN || Key == SDLK_KP_ENTER)) {
    return {KeyAction::ToggleFullscreen, 0};
  }
  for (const KeyEntry& E : Plain) {
    if (E.Key == Key) return E.Action;
  }
  if ((Modifiers & KMOD_NUM) == 0) {
    for (const KeyEntry& E : Keypad) {
      if (E.Key == Key) return E.Action;
    }
  }
  // Ctrl+letter is a control character; with Alt too it is no character
  // (and on many layouts Ctrl+Alt is AltGr, which types text instead).
  if (Ctrl && !Alt && Key >= SDLK_a && Key <= SDLK_z) {
    return Ch(static_cast<uint8_t>(Key - SDLK_a + 1));
  }
  return {};
}

}  // namespace SdlKeys
