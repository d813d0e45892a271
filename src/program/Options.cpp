// The option parser: the messages are worded as GNU getopt_long words them,
// so ringshot answers a mistake the way other programs do.
#include "program/Options.h"

#include <algorithm>
#include <cstddef>

namespace Options {

// Searches from the end, so the last use wins. Name is the full name in the table, even if the
// user typed a shortened one. The result points into Uses and is void once Parse fills the line
// again.
const TUse* TCommandLine::Find(std::string_view Name) const {
  for (auto It = Uses.rbegin(); It != Uses.rend(); ++It)
    if (Name == It->Option->Name) return &*It;
  return nullptr;
}

namespace {

std::string Quoted(std::string_view Word) { return "'" + std::string(Word) + "'"; }

// The row of "--Name" (Word as given): an exact name, else the one name it begins.
const TOption* Lookup(std::span<const TOption> Table, std::string_view Name, std::string_view Word,
                      std::string& Error) {
  std::vector<const TOption*> Prefixed;
  for (const TOption& O : Table) {
    if (Name.empty()) break;  // "--=x" names nothing
    // An exact name wins at once, wherever its row is, so an option whose name begins another's
    // can still be reached.
    if (Name == O.Name) return &O;
    if (std::string_view(O.Name).starts_with(Name)) Prefixed.push_back(&O);
  }
  if (Prefixed.size() == 1) return Prefixed.front();
  if (Prefixed.empty()) {
    Error = "unrecognized option " + Quoted(Word);
  } else {
    Error = "option " + Quoted(Word) + " is ambiguous; possibilities:";
    for (const TOption* O : Prefixed) Error += " " + Quoted("--" + std::string(O->Name));
  }
  return nullptr;
}

bool Collects(const TOption& O) { return O.Takes == TTakes::Values || O.Takes == TTakes::AnyValues; }

std::string NeedsValue(const TOption& O) {
  return "option " + Quoted("--" + std::string(O.Name)) + " requires an argument";
}

}  // namespace

bool Parse(std::span<const TOption> Table, std::span<const std::string> Args, TCommandLine& Out, std::string& Error) {
  // Uses are added as they are read, so after a failure Out holds those before the mistake.
  Out.Uses.clear();
  bool OptionsEnded = false;
  // The use that takes the plain words that follow, if any.
  std::ptrdiff_t Collecting = -1;
  // Closes the use that is collecting words, before the next option and at the end. Only Values
  // insists on at least one; AnyValues may stay empty.
  auto Finish = [&]() {
    if (Collecting < 0) return true;
    const TUse& U = Out.Uses[static_cast<size_t>(Collecting)];
    Collecting = -1;
    if (U.Option->Takes == TTakes::Values && U.Values.empty()) {
      Error = NeedsValue(*U.Option);
      return false;
    }
    return true;
  };
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& Word = Args[I];
    // Only the first "--" ends the options; a second is a plain word. Collecting goes on across
    // it, so "--verify -- -x" takes "-x" as a file.
    if (!OptionsEnded && Word == "--") {
      OptionsEnded = true;
      continue;
    }
    if (!OptionsEnded && Word.starts_with("--")) {
      if (!Finish()) return false;
      // Splits at the first '=', so a value may contain more of them. For "--jobs=4" Equals is 6
      // and the name is the 4 characters from 2 on, "jobs".
      const size_t Equals = Word.find('=');
      const std::string_view Name =
          std::string_view(Word).substr(2, Equals == std::string::npos ? std::string::npos : Equals - 2);
      const TOption* O = Lookup(Table, Name, Word, Error);
      if (O == nullptr) return false;
      TUse U{O, {}};
      const bool HasValue = Equals != std::string::npos;
      // "--jobs=" counts as having a value, the empty string; judging it is left to the caller.
      if (HasValue) U.Values.push_back(Word.substr(Equals + 1));
      switch (O->Takes) {
        case TTakes::Nothing:
          if (HasValue) {
            Error = "option " + Quoted("--" + std::string(O->Name)) + " doesn't allow an argument";
            return false;
          }
          break;
        case TTakes::OneValue:
          if (!HasValue) {
            if (I + 1 >= Args.size()) {
              Error = NeedsValue(*O);
              return false;
            }
            U.Values.push_back(Args[++I]);
          }
          break;
        case TTakes::Values:
        case TTakes::AnyValues: break;
      }
      Out.Uses.push_back(std::move(U));
      // An index, not a pointer, since a later push_back may move the uses. After "=" more words
      // may follow: "--verify=a b" collects both a and b. Other kinds leave it at -1, so in
      // "--verify a --home b" the b is an extra operand.
      if (Collects(*O)) Collecting = static_cast<std::ptrdiff_t>(Out.Uses.size() - 1);
      continue;
    }
    // A lone "-" is a plain word. Of "-xy" only the "x" is named in the message.
    if (!OptionsEnded && Word.size() > 1 && Word[0] == '-') {
      Error = "invalid option -- " + Quoted(Word.substr(1, 1));
      return false;
    }
    if (Collecting < 0) {
      Error = "extra operand " + Quoted(Word);
      return false;
    }
    Out.Uses[static_cast<size_t>(Collecting)].Values.push_back(Word);
  }
  return Finish();
}

std::string OptionLines(std::span<const TOption> Table) {
  constexpr size_t Width = 79;
  std::vector<std::string> Heads;
  size_t Column = 0;
  for (const TOption& O : Table) {
    std::string Head = std::string("      --") + O.Name;
    switch (O.Takes) {
      case TTakes::Nothing: break;
      case TTakes::OneValue: Head += std::string(" ") + O.ValueName; break;
      case TTakes::Values: Head += std::string(" ") + O.ValueName + "..."; break;
      case TTakes::AnyValues: Head += std::string(" [") + O.ValueName + "...]"; break;
    }
    // Help starts two spaces after the longest head. In ringshot's table that is "--stats
    // [FILE|FOLDER...]", 30 characters with its indent, so Column is 32 and 47 characters remain
    // for the help on each line.
    Column = std::max(Column, Head.size() + 2);
    Heads.push_back(std::move(Head));
  }
  std::string Text;
  for (size_t K = 0; K < Table.size(); ++K) {
    std::string Line = Heads[K] + std::string(Column - Heads[K].size(), ' ');
    const std::string_view Help = Table[K].Help;
    size_t Pos = 0;
    bool LineHasWord = false;
    while (Pos < Help.size()) {
      size_t End = Help.find(' ', Pos);
      if (End == std::string_view::npos) End = Help.size();
      const std::string_view Word = Help.substr(Pos, End - Pos);
      // The 1 is the space before the word. A word too long for any line is put on one by itself
      // and runs over, since a line without a word is never broken.
      if (LineHasWord && Line.size() + 1 + Word.size() > Width) {
        Text += Line + "\n";
        Line = std::string(Column, ' ');
        LineHasWord = false;
      }
      if (LineHasWord) Line += ' ';
      Line += Word;
      LineHasWord = true;
      // Skips the space; after the last word this lies past the end and stops the loop.
      Pos = End + 1;
    }
    Text += Line + "\n";
  }
  return Text;
}

}  // namespace Options
