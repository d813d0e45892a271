// The figures from presses whose facts are known.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "stats/Stats.h"

namespace {

using Engine::TPress;
using Stats::TGameFacts;
using Stats::TVerdict;

// A look at a press Distance pixels right of a target centred at (300, 200),
// Born ticks after the target appeared.
TPress Look(int DX, int DY, uint16_t Scored, int32_t Born, bool InField = true, bool WasHit = false) {
  TPress P;
  P.Count = 1;
  P.CentreX = 300;
  P.CentreY = 200;
  P.X = static_cast<int16_t>(300 + DX);
  P.Y = static_cast<int16_t>(200 + DY);
  // Taken from the coordinates, so offset and distance cannot disagree. The result is whole: looks
  // at (1, 1) and (25, 0) have a median of 13.0 px in the table test, which needs 1 here for the
  // first, not 1.41.
  P.Distance = Engine::GetDistance(P.X, P.Y, P.CentreX, P.CentreY);
  // The points are the caller's word and are not checked against the distance, so a look must be
  // given points that fit its offset.
  P.Scored = Scored;
  P.InField = InField;
  P.TargetWasHit = WasHit;
  // Fixed at 1 whatever level the game is given. The breakdown by level therefore has a single
  // entry in these tests, even for a game whose own level is 2 or 5.
  P.Level = 1;
  // Hundredths of a second, and negative values are allowed: the median tests use presses from
  // before the target's birth.
  P.SinceBorn = Born;
  return P;
}

// Score and level are set apart from the presses and nothing adds the points up, so a game can
// have a score and no presses. No targets are recorded either, which is why hits per target come
// out as a dash in the table and null in the JSON.
TGameFacts Game(std::vector<TPress> Presses, uint16_t Score, uint8_t Level = 1, Stats::TDate Played = {}) {
  TGameFacts G;
  G.Played = Played;
  G.Score = Score;
  G.Level = Level;
  G.Presses = std::move(Presses);
  return G;
}

// ---- What counts as what -------------------------------------------------------

TEST(GameRow, SortsEachLookIntoRingsMissesAndPressesAfterAHit) {
  // Four of the six looks count as aims: the three hits and the miss in the field. The last two
  // must stay out of accuracy, distance and reaction alike.
  const TGameFacts G = Game(
      {
          Look(3, 0, 10, 45),              // 10 points after 0.45 s
          Look(0, -15, 5, 80),             // 5 points, above the centre
          Look(-20, -15, 1, 120),          // 1 point, 25 px away
          Look(40, 0, 0, 30),              // a miss in the field
          Look(2, 0, 0, 150, true, true),  // at a target already hit: ignored by the game
          Look(0, 0, 0, 60, false),        // the pointer on the button bar
      },
      16, 2);
  const Stats::TRow R = Stats::GameRow(G);
  EXPECT_EQ(R.Score, 16u);
  // Rings are indexed from the centre outwards: 0 for 10 points, 1 for 5, 2 for 1.
  EXPECT_EQ(R.Rings[0], 1u);
  EXPECT_EQ(R.Rings[1], 1u);
  EXPECT_EQ(R.Rings[2], 1u);
  EXPECT_EQ(R.Misses, 1u);
  EXPECT_EQ(R.AfterHit, 1u);
  EXPECT_EQ(R.Level, 2);
  // The figures are optionals, and reading an empty one is undefined, so the test stops here if
  // one is absent.
  ASSERT_TRUE(R.Accuracy && R.MedianDistance && R.MedianReaction);
  // 3 hits of 4 aims. Counting the press after the hit as an aim would give 3 / 5.
  EXPECT_DOUBLE_EQ(*R.Accuracy, 0.75);
  // The miss takes part in the distance. With four values the median is the mean of the middle
  // two, (15 + 25) / 2.
  EXPECT_DOUBLE_EQ(*R.MedianDistance, 20.0);  // of 3, 15, 25, 40
  // Reaction is taken from hits alone. If the miss at 0.30 s were let in, the median would drop to
  // (0.45 + 0.80) / 2 = 0.625.
  EXPECT_DOUBLE_EQ(*R.MedianReaction, 0.80);  // of 0.45, 0.80, 1.20
}

TEST(GameRow, AGameWithoutAimsHasNoAccuracyDistanceOrReaction) {
  // A press outside the field is no aim, so there is nothing to divide by, and accuracy must be
  // empty rather than 0.
  const Stats::TRow None = Stats::GameRow(Game({Look(0, 0, 0, 10, false)}, 0));
  EXPECT_FALSE(None.Accuracy);
  EXPECT_FALSE(None.MedianDistance);
  EXPECT_FALSE(None.MedianReaction);
  // One miss is enough for an accuracy, 0 of 1, and for a distance, but without a hit there is
  // still no reaction time.
  const Stats::TRow Missed = Stats::GameRow(Game({Look(50, 0, 0, 10)}, 0));
  ASSERT_TRUE(Missed.Accuracy && Missed.MedianDistance);
  EXPECT_DOUBLE_EQ(*Missed.Accuracy, 0.0);
  EXPECT_DOUBLE_EQ(*Missed.MedianDistance, 50.0);
  EXPECT_FALSE(Missed.MedianReaction);
}

// ---- Median and trend ------------------------------------------------------------

TEST(Median, OfOddEvenAndNoValues) {
  const struct {
    std::vector<double> Values;
    std::optional<double> Median;
  } Cases[] = {
      {{}, std::nullopt}, {{3}, 3.0}, {{4, 1}, 2.5}, {{5, 1, 3}, 3.0}, {{2, 9, 2, 1}, 2.0}, {{7, 1, 8, 3, 2, 9}, 5.0},
  };
  for (const auto& C : Cases) {
    // A separate copy, so the failure message prints the values as listed whatever Median does to
    // the order of its argument.
    std::vector<double> V = C.Values;
    EXPECT_EQ(Stats::Median(V), C.Median) << ::testing::PrintToString(C.Values);
  }
}

TEST(Trend, SlopeAndVerdict) {
  // Slope and intercept are those of the least squares line with games numbered from 1, so the
  // intercept is the line's value at game 0: scores 100 and 200 give 100 and 0. A verdict needs
  // three games, but the line itself is expected for one or two as well.
  const struct {
    std::vector<uint32_t> Scores;
    double Slope, Intercept;
    TVerdict Verdict;
  } Cases[] = {
      {{}, 0, 0, TVerdict::TooFew},
      {{120}, 0, 120, TVerdict::TooFew},
      {{100, 200}, 100, 0, TVerdict::TooFew},
      {{100, 110, 120, 130}, 10, 90, TVerdict::Improving},
      {{130, 120, 110}, -10, 140, TVerdict::Declining},
      {{150, 150, 150, 150}, 0, 150, TVerdict::Steady},
      // Rising on the whole, but by less than twice its standard error.
      {{100, 300, 100, 300, 120}, 4, 172, TVerdict::Steady},
      // Noisy but clearly rising: slope 345 / 17.5, standard error about 2.8.
      {{100, 140, 130, 170, 190, 200}, 345 / 17.5, 86, TVerdict::Improving},
  };
  for (const auto& C : Cases) {
    const Stats::TTrend T = Stats::Trend(C.Scores);
    // For 100, 300, 100, 300, 120 the mean is 184 at game 3. The products with the offsets -2 to 2
    // sum to 40, over 10 gives slope 4, and 184 - 3 * 4 gives intercept 172.
    EXPECT_NEAR(T.Slope, C.Slope, 1e-9) << ::testing::PrintToString(C.Scores);
    EXPECT_NEAR(T.Intercept, C.Intercept, 1e-9) << ::testing::PrintToString(C.Scores);
    EXPECT_EQ(T.Verdict, C.Verdict) << ::testing::PrintToString(C.Scores);
  }
}

// Between one and two standard errors a slope is chance; past two it is a
// trend. Games of these scores, in the order played, have a slope of 3 or 5
// points per game, both with a standard error of exactly 2.
TEST(Trend, TwiceTheStandardErrorDecides) {
  // For the first row the line runs 101, 104, 107, 110, 113 and the residuals are -1, -1, -1, 9,
  // -6. Their squares sum to 120; over 3 degrees of freedom and a spread of 10 that is 4, whose
  // root is 2. A slope of 3 is below twice that, 5 is above.
  const struct {
    std::vector<uint16_t> Scores;
    const char* Line;
  } Cases[] = {
      {{100, 103, 106, 119, 107}, "Trend: +3.00 points per game (standard error 2.00): steady."},
      {{107, 119, 106, 103, 100}, "Trend: -3.00 points per game (standard error 2.00): steady."},
      {{100, 105, 110, 105, 125}, "Trend: +5.00 points per game (standard error 2.00): improving."},
      {{125, 105, 110, 105, 100}, "Trend: -5.00 points per game (standard error 2.00): declining."},
  };
  for (const auto& C : Cases) {
    std::vector<TGameFacts> Games;
    // The minute rises with I, so the dates agree with the order of the scores. The games have no
    // presses but do have scores, and they still count in the trend, unlike the game with neither
    // in the Json test.
    for (size_t I = 0; I < C.Scores.size(); ++I)
      Games.push_back(Game({}, C.Scores[I], 1, {2026, 12, 20, 10, static_cast<uint8_t>(I), 0}));
    std::ostringstream Out;
    Stats::PrintTable(Games, Stats::Summarise(Games), Out);
    EXPECT_NE(Out.str().find(C.Line), std::string::npos) << C.Line << " not in\n" << Out.str();
  }
}

TEST(Trend, StandardErrorOfTheSlope) {
  // Residuals -1, 2, -1 about the line 10 + 10x: sqrt(6 / 1 / 2).
  const Stats::TTrend T = Stats::Trend({19, 32, 39});
  // In the formula above, 6 is the sum of the squared residuals, 1 the degrees of freedom (three
  // games less two fitted values) and 2 the spread of the game numbers 1, 2, 3 about their mean.
  EXPECT_NEAR(T.Slope, 10, 1e-12);
  EXPECT_NEAR(T.SlopeError, std::sqrt(3.0), 1e-12);
}

// ---- Over all games --------------------------------------------------------------

TEST(Summarise, PoolsThePressesOfAllGames) {
  // Game medians of distance: 2 and 30; pooled over all five aims: 4.
  const std::vector<TGameFacts> Games = {
      Game({Look(1, 0, 10, 20), Look(2, 0, 10, 40), Look(4, 0, 10, 60)}, 30, 3),
      Game({Look(25, 0, 1, 190), Look(35, 0, 0, 50)}, 1, 5),
      Game({}, 12, 1),
  };
  const Stats::TSummary S = Stats::Summarise(Games);
  EXPECT_EQ(S.Games, 3u);
  EXPECT_EQ(S.All.Score, 43u);
  EXPECT_EQ(S.All.Rings[0], 3u);
  EXPECT_EQ(S.All.Rings[2], 1u);
  EXPECT_EQ(S.All.Misses, 1u);
  // The level over several games is the highest one reached, here the second game's, not the last
  // game's 1.
  EXPECT_EQ(S.All.Level, 5);
  EXPECT_EQ(S.Best, 30u);
  // Games are numbered from 1, as in the table's first column.
  EXPECT_EQ(S.BestGame, 1u);
  EXPECT_NEAR(S.Mean, 43.0 / 3, 1e-12);
  ASSERT_TRUE(S.All.Accuracy && S.All.MedianDistance && S.All.MedianReaction);
  EXPECT_DOUBLE_EQ(*S.All.Accuracy, 0.8);
  EXPECT_DOUBLE_EQ(*S.All.MedianDistance, 4.0);
  EXPECT_DOUBLE_EQ(*S.All.MedianReaction, 0.5);  // of 0.2, 0.4, 0.6, 1.9
  // Scores 30, 1, 12: with three games the middle one does not affect the slope, which is (12 -
  // 30) / 2.
  EXPECT_NEAR(S.Trend.Slope, -9.0, 1e-12);
}

// Over all games and each level the medians come from counts of the whole
// values: the middle one or two of them in order, also for times before
// a target's birth or far beyond it.
TEST(Summarise, MediansOverAllGamesAreTheMiddleOfTheValuesInOrder) {
  // Times of 65536 and more do not fit in 16 bits, and negative ones come before 0. In the second
  // case the reactions in order are -30, -10, 45, 70000, so the median is the mean of -0.10 s and
  // 0.45 s. In the third the misses' times of 5 must not take part.
  const struct {
    const char* What;
    std::vector<std::vector<TPress>> Games;
    double Distance, Reaction;
  } Cases[] = {
      {"odd, one far beyond", {{Look(3, 0, 10, 70000), Look(12, 0, 5, 40)}, {Look(25, 0, 1, -5)}}, 12.0, 0.40},
      {"even, two before the birth",
       {{Look(3, 0, 10, -30)}, {Look(12, 0, 5, 45), Look(25, 0, 1, -10), Look(0, 4, 10, 70000)}},
       (4.0 + 12.0) / 2,
       (-10 / 100.0 + 45 / 100.0) / 2},
      {"even, the middle two far beyond",
       {{Look(1, 0, 10, 66000), Look(2, 0, 10, 65536)}, {Look(40, 0, 0, 5), Look(30, 0, 0, 5)}},
       (2.0 + 30.0) / 2,
       (65536 / 100.0 + 66000 / 100.0) / 2},
      {"the same value in both middles",
       {{Look(7, 0, 10, 20), Look(7, 0, 10, 20)}, {Look(9, 0, 10, 20)}, {}},
       7.0,
       0.2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    std::vector<TGameFacts> Games;
    for (const std::vector<TPress>& Presses : C.Games) Games.push_back(Game(Presses, 0));
    const Stats::TSummary S = Stats::Summarise(Games);
    ASSERT_TRUE(S.All.MedianDistance && S.All.MedianReaction);
    // Compared exactly. The expected values above are therefore written as hundredths divided
    // first and averaged afterwards, since another order of operations could differ in the last
    // bit.
    EXPECT_EQ(*S.All.MedianDistance, C.Distance);
    EXPECT_EQ(*S.All.MedianReaction, C.Reaction);
    // With every look at level 1, that level holds the same presses as the whole, so both must
    // give the same medians.
    ASSERT_EQ(S.Levels.size(), 1u);
    ASSERT_TRUE(S.Levels[0].MedianDistance && S.Levels[0].MedianReaction);
    EXPECT_EQ(*S.Levels[0].MedianDistance, C.Distance);
    EXPECT_EQ(*S.Levels[0].MedianReaction, C.Reaction);
  }
}

TEST(SortByDate, PlayedFirstComesFirstAndTheNameDecidesATie) {
  std::vector<TGameFacts> Games = {Game({}, 1, 1, {2026, 12, 1, 9, 0, 0}), Game({}, 2, 1, {2025, 12, 31, 23, 59, 59}),
                                   Game({}, 3, 1, {2026, 1, 2, 0, 0, 0}), Game({}, 4, 1, {2026, 1, 2, 0, 0, 0})};
  // Games 3 and 4 share a second and were added with "b" ahead of "a", so a sort by date alone
  // that kept ties in place would fail.
  Games[2].Name = "b";
  Games[3].Name = "a";
  Stats::SortByDate(Games);
  // The scores serve as labels to tell the games apart after sorting.
  std::vector<uint16_t> Order;
  for (const TGameFacts& G : Games) Order.push_back(G.Score);
  EXPECT_EQ(Order, (std::vector<uint16_t>{2, 4, 3, 1}));
}

// ---- Chart data --------------------------------------------------------------------

TEST(Charts, DotsAreTheFieldPressesRelativeToTheCentreWithYDown) {
  const std::vector<TGameFacts> Games = {
      Game({Look(-7, 12, 5, 30), Look(0, 0, 0, 50, false), Look(1, -1, 0, 90, true, true)}, 5),
      Game({Look(60, -45, 0, 20)}, 0),
  };
  const Stats::TCharts C = Stats::Charts(Games);
  // Three of the four looks become dots: the one outside the field is dropped, the one after a hit
  // is kept and marked. The loop below indexes up to 2, so a wrong size must stop the test here.
  ASSERT_EQ(C.Dots.size(), 3u);
  const struct {
    int DX, DY, Scored;
    bool AfterHit;
  } Want[] = {{-7, 12, 5, false}, {1, -1, 0, true}, {60, -45, 0, false}};
  for (size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(C.Dots[I].DX, Want[I].DX) << I;
    EXPECT_EQ(C.Dots[I].DY, Want[I].DY) << I;
    EXPECT_EQ(C.Dots[I].Scored, Want[I].Scored) << I;
    EXPECT_EQ(C.Dots[I].AfterHit, Want[I].AfterHit) << I;
  }
  // One entry per game, also for a score of 0, so positions match the game numbers.
  EXPECT_EQ(C.Scores, (std::vector<uint32_t>{5, 0}));
}

TEST(Charts, ReactionTimesFallIntoTenthsOfASecond) {
  // Ticks since the target appeared, and the bin each hit belongs in.
  const struct {
    // The bin is the time divided by 10, rounded down: 9 stays in bin 0 and 10 starts bin 1. The
    // last bin also takes what lies beyond it, so 260 joins 199 in bin 19.
    int32_t Born;
    int Bin;
  } Hits[] = {{0, 0}, {9, 0}, {10, 1}, {55, 5}, {199, 19}, {260, 19}};
  std::vector<TPress> Presses;
  uint32_t Want[Stats::BinCount] = {};
  for (const auto& H : Hits) {
    Presses.push_back(Look(0, 0, 10, H.Born));
    ++Want[H.Bin];
  }
  Presses.push_back(Look(40, 0, 0, 70));             // a miss is no reaction
  Presses.push_back(Look(0, 0, 0, 30, true, true));  // nor a press after a hit
  const Stats::TCharts C = Stats::Charts({Game(Presses, 60)});
  // Going through the whole range also catches a count that landed in a bin meant to be empty.
  for (int B = 0; B < Stats::BinCount; ++B) EXPECT_EQ(C.Bins[B], Want[B]) << "bin " << B;
}

// ---- The table ---------------------------------------------------------------------

TEST(Table, AlignedColumnsWithUnitsAndTheLineOverAllGames) {
  std::vector<TGameFacts> Games = {
      Game({Look(3, 0, 10, 45), Look(0, 15, 5, 115), Look(40, 0, 0, 30)}, 15, 1, {2026, 12, 21, 18, 5, 9}),
      Game({Look(0, 0, 0, 60, false)}, 0, 1, {2026, 12, 22, 7, 30, 0}),
      Game({Look(1, 1, 10, 33), Look(25, 0, 1, 151)}, 11, 2, {2026, 12, 22, 8, 0, 59}),
  };
  std::ostringstream Out;
  Stats::PrintTable(Games, Stats::Summarise(Games), Out);
  // The whole text is compared, so a change to a width, unit or heading must be made here too. The
  // offset is the mean over the five aims: (3 + 0 + 40 + 1 + 25) / 5 = 13.8 and (15 + 1) / 5 =
  // 3.2, positive y being low. Game 2 has no aims but did have a press, so it counts in the mean,
  // 26 / 3 = 8.7.
  EXPECT_EQ(Out.str(),
            "                                     Hits by ring                       Median     Median\n"
            " Game  Played               Score    10    5    1  Misses  Accuracy   distance   reaction  Level\n"
            "    1  2026-12-21 18:05:09     15     1    1    0       1    66.7 %    15.0 px     0.80 s      1\n"
            "    2  2026-12-22 07:30:00      0     0    0    0       0         -          -          -      1\n"
            "    3  2026-12-22 08:00:59     11     1    0    1       0   100.0 %    13.0 px     0.92 s      2\n"
            "  All  3 games                 26     2    1    1       1    80.0 %    15.0 px     0.80 s      2\n"
            "\n"
            "Best score 15 (game 1), mean 8.7. Trend: -2.00 points per game (standard error 7.51): steady.\n"
            "Mean offset from the centre: 13.8 px right, 3.2 px low.\n"
            "\n"
            "                                  Hits per     Median     Median\n"
            "Level  Targets  Hits  Accuracy      target   distance   reaction\n"
            "    1        0     4    80.0 %           -    15.0 px     0.80 s\n");
}

}  // namespace

namespace {

// ---- The page's data -----------------------------------------------------------

TEST(Json, HoldsTheRowsTheSummaryAndWhatTheChartsDraw) {
  std::vector<TGameFacts> Games = {
      Game({Look(3, 0, 10, 45), Look(3, 0, 10, 50), Look(-70, 8, 0, 30), Look(1, 1, 0, 90, true, true)}, 20, 2,
           {2026, 12, 21, 18, 5, 9}),
      Game({}, 0, 1, {2026, 12, 22, 7, 30, 0}),
  };
  // The quotes in the name must come out escaped, or the JSON would end the string early.
  Games[0].Name = "a \"b\".replay";
  Games[1].Name = "c.replay";
  // The means come from the three aims, (3 + 3 - 70) / 3 and 8 / 3, without the press after the
  // hit. Fractions carry ten significant digits, and a figure that does not exist is null. The
  // second game is missing from "counted" but keeps its place in "scores".
  EXPECT_EQ(Stats::Json(Games, {{"d.txt", "not a replay"}}),
            "{\"games\":["
            "{\"name\":\"a \\\"b\\\".replay\",\"played\":\"2026-12-21 18:05:09\",\"score\":20,\"rings\":[2,0,0],"
            "\"misses\":1,\"afterHit\":1,\"accuracy\":0.6666666667,\"medianDistance\":3,\"medianReaction\":0.475,"
            "\"level\":2,\"shown\":0,\"untouched\":0,\"hitsPerTarget\":null,\"meanX\":-21.33333333,"
            "\"meanY\":2.666666667,\"offset\":\"21.3 px left, 2.7 px low\",\"noPress\":false},"
            // Without a press: marked, and left out of the mean and the trend.
            "{\"name\":\"c.replay\",\"played\":\"2026-12-22 07:30:00\",\"score\":0,\"rings\":[0,0,0],\"misses\":0,"
            "\"afterHit\":0,\"accuracy\":null,\"medianDistance\":null,\"medianReaction\":null,\"level\":1,"
            "\"shown\":0,\"untouched\":0,\"hitsPerTarget\":null,\"meanX\":null,\"meanY\":null,\"offset\":\"\","
            "\"noPress\":true}],"
            "\"all\":{\"score\":20,\"rings\":[2,0,0],\"misses\":1,\"afterHit\":1,\"accuracy\":0.6666666667,"
            "\"medianDistance\":3,\"medianReaction\":0.475,\"level\":2,\"shown\":0,\"untouched\":0,"
            "\"hitsPerTarget\":null,\"meanX\":-21.33333333,\"meanY\":2.666666667,"
            "\"offset\":\"21.3 px left, 2.7 px low\",\"noPress\":false},"
            "\"levels\":[{\"level\":1,\"shown\":0,\"aims\":3,\"hits\":2,\"accuracy\":0.6666666667,"
            "\"hitsPerTarget\":null,\"medianDistance\":3,\"medianReaction\":0.475}],\"counted\":1,"
            "\"best\":20,\"bestGame\":1,\"mean\":20,"
            "\"trend\":{\"slope\":0,\"intercept\":20,\"error\":0,\"verdict\":\"too few games for a trend\"},"
            "\"binSeconds\":0.1,\"bins\":[0,0,0,0,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"scores\":[20,0],"
            // Two presses on one place in the 10 ring are one dot; the far miss is
            // no dot but a cross in the margin, left of the range at its own height.
            "\"dotRange\":50,\"ringRadii\":[10,20,30],\"places\":{\"after\":[1,1],\"miss\":[],\"1\":[],\"5\":[],\"10\":"
            "[3,0]},"
            // The three near presses share the cell from (0, 0) to (5, 5).
            "\"densityCell\":5,\"cells\":[0,0,3],\"farAt\":53,\"farEdge\":56,\"far\":[-53,8],"
            "\"first\":\"2026-12-21 18:05:09\",\"last\":\"2026-12-22 07:30:00\","
            // The colours the desktop picture draws in, for the page's charts.
            "\"colours\":{\"paper\":\"#ffffff\",\"ink\":\"#000000\",\"ring10\":\"#d55e00\",\"ring5\":\"#e69f00\","
            "\"ring1\":\"#0072b2\",\"miss\":\"#282828\",\"after\":\"#afafaf\",\"grid\":\"#828282\","
            "\"bar\":\"#56b4e9\",\"trend\":\"#000000\"},"
            "\"skipped\":[{\"name\":\"d.txt\",\"why\":\"not a replay\"}]}");
}

TEST(SortByDate, NamesOfOneSecondInTheOrderRecorded) {
  // Digits are compared as numbers: 2 comes before 10, and 9 before 010. The name without a suffix
  // comes before "-2", which a plain comparison of characters would turn round, as "-" sorts
  // before "." in ASCII.
  const struct {
    const char* Before;
    const char* After;
  } Cases[] = {
      {"r/ringshot-2026-12-22-080000.replay", "r/ringshot-2026-12-22-080000-2.replay"},
      {"ringshot-2026-12-22-080000-2.replay", "ringshot-2026-12-22-080000-10.replay"},
      {"ringshot-2026-12-22-075959.replay", "ringshot-2026-12-22-080000.replay"},
      {"game-9", "game-010"},
      {"a", "b"},
  };
  for (const auto& C : Cases) {
    EXPECT_TRUE(Stats::NameBefore(C.Before, C.After)) << C.Before << " before " << C.After;
    EXPECT_FALSE(Stats::NameBefore(C.After, C.Before)) << C.After << " after " << C.Before;
  }
  // A name must not come before itself; an ordering used for sorting has to be strict.
  EXPECT_FALSE(Stats::NameBefore("same", "same"));
}

}  // namespace
