// The server's request-target and name parsing on arbitrary bytes, and its
// JSON and HTML writing of whatever they let through. Checks that a name
// taken is 1 to 13 characters of valid UTF-8 and taken again as itself, and
// that neither escape leaves a character that could end its string or
// element.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Utf8.h"
#include "server/Text.h"

namespace {

void Require(bool Ok) {
  if (!Ok) std::abort();
}

void CheckName(const std::string& Given) {
  std::string Why;
  const std::optional<std::string> Name = Board::ParseName(Given, Why);
  Require(Name.has_value() == Why.empty());
  if (!Name) return;
  int Count = 0;
  const char* P = Name->c_str();
  while (P < Name->c_str() + Name->size()) {
    Require(Utf8::Next(P) > 0);
    ++Count;
  }
  Require(Count >= 1 && Count <= 13);
  std::string Again;
  Require(Board::ParseName(*Name, Again) == Name);
}

void CheckEscapes(std::string_view S) {
  const std::string J = Board::JsonString(S);
  Require(J.size() >= 2 && J.front() == '"' && J.back() == '"');
  for (size_t I = 1; I + 1 < J.size(); ++I) {
    const unsigned char C = static_cast<unsigned char>(J[I]);
    Require(C >= 0x20 && C != '<' && C != '>' && C != '&');
    // A quote inside only as an escape: an odd run of backslashes before it.
    if (C == '"') {
      size_t Back = 0;
      while (J[I - 1 - Back] == '\\') ++Back;
      Require(Back % 2 == 1);
    }
  }
  for (const char C : Board::HtmlText(S)) Require(C != '<' && C != '>' && C != '"' && C != '\'');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  CheckName(std::string(Input));
  CheckEscapes(Input);
  const std::optional<Board::TTarget> T = Board::ParseTarget(Input);
  if (!T) return 0;
  Require(T->Path.size() <= Size);
  CheckEscapes(T->Path);
  for (const auto& [Name, Value] : T->Params) {
    Require(Name.size() + Value.size() <= Size);
    CheckName(Value);
    CheckEscapes(Value);
  }
  return 0;
}
