// The board's answers: one flat JSON object of strings, numbers, booleans,
// nulls and arrays of those. Anything else, or anything malformed (a NUL
// escaped in a string too), is refused, never guessed at.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace BoardClient {

// A member: a string's text unescaped (UTF-8), a number's or a literal's
// text as written, an array's elements joined by ", ".
struct TMember {
  std::string Text;
  bool IsString = false;
};
using TObject = std::map<std::string, TMember>;

// Nullopt when Text is not such an object, or a key comes twice.
std::optional<TObject> ReadObject(std::string_view Text);

// A member as a whole number from Low to High; nullopt when it is missing
// or anything else (a string of digits too).
std::optional<int64_t> WholeNumber(const TObject& Object, const std::string& Key, int64_t Low, int64_t High);
// A member that is a string; nullopt when it is missing or anything else.
std::optional<std::string> Text(const TObject& Object, const std::string& Key);

}  // namespace BoardClient
