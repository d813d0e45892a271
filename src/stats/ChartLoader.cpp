// The program's DrawCharts: the drawing module loaded at the first picture.
#include "platform/Modules.h"
#include "stats/Chart.h"

namespace Stats {

bool DrawCharts(const TCharts& Charts, const std::string& Base, std::vector<std::string>& Written, std::string& Why,
                TDotFrame* Frame) {
  static TDrawCharts Draw = nullptr;
  if (Draw == nullptr) {
    using TEntry = TDrawCharts (*)();
    void* Entry = Modules::Entry("ringshot-charts.so", "ringshot_charts", Why);
    if (Entry == nullptr) return false;
    Draw = reinterpret_cast<TEntry>(Entry)();
  }
  return Draw(Charts, Base, Written, Why, Frame);
}

}  // namespace Stats
