// The picture's drawing as a module of its own (ringshot-charts.so): the
// program loads it, and with it PLplot, cairo and their fonts, only to draw.
#include "stats/Chart.h"

extern "C" Stats::TDrawCharts ringshot_charts() { return &Stats::DrawCharts; }
