// The hand-over of work to the window's thread, on the thread's message
// queue alone (no web view needed).
#include "shell/webview2/windowDispatcher.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32/win.h"

namespace velvo::shell::webview2 {
namespace {

// The test thread plays the window's thread: it runs its message loop until
// `done` holds.
template <class Done>
void pumpUntil(Done done) {
  MSG message;
  while (!done() && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

TEST(WindowDispatcher, WorkFromOtherThreadsRunsOnTheWindowsThreadInOrder) {
  WindowDispatcher gui;
  ASSERT_TRUE(gui.Open());
  EXPECT_FALSE(gui.Open()) << "open already";
  const auto windowThread = std::this_thread::get_id();

  constexpr int kThreads = 4, kTasks = 200;
  std::vector<std::vector<int>> seen(kThreads);  // touched on the window's thread only
  int ran = 0;
  int answers = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kTasks; ++i) {
        ASSERT_TRUE(gui.Post([&, t, i] {
          EXPECT_EQ(std::this_thread::get_id(), windowThread);
          seen[t].push_back(i);
          ++ran;
        }));
      }
      // A call waits for its answer, computed on the window's thread.
      if (gui.Call<int>([&] { return gui.OnWindowThread() ? 1 : 0; }, -1) == 1) {
        gui.Post([&] { ++answers; });
      }
    });
  }
  pumpUntil([&] { return ran == kThreads * kTasks && answers == kThreads; });
  for (auto& p : posters) p.join();
  for (const auto& s : seen) {
    ASSERT_EQ(s.size(), size_t(kTasks));
    for (int i = 0; i < kTasks; ++i) EXPECT_EQ(s[i], i);
  }
  EXPECT_TRUE(gui.Close().empty());
  gui.Settle();
}

// The save dialog is modal: its task runs a message loop of its own until
// the user is done. Work posted meanwhile (answers to the page, events) must
// run inside that loop, in order, and not wait for the dialog.
TEST(WindowDispatcher, WorkGoesOnInsideALoopThatATaskRuns) {
  WindowDispatcher gui;
  ASSERT_TRUE(gui.Open());
  std::vector<int> order;
  bool modalDone = false;
  ASSERT_TRUE(gui.Post([&] {
    order.push_back(0);
    std::thread([&] {
      for (int i = 1; i <= 3; ++i) gui.Post([&, i] { order.push_back(i); });
    }).join();
    // A bound, not a measure: without the fix the loop would wait forever.
    const ULONGLONG deadline = GetTickCount64() + 10000;
    MSG message;
    while (order.size() < 5 && GetTickCount64() < deadline) {
      if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
      } else {
        Sleep(1);
      }
    }
    EXPECT_EQ(order, (std::vector<int>{0, 4, 1, 2, 3})) << "work waited for the task's loop to end";
    modalDone = true;
  }));
  ASSERT_TRUE(gui.Post([&] { order.push_back(4); }));
  pumpUntil([&] { return modalDone; });
  gui.Close();
  gui.Settle();
}

TEST(WindowDispatcher, AfterCloseWorkIsRefusedAndWhatWasQueuedIsHandedBack) {
  WindowDispatcher gui;
  EXPECT_FALSE(gui.Post([] {})) << "not open yet";
  ASSERT_TRUE(gui.Open());
  int ranInline = 0;
  gui.Run([&] { ++ranInline; });
  EXPECT_EQ(ranInline, 1) << "on the window's thread, Run does not queue";

  std::vector<int> order;
  std::thread([&] {
    gui.Post([&] { order.push_back(1); });
    gui.Post([&] { order.push_back(2); });
  }).join();
  auto rest = gui.Close();
  ASSERT_EQ(rest.size(), 2u) << "the loop never ran";
  for (auto& task : rest) task();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  int late = 0;
  std::thread([&] {
    EXPECT_FALSE(gui.Post([&] { ++late; }));
    EXPECT_EQ(gui.Call<int>([] { return 1; }, 7), 7) << "no loop: the fallback, at once";
  }).join();
  gui.Settle();  // the wake-up of the two queued tasks is taken out, and finds nothing
  EXPECT_EQ(late, 0);
  EXPECT_FALSE(gui.OnWindowThread());
  MSG stray;
  EXPECT_FALSE(PeekMessageW(&stray, nullptr, 0, 0, PM_NOREMOVE)) << "nothing left for the thread";
  EXPECT_TRUE(gui.Open()) << "a second run may open it again";
  gui.Close();
  gui.Settle();
}

}  // namespace
}  // namespace velvo::shell::webview2
