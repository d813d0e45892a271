// The aim charts' colours, by what they show: the desktop picture draws in
// them (Chart.cpp: PLplot's colour map 0, in this order), and the page's
// charts take them from their figures' JSON ("colours").
#pragma once

#include <cstdint>

namespace Stats {

namespace ChartColour {
enum : int { Paper, Ink, Ring10, Ring5, Ring1, Miss, After, Grid, Bar, Trend, Count };
}  // namespace ChartColour

struct TChartColour {
  const char* Name;  // its key in the JSON
  uint8_t R, G, B;
};

inline constexpr TChartColour ChartColours[ChartColour::Count] = {
    {"paper", 255, 255, 255},  // the background
    {"ink", 0, 0, 0},          // frames, ticks and words
    {"ring10", 213, 94, 0},    // presses worth 10 points; the scores
    {"ring5", 230, 159, 0},    // presses worth 5 points; the line through the scores
    {"ring1", 0, 114, 178},    // presses worth 1 point
    {"miss", 40, 40, 40},      // presses beside the target
    {"after", 175, 175, 175},  // presses on a target already hit
    {"grid", 130, 130, 130},   // the cross, the rings and their numbers
    {"bar", 86, 180, 233},     // the reaction times
    {"trend", 0, 0, 0},        // the scores' trend
};

}  // namespace Stats
