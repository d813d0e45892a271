// What the server reads from a request line and writes into its answers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Board {

// Percent-decoding ('+' as a space in a query); nullopt for a bad escape.
std::optional<std::string> PercentDecode(std::string_view S, bool Query);

// A target "/path?query" split; the query's parameters decoded, the first of
// each name kept. nullopt for a bad escape anywhere.
struct TTarget {
  std::string Path;
  std::map<std::string, std::string> Params;
};
std::optional<TTarget> ParseTarget(std::string_view Target);

// A player's name as UTF-8: 1 to 13 characters that code page 437 holds
// (printable ones), not all blanks. The name as stored, or nullopt with Why.
std::optional<std::string> ParseName(const std::string& Utf8Name, std::string& Why);

// A JSON string, quotes included; < > & as escapes too, so the text is safe
// inside a page as well.
std::string JsonString(std::string_view S);
// Text for HTML, in an element or a quoted attribute.
std::string HtmlText(std::string_view S);

}  // namespace Board
