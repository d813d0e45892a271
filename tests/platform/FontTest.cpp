// The 8 x 8 font and the code page 437 table.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/Cp437.h"
#include "platform/Font8x8.h"

namespace {

// Checks the built-in font bitmaps and the two-way code page conversion against shapes and
// characters written out by hand. Glyphs are compared as whole arrays of eight row bytes, the top
// pixel row first and bit 7 as the leftmost column, so a drawn picture and a table entry can be
// tested for equality directly. The conversion tests go from code to character and back. The last
// test parses a JSON copy of the font and compares it number by number with the compiled table.
bool Blank(uint8_t Code) {
  for (uint8_t Row : Font8x8::Glyphs[Code])
    if (Row) return false;
  return true;
}

// Copies the rows into a std::array because that type has == and <, which the equality checks and
// the std::set need.
std::array<uint8_t, 8> GlyphOf(uint8_t Code) {
  std::array<uint8_t, 8> G{};
  for (int R = 0; R < 8; ++R) G[R] = Font8x8::Glyphs[Code][R];
  return G;
}

// Rows drawn with '#' for ink.
std::array<uint8_t, 8> Drawn(const std::array<const char*, 8>& Rows) {
  // Starts at zero so that ink bits can be ORed in. The row "..###..." sets columns 2, 3 and 4,
  // giving 0x20 | 0x10 | 0x08 = 0x38.
  std::array<uint8_t, 8> G{};
  for (int R = 0; R < 8; ++R)
    for (int C = 0; C < 8; ++C)
      if (Rows[R][C] == '#') G[R] |= static_cast<uint8_t>(0x80 >> C);
  return G;
}

TEST(FontTest, OnlyNulSpaceAndNoBreakSpaceAreBlank) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256.
  for (int Code = 0; Code < 256; ++Code) {
    const bool ShouldBeBlank = Code == 0x00 || Code == 0x20 || Code == 0xFF;
    EXPECT_EQ(Blank(static_cast<uint8_t>(Code)), ShouldBeBlank) << "code " << Code;
  }
}

TEST(FontTest, EveryVisibleCodeHasItsOwnGlyph) {
  // Two codes sharing a glyph would mean one shows a stand-in.
  std::set<std::array<uint8_t, 8>> Seen;
  // Skips 0x00, 0x20 and 0xFF: all three are blank, so they would collide with each other in the
  // set.
  for (int Code = 1; Code < 255; ++Code)
    if (Code != 0x20) {
      // insert().second is false when an equal glyph is already in the set, so the later code of a
      // pair is the one reported.
      EXPECT_TRUE(Seen.insert(GlyphOf(static_cast<uint8_t>(Code))).second) << "code " << Code;
    }
}

TEST(FontTest, GlyphsWhoseShapeIsKnown) {
  const struct {
    uint8_t Code;
    std::array<const char*, 8> Rows;
  } Cases[] = {
      {'A', {"..###...", ".##.##..", "##...##.", "#######.", "##...##.", "##...##.", "##...##.", "........"}},
      {0xDB, {"########", "########", "########", "########", "########", "########", "########", "########"}},
      {0xDC, {"........", "........", "........", "........", "########", "########", "########", "########"}},
      {0xDD, {"####....", "####....", "####....", "####....", "####....", "####....", "####....", "####...."}},
      {0xDE, {"....####", "....####", "....####", "....####", "....####", "....####", "....####", "....####"}},
      {0xDF, {"########", "########", "########", "########", "........", "........", "........", "........"}},
      {0xC4, {"........", "........", "........", "........", "########", "........", "........", "........"}},
      {0xB3, {"...##...", "...##...", "...##...", "...##...", "...##...", "...##...", "...##...", "...##..."}},
      {0xBA, {".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##."}},
      {0xCD, {"........", "........", "........", "########", "........", "########", "........", "........"}},
  };
  // int() makes a failure print the code as a number instead of a raw character.
  for (const auto& C : Cases) EXPECT_EQ(GlyphOf(C.Code), Drawn(C.Rows)) << "code " << int(C.Code);
}

TEST(FontTest, AccentedLettersAreTheirBaseLetterWithMarksAbove) {
  // Umlauts keep the base letter's lower rows and add ink above it.
  const std::pair<uint8_t, char> Pairs[] = {{0x81, 'u'}, {0x84, 'a'}, {0x94, 'o'}, {0x89, 'e'}};
  for (auto [Code, Base] : Pairs) {
    EXPECT_NE(GlyphOf(Code), GlyphOf(static_cast<uint8_t>(Base))) << int(Code);
    // Row 7 is left out of the comparison, and rows 0 to 2 are where the marks may differ from the
    // base letter.
    for (int Row = 3; Row < 7; ++Row)
      EXPECT_EQ(Font8x8::Glyphs[Code][Row], Font8x8::Glyphs[static_cast<uint8_t>(Base)][Row])
          << int(Code) << " row " << Row;
    EXPECT_NE(Font8x8::Glyphs[Code][0], 0) << int(Code);
  }
}

TEST(Cp437Test, KnownCharacters) {
  const std::pair<uint8_t, char32_t> Pairs[] = {
      {0x00, U'\u0000'}, {0x01, U'\u263A'}, {0x0F, U'\u263C'}, {0x1F, U'\u25BC'}, {0x41, U'A'},      {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0x81, U'\u00FC'}, {0x84, U'\u00E4'}, {0x94, U'\u00F6'}, {0x9C, U'\u00A3'}, {0xB0, U'\u2591'},
      {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (auto [Code, Ch] : Pairs) {
    EXPECT_EQ(Cp437::ToUnicode(Code), Ch) << int(Code);
    // Codes below 0x20 and 0x7F have a picture character but no way back: 0x7F gives U+2302, while
    // FromUnicode(U+2302) is -1.
    if (Code >= 0x20 && Code != 0x7F) {
      EXPECT_EQ(Cp437::FromUnicode(Ch), Code) << int(Code);
    }
  }
}

TEST(Cp437Test, PrintableCodesRoundTrip) {
  std::set<char32_t> Seen;
  for (int Code = 0; Code < 256; ++Code) {
    const char32_t Ch = Cp437::ToUnicode(static_cast<uint8_t>(Code));
    // A repeated character would leave FromUnicode with two possible codes, so uniqueness is
    // checked for all 256 codes.
    EXPECT_TRUE(Seen.insert(Ch).second) << "code " << Code << " repeats U+" << std::hex << uint32_t(Ch);
    if (Code >= 0x20 && Code != 0x7F) {
      EXPECT_EQ(Cp437::FromUnicode(Ch), Code) << "code " << Code;
    }
  }
}

TEST(Cp437Test, CharactersThatCannotBeTypedGiveMinusOne) {
  // Controls, the glyphs of the control codes, and characters the code page lacks.
  for (char32_t Ch = 0; Ch < 0x20; ++Ch) EXPECT_EQ(Cp437::FromUnicode(Ch), -1) << uint32_t(Ch);
  // The last two values lie above U+10FFFF, the end of Unicode, and cannot be written as character
  // escapes, hence the char32_t{} form.
  for (char32_t Ch : {U'\u007F', U'\u263A', U'\u25BC', U'\u2302', U'\u0080', U'\u009F', U'\u00A4', U'\u00FD', U'\u20AC',
                      U'\u4E2D', U'\uFFFD', U'\U0001F600', char32_t{0x110000}, char32_t{0xFFFFFFFF}})
    EXPECT_EQ(Cp437::FromUnicode(Ch), -1) << std::hex << uint32_t(Ch);
}

// The tests that read text off the screen take the glyphs from the
// generator's plain data: it must be this very table.
TEST(Font8x8, PlainDataIsTheTable) {
  std::ifstream In(RINGSHOT_SOURCE_DIR "/src/platform/Font8x8.json");
  ASSERT_TRUE(In) << "no Font8x8.json";
  const std::string Text{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  std::vector<int> Numbers;
  // Takes each run of digits as one number and skips all other characters, so "[0, 126]" yields 0
  // and 126. Digits inside a key or string would be counted too.
  for (size_t I = 0; I < Text.size();) {
    if (Text[I] >= '0' && Text[I] <= '9') {
      size_t End = I;
      int N = 0;
      while (End < Text.size() && Text[End] >= '0' && Text[End] <= '9') N = N * 10 + (Text[End++] - '0');
      Numbers.push_back(N);
      I = End;
    } else {
      ++I;
    }
  }
  // Must stop the test on a mismatch, because the loop below indexes Numbers without a bounds
  // check.
  ASSERT_EQ(Numbers.size(), 256u * 8u);
  // The numbers lie code by code, eight rows each: row 2 of code 65 is number 65 * 8 + 2 = 522.
  for (int Code = 0; Code < 256; ++Code)
    for (int Row = 0; Row < 8; ++Row)
      ASSERT_EQ(Numbers[static_cast<size_t>(Code * 8 + Row)], Font8x8::Glyphs[Code][Row])
          << "code " << Code << " row " << Row;
}

}  // namespace
