// The keys as the game reads them from Crt::ReadKey: a character as its code
// page 437 byte; a function, cursor or editing key as 0 followed by its PC
// scan code. And what a backend makes of a key press, for every backend.
#pragma once

#include <cstdint>

namespace Keys {

// Characters.
constexpr uint8_t Backspace = 8;
constexpr uint8_t Tab = 9;
constexpr uint8_t Enter = 13;
constexpr uint8_t Esc = 27;

// The byte before a scan code.
constexpr uint8_t ScanPrefix = 0;

// Scan codes.
constexpr uint8_t F1 = 59;  // F1..F10 are 59..68
constexpr uint8_t F10 = 68;
constexpr uint8_t F12 = 134;
constexpr uint8_t Home = 71;
constexpr uint8_t Up = 72;
constexpr uint8_t PageUp = 73;
constexpr uint8_t Left = 75;
constexpr uint8_t Right = 77;
constexpr uint8_t End = 79;
constexpr uint8_t Down = 80;
constexpr uint8_t PageDown = 81;
constexpr uint8_t Insert = 82;
constexpr uint8_t Delete = 83;

// The scan code of F1..F10.
constexpr uint8_t Function(int N) { return static_cast<uint8_t>(F1 + N - 1); }
// 1..10 for the scan code of F1..F10, else 0.
constexpr int FunctionNumber(uint8_t Scan) { return Scan >= F1 && Scan <= F10 ? Scan - F1 + 1 : 0; }

// What a key press means to the game, or to the window or page around it.
struct KeyAction {
  enum Kind : uint8_t {
    None,              // not for the game
    Char,              // an ordinary character: Code
    Extended,          // 0, then the scan code Code
    ToggleFullscreen,  // F11, Alt+Enter
    Screenshot,        // PrintScreen (desktop)
  };
  Kind What = None;
  uint8_t Code = 0;
  // In a page: the browser must not act on the key as well (scroll, open
  // help, reload).
  bool Claim = false;

  bool operator==(const KeyAction&) const = default;
};

}  // namespace Keys
