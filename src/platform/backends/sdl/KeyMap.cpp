#include "platform/backends/sdl/KeyMap.h"

#include <SDL_keycode.h>

namespace SdlKeys {

namespace {

struct KeyEntry {
  SDL_Keycode Key;
  KeyAction Action;
};

constexpr KeyAction Ch(uint8_t Code) { return {KeyAction::Char, Code}; }
constexpr KeyAction Ext(uint8_t Scan) { return {KeyAction::Extended, Scan}; }

// Keys that mean the same whatever modifiers are held.
constexpr KeyEntry Plain[] = {
    {SDLK_RETURN, Ch(Keys::Enter)},
    {SDLK_KP_ENTER, Ch(Keys::Enter)},
    {SDLK_ESCAPE, Ch(Keys::Esc)},
    {SDLK_BACKSPACE, Ch(Keys::Backspace)},
    {SDLK_TAB, Ch(Keys::Tab)},

    {SDLK_F1, Ext(Keys::Function(1))},
    {SDLK_F2, Ext(Keys::Function(2))},
    {SDLK_F3, Ext(Keys::Function(3))},
    {SDLK_F4, Ext(Keys::Function(4))},
    {SDLK_F5, Ext(Keys::Function(5))},
    {SDLK_F6, Ext(Keys::Function(6))},
    {SDLK_F7, Ext(Keys::Function(7))},
    {SDLK_F8, Ext(Keys::Function(8))},
    {SDLK_F9, Ext(Keys::Function(9))},
    {SDLK_F10, Ext(Keys::Function(10))},
    {SDLK_F12, Ext(Keys::F12)},

    {SDLK_HOME, Ext(Keys::Home)},
    {SDLK_UP, Ext(Keys::Up)},
    {SDLK_PAGEUP, Ext(Keys::PageUp)},
    {SDLK_LEFT, Ext(Keys::Left)},
    {SDLK_RIGHT, Ext(Keys::Right)},
    {SDLK_END, Ext(Keys::End)},
    {SDLK_DOWN, Ext(Keys::Down)},
    {SDLK_PAGEDOWN, Ext(Keys::PageDown)},
    {SDLK_INSERT, Ext(Keys::Insert)},
    {SDLK_DELETE, Ext(Keys::Delete)},

    {SDLK_F11, {KeyAction::ToggleFullscreen, 0}},
    {SDLK_PRINTSCREEN, {KeyAction::Screenshot, 0}},
};

// The keypad with Num Lock off is the cursor block; with it on it types
// digits, which arrive as text.
constexpr KeyEntry Keypad[] = {
    {SDLK_KP_7, Ext(Keys::Home)},        {SDLK_KP_8, Ext(Keys::Up)},       {SDLK_KP_9, Ext(Keys::PageUp)},
    {SDLK_KP_4, Ext(Keys::Left)},        {SDLK_KP_6, Ext(Keys::Right)},    {SDLK_KP_1, Ext(Keys::End)},
    {SDLK_KP_2, Ext(Keys::Down)},        {SDLK_KP_3, Ext(Keys::PageDown)}, {SDLK_KP_0, Ext(Keys::Insert)},
    {SDLK_KP_PERIOD, Ext(Keys::Delete)},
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
