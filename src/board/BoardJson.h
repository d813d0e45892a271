// The board's answers: one flat JSON object of strings, numbers, booleans,
// nulls and arrays of those. Anything else, or anything malformed, is
// refused, never guessed at.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace BoardClient {

// Each member: a string's text unescaped (UTF-8), a number's or a literal's
// text as written, an array's elements joined by ", ". Nullopt when Text is
// not such an object, or a key comes twice.
std::optional<std::map<std::string, std::string>> ReadObject(std::string_view Text);

// A member as a whole number from Low to High; nullopt when it is missing
// or anything else.
std::optional<int64_t> WholeNumber(const std::map<std::string, std::string>& Object, const std::string& Key,
                                   int64_t Low, int64_t High);

}  // namespace BoardClient
