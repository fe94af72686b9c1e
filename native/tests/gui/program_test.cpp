// Starts the shipped GUI program as a separate process and watches it from
// outside: its exit without a display, and its window under the display the
// tests run in (Xvfb under ./dev test).

// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Generous limits that only keep a broken program from hanging the run.
constexpr auto kExitLimit = 60s;
constexpr auto kWindowLimit = 60s;

// The GUI program running as a child process, its standard error collected
// on a thread so that the child never blocks writing it.
class RunningProgram {
 public:
  // Starts the program named by KORVEL_GUI with the current environment
  // minus the variables in `unset`.
  explicit RunningProgram(const std::vector<std::string>& unset);
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() { wait(0s); }

  pid_t pid() const { return pid_; }
  // The wait status, or nullopt (after killing it) when it ran past `limit`.
  std::optional<int> wait(std::chrono::seconds limit);
  // Everything the program wrote to standard error; call after wait().
  const std::string& stderr_text() const { return err_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string err_;
  std::thread reader_;
};

RunningProgram::RunningProgram(const std::vector<std::string>& unset) {
  const char* program = std::getenv("KORVEL_GUI");
  if (program == nullptr) {
    ADD_FAILURE() << "KORVEL_GUI is not set";
    return;
  }
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool keep = true;
    for (const std::string& name : unset) {
      keep = keep && std::strncmp(*e, (name + "=").c_str(), name.size() + 1) != 0;
    }
    if (keep) env.push_back(*e);
  }
  env.push_back(nullptr);
  int err_pipe[2];
  if (pipe(err_pipe) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  char* argv[] = {const_cast<char*>(program), nullptr};
  if (posix_spawn(&pid_, program, &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(err_pipe[1]);
  reader_ = std::thread([this, fd = err_pipe[0]] {
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) err_.append(buffer, n);
    close(fd);
  });
}

std::optional<int> RunningProgram::wait(std::chrono::seconds limit) {
  if (pid_ <= 0 || status_) {
    if (reader_.joinable()) reader_.join();
    return status_;
  }
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      reader_.join();
      return std::nullopt;
    }
    std::this_thread::sleep_for(20ms);
  }
  reader_.join();
  status_ = status;
  return status_;
}

TEST(GuiProgram, WithoutADisplayExits101WithAMessage) {
  RunningProgram program({"DISPLAY", "WAYLAND_DISPLAY"});
  ASSERT_GT(program.pid(), 0);
  const auto status = program.wait(kExitLimit);
  const std::string& err = program.stderr_text();
  ASSERT_TRUE(status.has_value()) << "the program hung";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 101);
  EXPECT_NE(err.find("error while running bootstrapper: cannot open display"), std::string::npos) << err;
}

std::optional<long> cardinal_property(Display* display, Window window, const char* name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const Atom atom = XInternAtom(display, name, False);
  std::optional<long> value;
  if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && count == 1) {
    value = *reinterpret_cast<long*>(data);
  }
  if (data != nullptr) XFree(data);
  return value;
}

// The viewable top-level windows of process `pid`.
std::vector<Window> viewable_windows_of(Display* display, pid_t pid) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  std::vector<Window> found;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return found;
  }
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        cardinal_property(display, children[i], "_NET_WM_PID") == pid) {
      found.push_back(children[i]);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Motif hints: flags, functions, decorations, ...; flag 2 says decorations are set.
std::optional<long> motif_decorations(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  std::optional<long> decorations;
  if (XGetWindowProperty(display, window, atom, 0, 5, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && count >= 3) {
    const long* hints = reinterpret_cast<long*>(data);
    if ((hints[0] & 2) != 0) decorations = hints[2];
  }
  if (data != nullptr) XFree(data);
  return decorations;
}

void send_delete_request(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// A connection to the tests' display, or nullptr without one. A window that
// goes away under a request must fail the test, not end the test program.
Display* open_display() {
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  return XOpenDisplay(nullptr);
}

// Waits until process `pid` shows a window; returns all it shows then.
std::vector<Window> wait_for_windows(Display* display, pid_t pid) {
  std::vector<Window> windows;
  const auto end = std::chrono::steady_clock::now() + kWindowLimit;
  while (windows.empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
    windows = viewable_windows_of(display, pid);
  }
  return windows;
}

// The shipped program started under the test's display, with its one window.
class ShownProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    display = open_display();
    if (display == nullptr) GTEST_SKIP() << "no X display";
    ASSERT_GT(program.pid(), 0);
    const std::vector<Window> windows = wait_for_windows(display, program.pid());
    ASSERT_EQ(windows.size(), 1u);
    window = windows[0];
  }
  void TearDown() override {
    if (display != nullptr) XCloseDisplay(display);
  }

  RunningProgram program{{}};
  Display* display = nullptr;
  Window window = 0;
};

TEST_F(ShownProgram, OpensOneFixedUndecoratedWindowAndClosingItEndsTheProcess) {
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  EXPECT_EQ(attributes.width, 700);
  EXPECT_EQ(attributes.height, 520);
  EXPECT_EQ(attributes.x, (DisplayWidth(display, 0) - 700) / 2);
  EXPECT_EQ(attributes.y, (DisplayHeight(display, 0) - 520) / 2);
  EXPECT_EQ(motif_decorations(display, window), 0);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
  EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "resizable";
  EXPECT_EQ(hints.min_width, hints.max_width);
  EXPECT_EQ(hints.min_height, hints.max_height);

  send_delete_request(display, window);
  XCloseDisplay(display);
  display = nullptr;
  const auto status = program.wait(kExitLimit);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << program.stderr_text();
}

struct Point {
  int x;
  int y;
};

Point window_position(Display* display, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  return {attributes.x, attributes.y};
}

void move_pointer(Display* display, Point to) {
  XTestFakeMotionEvent(display, 0, to.x, to.y, CurrentTime);
  XFlush(display);
}

void set_button(Display* display, bool down) {
  XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
  XFlush(display);
}

// Presses on `grab`, then moves right a few pixels at a time while the button
// is held, until the window follows or the pointer has gone `reach` pixels;
// releases. The move starts only once the page has seen the press, so the
// window may follow for less than the whole way.
Point press_and_drag(Display* display, Window window, Point grab, int reach) {
  move_pointer(display, grab);
  set_button(display, true);
  const Point start = window_position(display, window);
  Point now = start;
  for (int dx = 4; dx <= reach && now.x == start.x; dx += 4) {
    std::this_thread::sleep_for(50ms);
    move_pointer(display, {grab.x + dx, grab.y});
    XSync(display, False);
    now = window_position(display, window);
  }
  move_pointer(display, {grab.x + reach, grab.y});
  std::this_thread::sleep_for(100ms);
  set_button(display, false);
  XSync(display, False);
  return window_position(display, window);
}

// The front end marks its title bar as the drag region; 400 px in from the
// left and 18 px down is bare title bar, clear of its icon, text and buttons.
TEST_F(ShownProgram, PressAndDragOnTheTitleBarMovesTheWindow) {
  const Point start = window_position(display, window);
  Point end = start;
  // Presses before the page has loaded find no title bar; try again.
  const auto limit = std::chrono::steady_clock::now() + kWindowLimit;
  while (end.x == start.x && std::chrono::steady_clock::now() < limit) {
    const Point at = window_position(display, window);
    end = press_and_drag(display, window, {at.x + 400, at.y + 18}, 120);
  }
  EXPECT_GT(end.x, start.x);
  EXPECT_LE(end.x, start.x + 120);
  EXPECT_EQ(end.y, start.y);

  // With the page loaded, a press on the title bar's icon or text (inside the
  // bar but not the marked element itself) leaves the window where it is.
  for (const int x : {21, 90}) {
    const Point at = window_position(display, window);
    const Point after = press_and_drag(display, window, {at.x + x, at.y + 18}, 60);
    EXPECT_EQ(after.x, at.x) << "press at x=" << x;
    EXPECT_EQ(after.y, at.y) << "press at x=" << x;
  }
}

}  // namespace
