// The browser's key names to what the game reads, built natively: the
// translation is plain C++.
#include "platform/backends/web/WebKeys.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using WebKeys::KeyAction;
using WebKeys::Modifiers;

constexpr Modifiers None{};
constexpr Modifiers Ctrl{true, false, false};
constexpr Modifiers Alt{false, true, false};
constexpr Modifiers Meta{false, false, true};
constexpr Modifiers CtrlAlt{true, true, false};

// Claimed: the page must not act on the key as well.
constexpr KeyAction Ch(uint8_t Code, bool Claim = true) { return {KeyAction::Char, Code, Claim}; }
// An extended key carries a scan code where Ch carries a character, so the same number means
// different keys in the two and What must be compared along with Code.
constexpr KeyAction Ext(uint8_t Scan, bool Claim = true) { return {KeyAction::Extended, Scan, Claim}; }
constexpr KeyAction Toggle{KeyAction::ToggleFullscreen, 0, true};
constexpr KeyAction Nothing{};
// No key reaches the game, yet the page is still kept from acting on it.
constexpr KeyAction Swallowed{KeyAction::None, 0, true};

// One row of the table: a key press and the action it must give. Name also ends the test's name,
// so it has to be unique and made of letters, digits or underscores.
struct KeyCase {
  const char* Name;
  const char* Key;  // KeyboardEvent.key
  Modifiers Mods;
  KeyAction Expected;
};

// The modifiers decide between rows with the same key: Enter alone is a character, with Alt it
// toggles full screen, and with Ctrl and Alt it is the character again but unclaimed. Ctrl with a
// letter gives the letter's place in the alphabet in either case, so a and A give 1 and z gives
// 26, while Ctrl with a digit gives nothing. Characters beyond ASCII arrive as UTF-8 and are
// expected as code page 437 bytes, such as 130 for U+00E9. The last row is a UTF-8 lead byte
// without its continuation.
const KeyCase KeyCases[] = {
    {"Enter", "Enter", None, Ch(Keys::Enter)},
    {"Escape", "Escape", None, Ch(Keys::Esc)},
    {"Backspace", "Backspace", None, Ch(Keys::Backspace)},
    {"Tab", "Tab", None, Ch(Keys::Tab)},
    {"F1", "F1", None, Ext(Keys::Function(1))},
    {"F2", "F2", None, Ext(Keys::Function(2))},
    {"F3", "F3", None, Ext(Keys::Function(3))},
    {"F4", "F4", None, Ext(Keys::Function(4))},
    {"F5", "F5", None, Ext(Keys::Function(5))},
    {"F6", "F6", None, Ext(Keys::Function(6))},
    {"F7", "F7", None, Ext(Keys::Function(7))},
    {"F8", "F8", None, Ext(Keys::Function(8))},
    {"F9", "F9", None, Ext(Keys::Function(9))},
    {"F10", "F10", None, Ext(Keys::Function(10))},
    {"F12", "F12", None, Ext(Keys::F12)},
    {"Home", "Home", None, Ext(Keys::Home)},
    {"Up", "ArrowUp", None, Ext(Keys::Up)},
    {"PageUp", "PageUp", None, Ext(Keys::PageUp)},
    {"Left", "ArrowLeft", None, Ext(Keys::Left)},
    {"Right", "ArrowRight", None, Ext(Keys::Right)},
    {"End", "End", None, Ext(Keys::End)},
    {"Down", "ArrowDown", None, Ext(Keys::Down)},
    {"PageDown", "PageDown", None, Ext(Keys::PageDown)},
    {"Insert", "Insert", None, Ext(Keys::Insert)},
    {"Delete", "Delete", None, Ext(Keys::Delete)},
    {"F11", "F11", None, Toggle},
    {"AltEnter", "Enter", Alt, Toggle},
    // With Ctrl or Meta the named keys are the browser's (Ctrl+F5 reloads).
    {"CtrlF5", "F5", Ctrl, Ext(Keys::Function(5), false)},
    {"MetaF1", "F1", Meta, Ext(Keys::Function(1), false)},
    {"CtrlAltEnter", "Enter", CtrlAlt, Ch(Keys::Enter, false)},
    {"LetterA", "a", None, Ch('a')},
    {"CapitalA", "A", None, Ch('A')},
    {"Space", " ", None, Ch(' ')},
    {"EAcute", "\u00e9", None, Ch(130)},
    {"PoundSign", "\u00a3", None, Ch(156)},
    // Not in code page 437: dropped, but the page must not act on it either.
    {"EuroSign", "\u20ac", None, Swallowed},
    {"CtrlA", "a", Ctrl, Ch(1, false)},
    {"CtrlShiftA", "A", Ctrl, Ch(1, false)},
    {"CtrlZ", "z", Ctrl, Ch(26, false)},
    {"CtrlDigit", "1", Ctrl, Nothing},
    {"CtrlAltA", "a", CtrlAlt, Nothing},
    {"AltA", "a", Alt, Nothing},
    {"MetaA", "a", Meta, Nothing},
    {"Shift", "Shift", None, Nothing},
    {"PrintScreen", "PrintScreen", None, Nothing},
    {"Unidentified", "Unidentified", None, Nothing},
    {"Empty", "", None, Nothing},
    {"TwoCharacters", "ab", None, Nothing},
    {"BrokenUtf8", "\xc3", None, Nothing},
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in a failure instead
// of the struct's raw bytes.
void PrintTo(const KeyCase& C, std::ostream* Os) { *Os << C.Name; }

class WebKeyTable : public testing::TestWithParam<KeyCase> {};

// Runs once for each row. The fields are compared one by one, so a failure tells whether the kind,
// the code or the claim is wrong, and one mismatch does not hide another.
TEST_P(WebKeyTable, GivesTheKeysMeaning) {
  const KeyCase& C = GetParam();
  const KeyAction Got = WebKeys::TranslateKey(C.Key, C.Mods);
  EXPECT_EQ(Got.What, C.Expected.What);
  EXPECT_EQ(Got.Code, C.Expected.Code);
  EXPECT_EQ(Got.Claim, C.Expected.Claim);
}

// The lambda names each test after its row instead of its index, so a filter can pick one, as in
// WebKeys/WebKeyTable.GivesTheKeysMeaning/AltEnter.
INSTANTIATE_TEST_SUITE_P(WebKeys, WebKeyTable, testing::ValuesIn(KeyCases),
                         [](const testing::TestParamInfo<KeyCase>& I) { return I.param.Name; });

// The count is of code points, not bytes: U+00E9 takes two bytes and U+1F600 four, and both are
// accepted. Empty text, two characters and 0xFF, a byte that UTF-8 never uses, all give -1.
TEST(SingleCodePoint, OneCharacterOrNothing) {
  EXPECT_EQ(WebKeys::SingleCodePoint("x"), 'x');
  EXPECT_EQ(WebKeys::SingleCodePoint("\u00e9"), 0xE9);
  EXPECT_EQ(WebKeys::SingleCodePoint("\U0001F600"), 0x1F600);
  EXPECT_EQ(WebKeys::SingleCodePoint(""), -1);
  EXPECT_EQ(WebKeys::SingleCodePoint("xy"), -1);
  EXPECT_EQ(WebKeys::SingleCodePoint("\xff"), -1);
}

}  // namespace
