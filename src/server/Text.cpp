/*
 * Decodes what arrives in a request and escapes what goes out in an answer. ParseTarget cuts a
 * target into path and parameters and puts each piece through PercentDecode. ParseName checks a
 * player's name character by character, while JsonString and HtmlText escape their text byte by
 * byte.
 */
#include "server/Text.h"

#include <cstdio>

#include "engine/Engine.h"
#include "platform/Cp437.h"
#include "platform/Utf8.h"

namespace Board {
namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view S, bool Query) {
  std::string Out;
  Out.reserve(S.size());
  for (size_t I = 0; I < S.size(); ++I) {
    const char C = S[I];
    if (C == '%') {
      if (I + 2 >= S.size()) return std::nullopt;
      const int Hi = HexDigit(S[I + 1]), Lo = HexDigit(S[I + 2]);
      if (Hi < 0 || Lo < 0) return std::nullopt;
      Out += static_cast<char>(Hi * 16 + Lo);
      I += 2;
    } else if (C == '+' && Query) {
      Out += ' ';
    } else {
      Out += C;
    }
  }
  return Out;
}

std::optional<TTarget> ParseTarget(std::string_view Target) {
  TTarget T;
  const size_t Q = Target.find('?');
  // Split first, decode after, so an escaped separator stays data: "/a?x=1%262" gives x the value
  // "1&2", not a second parameter. Without a '?', Q is npos and substr takes the whole target.
  std::optional<std::string> Path = PercentDecode(Target.substr(0, Q), false);
  if (!Path) return std::nullopt;
  T.Path = *Path;
  if (Q == std::string_view::npos) return T;
  std::string_view Rest = Target.substr(Q + 1);
  while (!Rest.empty()) {
    const size_t Amp = Rest.find('&');
    const std::string_view Pair = Rest.substr(0, Amp);
    Rest = Amp == std::string_view::npos ? std::string_view{} : Rest.substr(Amp + 1);
    if (Pair.empty()) continue;
    const size_t Eq = Pair.find('=');
    std::optional<std::string> Name = PercentDecode(Pair.substr(0, Eq), true);
    std::optional<std::string> Value =
        PercentDecode(Eq == std::string_view::npos ? std::string_view{} : Pair.substr(Eq + 1), true);
    if (!Name || !Value) return std::nullopt;
    T.Params.emplace(std::move(*Name), std::move(*Value));
  }
  return T;
}

std::optional<std::string> ParseName(const std::string& Utf8Name, std::string& Why) {
  std::string Out;
  int Count = 0;
  bool AllBlank = true;
  const char* P = Utf8Name.c_str();
  const char* End = P + Utf8Name.size();
  while (P < End) {
    const int32_t C = Utf8::Next(P);
    // Zero is refused along with negative results, so an accepted name holds no NUL.
    if (C <= 0) {
      Why = "the name is not valid UTF-8";
      return std::nullopt;
    }
    if (Cp437::FromUnicode(static_cast<char32_t>(C)) < 0) {
      Why = "the name holds a character the game cannot show";
      return std::nullopt;
    }
    if (++Count > Engine::NameMax) {
      Why = "the name is longer than 13 characters";
      return std::nullopt;
    }
    if (C != ' ') AllBlank = false;
    Utf8::Append(Out, static_cast<uint32_t>(C));
  }
  if (Count == 0 || AllBlank) {
    Why = "a name is needed";
    return std::nullopt;
  }
  return Out;
}

std::string JsonString(std::string_view S) {
  std::string Out = "\"";
  for (const char Ch : S) {
    // Unsigned, because where char is signed the bytes of a non-ASCII character would be negative,
    // fall below 0x20 and be escaped one by one.
    const unsigned char C = static_cast<unsigned char>(Ch);
    if (C == '"' || C == '\\') {
      Out += '\\';
      Out += Ch;
    } else if (C < 0x20 || C == '<' || C == '>' || C == '&' || C == 0x7F) {
      char Buf[8];
      std::snprintf(Buf, sizeof Buf, "\\u%04x", C);
      Out += Buf;
    } else {
      Out += Ch;
    }
  }
  return Out + "\"";
}

// A single pass over the input, so the '&' that begins an entity just written is not itself
// escaped again.
std::string HtmlText(std::string_view S) {
  std::string Out;
  for (const char C : S) {
    switch (C) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      case '\'': Out += "&#39;"; break;
      default: Out += C;
    }
  }
  return Out;
}

}  // namespace Board
