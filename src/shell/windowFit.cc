#include "shell/windowFit.h"

#include <algorithm>
#include <cstdint>

namespace velvo::shell {
namespace {

// One axis: the start and length within [areaStart, areaStart + areaLength).
void fitAxis(int& start, int& length, int areaStart, int areaLength) {
  length = std::clamp(length, 1, areaLength);
  // In 64 bits: a saved place may be near the ends of int.
  const int64_t last = int64_t{areaStart} + areaLength - length;
  start = static_cast<int>(std::clamp<int64_t>(start, areaStart, last));
}

}  // namespace

WindowRect FitWindowIntoWorkArea(const WindowRect& window, const WindowRect& workArea) {
  if (workArea.width <= 0 || workArea.height <= 0) return window;
  WindowRect fitted = window;
  fitAxis(fitted.x, fitted.width, workArea.x, workArea.width);
  fitAxis(fitted.y, fitted.height, workArea.y, workArea.height);
  return fitted;
}

}  // namespace velvo::shell
