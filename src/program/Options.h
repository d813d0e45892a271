// Command-line options in the GNU style, from a table: "--name", "--name=VALUE"
// or "--name VALUE", an unambiguous prefix of a name ("--ver"), and "--"
// after which no word is an option. A new option is a new row.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Options {

// The words an option takes.
enum class TTakes {
  Nothing,    // --home
  OneValue,   // --name VALUE or --name=VALUE; the value may begin with '-'
  Values,     // --name VALUE...: the words after it up to the next option, at least one
  AnyValues,  // --name [VALUE...]: the same, possibly none
};

struct TOption {
  const char* Name;  // without the leading "--"
  TTakes Takes;
  const char* ValueName;  // for the usage: "FILE"; empty when it takes nothing
  const char* Help;       // one sentence, wrapped by OptionLines
};

// One option as given, with the words it took.
struct TUse {
  const TOption* Option;
  std::vector<std::string> Values;
};

struct TCommandLine {
  std::vector<TUse> Uses;  // in the order given
  // The last use of the named option; nullptr when it was not given.
  const TUse* Find(std::string_view Name) const;
};

// Reads Args (the words after the program's name). False on a mistake, with
// Error a one-line message without the program's name: "unrecognized option
// '--x'", "option '--h' is ambiguous; possibilities: '--help' '--home'", ...
bool Parse(std::span<const TOption> Table, std::span<const std::string> Args, TCommandLine& Out, std::string& Error);

// The option lines of the help: names and values in a column, each help
// text wrapped to 79 columns.
std::string OptionLines(std::span<const TOption> Table);

}  // namespace Options
