// The server's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/Options.h"

namespace {

using Args = std::vector<std::string>;

TEST(OptionsTest, DefaultsAndValues) {
  Board::TOptions O;
  std::string Why;
  ASSERT_TRUE(Board::ParseOptions({}, nullptr, O, Why)) << Why;
  EXPECT_EQ(O.Host, "127.0.0.1");
  EXPECT_EQ(O.Port, 8641);
  EXPECT_EQ(O.Database, "");
  // The second argument supplies the database when no option names one; with a null pointer, as
  // above, it stays empty.
  ASSERT_TRUE(Board::ParseOptions({}, "postgresql:///env", O, Why));
  EXPECT_EQ(O.Database, "postgresql:///env");
  // A value may follow its option or be joined with '='. The brackets around an IPv6 address are
  // dropped from Host, and --database wins over the second argument.
  ASSERT_TRUE(Board::ParseOptions(
      {"--listen", "[::1]:80", "--database=postgresql:///x", "--site", "s", "--rate", "0", "--workers=3"},
      "postgresql:///env", O, Why))
      << Why;
  EXPECT_EQ(O.Host, "::1");
  EXPECT_EQ(O.Port, 80);
  EXPECT_EQ(O.Database, "postgresql:///x");
  EXPECT_EQ(O.Site, "s");
  EXPECT_EQ(O.RatePerMinute, 0u);
  EXPECT_EQ(O.Workers, 3u);
  // Port 0 is accepted, as is a rate of 0 above.
  ASSERT_TRUE(Board::ParseOptions({"--listen", "0.0.0.0:0"}, nullptr, O, Why));
  EXPECT_EQ(O.Host, "0.0.0.0");
  EXPECT_EQ(O.Port, 0);
}

TEST(OptionsTest, BadOnesAreRefusedWithOneLine) {
  // Among the bad addresses, \"8641\" lacks a host and colon, 65536 is one above the highest port,
  // and ::1:80 is an IPv6 address without its brackets.
  const Args Bad[] = {
      {"--listen"},          {"--listen", "8641"},
      {"--listen", ":8641"}, {"--listen", "h:65536"},
      {"--listen", "h:-1"},  {"--listen", "::1:80"},
      {"--listen", "h:"},    {"--rate", "x"},
      {"--rate", "1000001"}, {"--workers", "1025"},
      {"--site="},           {"--help=1"},
      {"--verbose"},         {"serve"},
  };
  for (const Args& A : Bad) {
    Board::TOptions O;
    std::string Why;
    EXPECT_FALSE(Board::ParseOptions(A, nullptr, O, Why)) << A[0];
    EXPECT_FALSE(Why.empty());
    EXPECT_EQ(Why.find('\n'), std::string::npos);
  }
}

}  // namespace
