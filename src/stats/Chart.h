// The picture of the charts, drawn with PLplot: where the presses land
// around one target, the reaction times, and the score per game with its
// trend. PLplot because Debian ships it as a plain C library with a cairo
// back end that writes both PNG and SVG from one set of drawing calls,
// with real fonts, and no scripting run-time.
#pragma once

#include <string>
#include <vector>

#include "stats/Stats.h"

namespace Stats {

constexpr int PictureWidth = 1800, PictureHeight = 680;  // pixels of the PNG and the SVG

// Writes the picture as Base + ".png" and, when the library offers it,
// Base + ".svg" (its words as text, its size in pixels); each goes under a temporary name first, so a failure never
// leaves half a picture. Written lists the files made; false with a reason.
bool DrawCharts(const TCharts& Charts, const std::string& Base, std::vector<std::string>& Written, std::string& Why,
                TDotFrame* Frame = nullptr);
// DrawCharts as the drawing module hands it to the program.
using TDrawCharts = bool (*)(const TCharts&, const std::string&, std::vector<std::string>&, std::string&, TDotFrame*);

}  // namespace Stats
