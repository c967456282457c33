// Prints, one line each, the moments the X server receives new pixels for a window:
// "MS X Y W H", MS on the monotonic clock (the one node's hrtime reads), so a benchmark can
// tell when what it did reached the screen. Benchmark use only.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame-watch WINDOW_ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "frame-watch: cannot open the display\n");
    return 1;
  }
  int eventBase = 0, errorBase = 0;
  if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
    std::fprintf(stderr, "frame-watch: the X server has no DAMAGE extension\n");
    return 1;
  }
  const Window window = Window(std::strtoul(argv[1], nullptr, 0));
  const Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != eventBase + XDamageNotify) continue;
    const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("%.3f %d %d %d %d\n", double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6, notify.area.x,
                notify.area.y, notify.area.width, notify.area.height);
    std::fflush(stdout);
  }
  XDamageDestroy(display, damage);
}
