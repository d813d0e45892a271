/*
 * Parses an answer in a single left-to-right pass and looks members up in the result. ReadObject
 * runs a Reader whose methods share one position, moved forward as text is recognised and never
 * put back, so a value that turns out malformed ends the whole parse. Values stay text with a flag
 * for strings. Text and WholeNumber use that flag to tell "5" from 5, and digits become a number
 * only when a caller asks for one with its range.
 */
#include "board/BoardJson.h"

#include <cstddef>

#include "platform/Utf8.h"

namespace BoardClient {
namespace {

class Reader {
 public:
  // The text is only viewed, not copied: it must outlive the reader.
  explicit Reader(std::string_view T) : Text(T) {}

  bool Object(TObject& Out) {
    Space();
    if (!Take('{')) return false;
    Space();
    // The empty object needs its own exit, since the loop demands a key; that is also why {"a":1,}
    // is refused.
    if (Take('}')) return End();
    for (;;) {
      std::string Key;
      TMember Value;
      Space();
      if (!String(Key)) return false;
      Space();
      if (!Take(':')) return false;
      Space();
      // Noted before Member consumes the quote; afterwards the text alone no longer shows whether
      // it was a string.
      Value.IsString = Pos < Text.size() && Text[Pos] == '"';
      if (!Member(Value.Text)) return false;
      // emplace leaves an existing key alone and reports it, which refuses a second "a" instead of
      // picking one of the two.
      if (!Out.emplace(std::move(Key), std::move(Value)).second) return false;
      Space();
      if (Take('}')) return End();
      if (!Take(',')) return false;
    }
  }

 private:
  // Only blanks may follow the closing brace, so two objects in a row are refused.
  bool End() {
    Space();
    return Pos == Text.size();
  }

  void Space() {
    while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t' || Text[Pos] == '\n' || Text[Pos] == '\r'))
      ++Pos;
  }

  bool Take(char C) {
    if (Pos >= Text.size() || Text[Pos] != C) return false;
    ++Pos;
    return true;
  }

  bool Member(std::string& Out) {
    if (Take('[')) {
      Space();
      if (Take(']')) return true;
      for (;;) {
        std::string One;
        Space();
        // Elements are scalars only: a nested array or object fails here, which also keeps the
        // parser free of recursion.
        if (!Scalar(One)) return false;
        if (!Out.empty()) Out += ", ";
        Out += One;
        Space();
        if (Take(']')) return true;
        if (!Take(',')) return false;
      }
    }
    return Scalar(Out);
  }

  bool Scalar(std::string& Out) {
    if (Pos < Text.size() && Text[Pos] == '"') return String(Out);
    for (const std::string_view Word : {"true", "false", "null"}) {
      // Only the word's length is compared; in "truex" the x is left over and fails the caller's
      // check for a comma or a closing bracket.
      if (Text.substr(Pos, Word.size()) == Word) {
        Pos += Word.size();
        Out = Word;
        return true;
      }
    }
    return Number(Out);
  }

  bool Number(std::string& Out) {
    const size_t Start = Pos;
    Take('-');
    if (!Digits()) return false;
    if (Take('.') && !Digits()) return false;
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    // Kept as written, so 1.50 stays "1.50" and nothing is lost to rounding.
    Out = Text.substr(Start, Pos - Start);
    return true;
  }

  bool Digits() {
    const size_t Start = Pos;
    while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9') ++Pos;
    return Pos > Start;
  }

  static int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
  }

  bool Hex4(uint32_t& Out) {
    if (Text.size() - Pos < 4) return false;
    Out = 0;
    for (int I = 0; I < 4; ++I) {
      const int V = HexValue(Text[Pos++]);
      if (V < 0) return false;
      Out = Out * 16 + static_cast<uint32_t>(V);
    }
    return true;
  }

  bool String(std::string& Out) {
    if (!Take('"')) return false;
    Out.clear();
    while (Pos < Text.size()) {
      const char C = Text[Pos++];
      if (C == '"') return true;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
      // refused as controls.
      if (static_cast<unsigned char>(C) < 0x20) return false;
      if (C != '\\') {
        Out += C;
        continue;
      }
      if (Pos >= Text.size()) return false;
      switch (const char E = Text[Pos++]) {
        case '"':
        case '\\':
        case '/': Out += E; break;
        case 'b': Out += '\b'; break;
        case 'f': Out += '\f'; break;
        case 'n': Out += '\n'; break;
        case 'r': Out += '\r'; break;
        case 't': Out += '\t'; break;
        case 'u': {
          uint32_t U = 0;
          if (!Hex4(U)) return false;
          // No board text holds a NUL: none is let in to cut a line short.
          if (U == 0 || (U >= 0xDC00 && U <= 0xDFFF)) return false;
          if (U >= 0xD800 && U <= 0xDBFF) {
            uint32_t Low = 0;
            if (!Take('\\') || !Take('u') || !Hex4(Low) || Low < 0xDC00 || Low > 0xDFFF) return false;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            U = 0x10000 + ((U - 0xD800) << 10) + (Low - 0xDC00);
          }
          Utf8::Append(Out, U);
          break;
        }
        default: return false;
      }
    }
    // The text ran out before the closing quote.
    return false;
  }

  std::string_view Text;
  size_t Pos = 0;
};

}  // namespace

std::optional<TObject> ReadObject(std::string_view Text) {
  TObject Out;
  Reader R(Text);
  if (!R.Object(Out)) return std::nullopt;
  return Out;
}

std::optional<std::string> Text(const TObject& Object, const std::string& Key) {
  const auto It = Object.find(Key);
  if (It == Object.end() || !It->second.IsString) return std::nullopt;
  return It->second.Text;
}

std::optional<int64_t> WholeNumber(const TObject& Object, const std::string& Key, int64_t Low, int64_t High) {
  const auto It = Object.find(Key);
  if (It == Object.end() || It->second.IsString) return std::nullopt;
  const std::string& S = It->second.Text;
  size_t I = 0;
  const bool Negative = !S.empty() && S[0] == '-';
  if (Negative) ++I;
  // At most 18 digits, leading zeros counted: the largest, 10^18 - 1, fits int64_t, so the sum
  // below cannot overflow.
  if (I >= S.size() || S.size() - I > 18) return std::nullopt;
  int64_t N = 0;
  for (; I < S.size(); ++I) {
    // Turns away fractions, exponents and literals: 1e3 stops at the e, although it is a whole
    // number.
    if (S[I] < '0' || S[I] > '9') return std::nullopt;
    N = N * 10 + (S[I] - '0');
  }
  if (Negative) N = -N;
  if (N < Low || N > High) return std::nullopt;
  return N;
}

}  // namespace BoardClient
