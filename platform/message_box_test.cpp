/*
 * Checks the default output on stderr and the handing over to an installed sink.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

TEST(MessageBoxTest, WithoutASinkTheBoxIsOneLineOnStandardError) {
  testing::internal::CaptureStderr();
  int r = platform::messageBox(nullptr, "GetModuleHandle() failed", "Ravarade.dll ERROR", platform::MB_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ravarade.dll ERROR: GetModuleHandle() failed\n");
  EXPECT_EQ(r, platform::IDOK);
}

TEST(MessageBoxTest, AnInstalledSinkGetsEveryBoxAndIsRemovedAgain) {
  {
    // The recorder lives only in this inner block; the box shown after it must reach stderr again,
    // which proves that the earlier sink setting came back.
    testing_support::BoxRecorder boxes;
    platform::messageBox(nullptr, "text", "title", platform::MB_TASKMODAL);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "title");
    EXPECT_EQ(boxes.boxes()[0].style, platform::MB_TASKMODAL);
  }
  testing::internal::CaptureStderr();
  platform::messageBox(nullptr, "b", "a", platform::MB_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "a: b\n");
}

}  // namespace
