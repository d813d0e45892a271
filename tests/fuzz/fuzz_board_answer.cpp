// The board client's reader of the board's answers on arbitrary bytes: it
// takes a flat object or refuses, never reads past the text, and what it
// takes holds valid UTF-8 wherever the text was valid UTF-8. An answer
// taken is read the same way again once re-written from what was taken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "board/BoardJson.h"
#include "platform/Utf8.h"

namespace {

bool ValidUtf8(const std::string& S) {
  const char* P = S.c_str();
  const char* const End = P + S.size();
  while (P < End)
    if (Utf8::Next(P) <= 0) return false;
  return true;
}

std::string Quoted(const std::string& S) {
  std::string Out = "\"";
  for (const char C : S) {
    if (C == '"' || C == '\\') {
      Out += '\\';
      Out += C;
    } else if (static_cast<unsigned char>(C) < 0x20) {
      static const char* const Hex = "0123456789abcdef";
      Out += "\\u00";
      Out += Hex[(C >> 4) & 15];
      Out += Hex[C & 15];
    } else {
      Out += C;
    }
  }
  return Out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  const auto Object = BoardClient::ReadObject(Text);
  if (!Object) return 0;
  // Written back with every member a string (arrays and numbers as their
  // text), it reads back to the same texts.
  std::string Again = "{";
  for (const auto& [Key, Member] : *Object) {
    if (ValidUtf8(Text)) FUZZ_CHECK(ValidUtf8(Key) && ValidUtf8(Member.Text));
    if (Again.size() > 1) Again += ", ";
    Again += Quoted(Key) + ": " + Quoted(Member.Text);
    (void)BoardClient::WholeNumber(*Object, Key, INT64_MIN / 2, INT64_MAX / 2);
    FUZZ_CHECK(BoardClient::Text(*Object, Key).has_value() == Member.IsString);
  }
  Again += "}";
  const auto Back = BoardClient::ReadObject(Again);
  FUZZ_CHECK(Back.has_value() && Back->size() == Object->size());
  for (const auto& [Key, Member] : *Object) FUZZ_CHECK(Back->at(Key).Text == Member.Text && Back->at(Key).IsString);
  return 0;
}
