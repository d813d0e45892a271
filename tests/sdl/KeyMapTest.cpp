/*
 * Feeds key codes with modifier masks to TranslateKey and UTF-8 strings to TranslateText, and
 * checks what the game would receive. The two share the keyboard between them: a plain printable
 * key must give an empty action from TranslateKey, since its character comes through TranslateText
 * and would otherwise count twice. Single keys are rows of a table, each run as a test of its own;
 * Ctrl with a letter is checked in a loop over the alphabet. Text is checked as the list of bytes
 * handed to a callback, where a character that is dropped leaves no byte at all.
 */
#include "platform/backends/sdl/KeyMap.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using SdlKeys::KeyAction;
using SdlKeys::TranslateKey;

// Ch and Ext put their byte in the same field, so Code alone does not tell a character from a scan
// code; What has to match too.
constexpr KeyAction Ch(uint8_t Code) { return {KeyAction::Char, Code}; }
constexpr KeyAction Ext(uint8_t Scan) { return {KeyAction::Extended, Scan}; }
constexpr KeyAction Toggle{KeyAction::ToggleFullscreen, 0};
constexpr KeyAction Shot{KeyAction::Screenshot, 0};
constexpr KeyAction Nothing{};

// Name ends up in the test's name, so it must be unique in the table and hold only letters, digits
// and underscores, or GoogleTest rejects it.
struct KeyCase {
  const char* Name;
  SDL_Keycode Key;
  uint16_t Modifiers;
  KeyAction Expected;
};

// Several rows differ only in the modifiers: keypad 8 is Up with none but nothing under Num Lock,
// while F10 stays F10 under it. Return toggles full screen with either Alt but stays Enter with
// Shift.
const KeyCase KeyCases[] = {
    {"Return", SDLK_RETURN, KMOD_NONE, Ch(Keys::Enter)},
    {"KeypadEnter", SDLK_KP_ENTER, KMOD_NONE, Ch(Keys::Enter)},
    {"Escape", SDLK_ESCAPE, KMOD_NONE, Ch(Keys::Esc)},
    {"Backspace", SDLK_BACKSPACE, KMOD_NONE, Ch(Keys::Backspace)},
    {"Tab", SDLK_TAB, KMOD_NONE, Ch(Keys::Tab)},
    {"ShiftTab", SDLK_TAB, KMOD_LSHIFT, Ch(Keys::Tab)},
    {"F1", SDLK_F1, KMOD_NONE, Ext(Keys::Function(1))},
    {"F2", SDLK_F2, KMOD_NONE, Ext(Keys::Function(2))},
    {"F3", SDLK_F3, KMOD_NONE, Ext(Keys::Function(3))},
    {"F4", SDLK_F4, KMOD_NONE, Ext(Keys::Function(4))},
    {"F5", SDLK_F5, KMOD_NONE, Ext(Keys::Function(5))},
    {"F6", SDLK_F6, KMOD_NONE, Ext(Keys::Function(6))},
    {"F7", SDLK_F7, KMOD_NONE, Ext(Keys::Function(7))},
    {"F8", SDLK_F8, KMOD_NONE, Ext(Keys::Function(8))},
    {"F9", SDLK_F9, KMOD_NONE, Ext(Keys::Function(9))},
    {"F10", SDLK_F10, KMOD_NONE, Ext(Keys::Function(10))},
    {"F10WithNumLock", SDLK_F10, KMOD_NUM, Ext(Keys::Function(10))},
    {"F12", SDLK_F12, KMOD_NONE, Ext(Keys::F12)},
    {"Home", SDLK_HOME, KMOD_NONE, Ext(Keys::Home)},
    {"Up", SDLK_UP, KMOD_NONE, Ext(Keys::Up)},
    {"PageUp", SDLK_PAGEUP, KMOD_NONE, Ext(Keys::PageUp)},
    {"Left", SDLK_LEFT, KMOD_NONE, Ext(Keys::Left)},
    {"Right", SDLK_RIGHT, KMOD_NONE, Ext(Keys::Right)},
    {"End", SDLK_END, KMOD_NONE, Ext(Keys::End)},
    {"Down", SDLK_DOWN, KMOD_NONE, Ext(Keys::Down)},
    {"PageDown", SDLK_PAGEDOWN, KMOD_NONE, Ext(Keys::PageDown)},
    {"Insert", SDLK_INSERT, KMOD_NONE, Ext(Keys::Insert)},
    {"Delete", SDLK_DELETE, KMOD_NONE, Ext(Keys::Delete)},
    {"ShiftLeft", SDLK_LEFT, KMOD_LSHIFT, Ext(Keys::Left)},
    {"CapsLockDelete", SDLK_DELETE, KMOD_CAPS, Ext(Keys::Delete)},
    {"KeypadHome", SDLK_KP_7, KMOD_NONE, Ext(Keys::Home)},
    {"KeypadUp", SDLK_KP_8, KMOD_NONE, Ext(Keys::Up)},
    {"KeypadPageUp", SDLK_KP_9, KMOD_NONE, Ext(Keys::PageUp)},
    {"KeypadLeft", SDLK_KP_4, KMOD_NONE, Ext(Keys::Left)},
    {"KeypadRight", SDLK_KP_6, KMOD_NONE, Ext(Keys::Right)},
    {"KeypadEnd", SDLK_KP_1, KMOD_NONE, Ext(Keys::End)},
    {"KeypadDown", SDLK_KP_2, KMOD_NONE, Ext(Keys::Down)},
    {"KeypadPageDown", SDLK_KP_3, KMOD_NONE, Ext(Keys::PageDown)},
    {"KeypadInsert", SDLK_KP_0, KMOD_NONE, Ext(Keys::Insert)},
    {"KeypadDelete", SDLK_KP_PERIOD, KMOD_NONE, Ext(Keys::Delete)},
    // With Num Lock on the keypad types digits, which come as text.
    {"KeypadDigitWithNumLock", SDLK_KP_8, KMOD_NUM, Nothing},
    {"KeypadPointWithNumLock", SDLK_KP_PERIOD, KMOD_NUM, Nothing},
    {"KeypadCentre", SDLK_KP_5, KMOD_NONE, Nothing},
    {"F11", SDLK_F11, KMOD_NONE, Toggle},
    {"AltReturn", SDLK_RETURN, KMOD_LALT, Toggle},
    {"RightAltReturn", SDLK_RETURN, KMOD_RALT, Toggle},
    {"AltKeypadEnter", SDLK_KP_ENTER, KMOD_LALT, Toggle},
    {"ShiftReturn", SDLK_RETURN, KMOD_LSHIFT, Ch(Keys::Enter)},
    {"PrintScreen", SDLK_PRINTSCREEN, KMOD_NONE, Shot},
    // Printable keys arrive as text, not here.
    {"LetterA", SDLK_a, KMOD_NONE, Nothing},
    {"ShiftA", SDLK_a, KMOD_LSHIFT, Nothing},
    {"Digit", SDLK_1, KMOD_NONE, Nothing},
    {"Space", SDLK_SPACE, KMOD_NONE, Nothing},
    {"CtrlDigit", SDLK_1, KMOD_LCTRL, Nothing},
    {"CtrlAltA", SDLK_a, KMOD_LCTRL | KMOD_LALT, Nothing},
    {"AltA", SDLK_a, KMOD_LALT, Nothing},
    {"ShiftKey", SDLK_LSHIFT, KMOD_LSHIFT, Nothing},
    {"Pause", SDLK_PAUSE, KMOD_NONE, Nothing},
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside KeyCase; without it
// a failure would print the struct's raw bytes.
void PrintTo(const KeyCase& C, std::ostream* Os) { *Os << C.Name; }

class TranslateKeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(TranslateKeyTable, GivesTheKeysMeaning) {
  const KeyCase& C = GetParam();
  const KeyAction Got = TranslateKey(C.Key, C.Modifiers);
  EXPECT_EQ(Got.What, C.Expected.What);
  // Code is compared for actions that carry no key as well, so a toggle or screenshot must come
  // back with 0 here.
  EXPECT_EQ(Got.Code, C.Expected.Code);
}

// The generator puts the row's name in the test's, as in
// SdlKeys/TranslateKeyTable.GivesTheKeysMeaning/KeypadHome.
INSTANTIATE_TEST_SUITE_P(SdlKeys, TranslateKeyTable, testing::ValuesIn(KeyCases),
                         [](const testing::TestParamInfo<KeyCase>& I) { return I.param.Name; });

TEST(TranslateKey, CtrlLettersAreControlCharactersWithEitherCtrlKey) {
  for (SDL_Keycode Key = SDLK_a; Key <= SDLK_z; ++Key) {
    // SDL's letter key codes follow ASCII without gaps, so A gives 1 and Z gives 26.
    const auto Code = static_cast<uint8_t>(Key - SDLK_a + 1);
    EXPECT_EQ(TranslateKey(Key, KMOD_LCTRL), Ch(Code)) << "key " << Key;
    // Shift held as well changes nothing, unlike Alt: the table expects nothing from Ctrl+Alt+A.
    EXPECT_EQ(TranslateKey(Key, KMOD_RCTRL | KMOD_LSHIFT), Ch(Code)) << "key " << Key;
  }
}

// The bytes are widened to int so that a failed comparison prints numbers, not characters.
std::vector<int> Typed(const std::string& Utf8) {
  std::vector<int> Codes;
  SdlKeys::TranslateText(Utf8.c_str(), [&](uint8_t Code) { Codes.push_back(Code); });
  return Codes;
}

TEST(TranslateText, GivesCodePage437Bytes) {
  EXPECT_EQ(Typed("Az 9~"), (std::vector<int>{'A', 'z', ' ', '9', '~'}));
  // e acute, A diaeresis, pound, sharp s, y diaeresis, middle dot.
  EXPECT_EQ(Typed("\u00e9\u00c4\u00a3\u00df\u00ff\u00b7"), (std::vector<int>{130, 142, 156, 225, 152, 250}));
}

// The dropped characters take three, three and four bytes in UTF-8; a decoder that stepped by a
// wrong length would swallow the next letter or emit stray bytes.
TEST(TranslateText, DropsWhatCodePage437Lacks) {
  // Euro sign, a CJK character and an emoji between ordinary letters.
  EXPECT_EQ(Typed("a\u20acb\u4e2dc\U0001F600d"), (std::vector<int>{'a', 'b', 'c', 'd'}));
}

TEST(TranslateText, SkipsBrokenUtf8) {
  // The literal is split because a hex escape takes every hex digit after it: b would otherwise
  // become part of the escape.
  EXPECT_EQ(Typed("a\xff"
                  "b"),
            (std::vector<int>{'a', 'b'}));             // stray byte
  // The byte after the lead is the string's terminator, which must end the decoding and not be
  // taken as a tail.
  EXPECT_EQ(Typed("a\xc3"), (std::vector<int>{'a'}));  // cut short at the end
  // The a is no valid tail, so it has to be looked at again as a character of its own.
  EXPECT_EQ(Typed("\xc3"
                  "a"),
            (std::vector<int>{'a'}));                              // lead without its tail
  // The two bytes carry the bits of 0x21, which UTF-8 allows only as a single byte.
  EXPECT_EQ(Typed("\xc0\xa1x"), (std::vector<int>{'x'}));          // overlong '!'
  // These bytes would decode to U+D800.
  EXPECT_EQ(Typed("\xed\xa0\x80y"), (std::vector<int>{'y'}));      // surrogate
  // These would decode to U+110000, one past the last code point.
  EXPECT_EQ(Typed("\xf4\x90\x80\x80z"), (std::vector<int>{'z'}));  // beyond U+10FFFF
}

}  // namespace
