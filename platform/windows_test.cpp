/*
 * Checks the window functions on the process-wide set: lookup by class and text, destruction of
 * children, and stale handles. Each test destroys what it creates, since the set outlives the
 * test.
 */
#include "platform/windows.h"

#include <gtest/gtest.h>

namespace win = platform::windows;

namespace {

TEST(WindowsTest, FindsTopLevelWindowsByExactClassAndText) {
  auto app = win::createWindow("TApplication", "Delphi 4");
  // Same class as the parent, so the later lookup fails on the parent link alone.
  auto child = win::createWindow("TApplication", "Delphi 3", app);
  EXPECT_EQ(win::findWindow("TApplication", "Delphi 4"), app);
  EXPECT_EQ(win::findWindow("TApplication", "delphi 4"), nullptr);
  // Only top-level windows are found.
  EXPECT_EQ(win::findWindow("TApplication", "Delphi 3"), nullptr);
  EXPECT_EQ(win::children(app), std::vector<win::Handle>{child});
  win::destroyWindow(app);
  EXPECT_FALSE(win::isWindow(child));
  EXPECT_EQ(win::findWindow("TApplication", "Delphi 4"), nullptr);
}

TEST(WindowsTest, StaleHandlesFindNothing) {
  auto w = win::createWindow("TEditWindow", "a.pas");
  ASSERT_TRUE(win::setPanels(w, {"1: 1", "", "Read only"}));
  EXPECT_EQ(win::panels(w)[2], "Read only");
  win::destroyWindow(w);
  // An identical class and text still get a new handle.
  auto again = win::createWindow("TEditWindow", "a.pas");
  EXPECT_NE(again, w);
  EXPECT_EQ(win::windowText(w), "");
  EXPECT_FALSE(win::setWindowText(w, "x"));
  EXPECT_TRUE(win::panels(again).empty());
  // A destroyed window is refused as a parent.
  EXPECT_EQ(win::createWindow("TStatusBar", "", w), nullptr);
  win::destroyWindow(again);
}

}  // namespace
