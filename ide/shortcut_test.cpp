/*
 * Checks the conversions between shortcut texts and values: exact round trips, lenient parsing of
 * modifiers, and input that must give 0 or an empty text.
 */
#include "ide/shortcut.h"

#include <gtest/gtest.h>

namespace {

TEST(ShortCutTest, TextsAndValuesConvertBothWays) {
  struct Case {
    const char* text;
    ide::ShortCut value;
  };
  // Texts here use the spelling and modifier order that ShortCutToText prints, since each value
  // must convert back to the identical text. 0xE000 is all three modifier bits together.
  for (auto c : {Case{"Ctrl+Alt+B", 0x4000 | 0x8000 | 'B'}, Case{"Ctrl+Alt+O", 0xC000 | 'O'},
                 Case{"Ctrl+Alt+G", 0xC000 | 'G'}, Case{"Ctrl+Alt+E", 0xC000 | 'E'},
                 Case{"Shift+Ctrl+F", 0x6000 | 'F'}, Case{"F5", 0x74}, Case{"Alt+F12", 0x8000 | 0x7B},
                 Case{"Ctrl+Del", 0x4000 | 0x2E}, Case{"Shift+Space", 0x2000 | 0x20},
                 Case{"Ctrl+7", 0x4000 | '7'}, Case{"Shift+Ctrl+Alt+PgDn", 0xE000 | 0x22}}) {
    EXPECT_EQ(ide::TextToShortCut(c.text), c.value) << c.text;
    EXPECT_EQ(ide::ShortCutToText(c.value), c.text) << c.text;
  }
}

TEST(ShortCutTest, ModifiersInAnyOrderAndCase) {
  EXPECT_EQ(ide::TextToShortCut("Ctrl+Shift+F"), ide::TextToShortCut("Shift+Ctrl+F"));
  EXPECT_EQ(ide::TextToShortCut("alt+ctrl+b"), ide::TextToShortCut("Ctrl+Alt+B"));
  EXPECT_EQ(ide::TextToShortCut("CTRL+esc"), 0x4000 | 0x1B);
}

TEST(ShortCutTest, TextThatNamesNoShortCutGivesZero) {
  // Near misses: "BB" is longer than the key name, the leading space keeps "Ctrl+" from matching,
  // and F13 is one past the last function key.
  for (const char* text : {"", "Ctrl+", "Ctrl+Alt+", "Hyper+B", "Ctrl+Alt+BB", "Ctrl Alt B",
                           " Ctrl+B", "Ctrl+F13", "Ctrl+Alt+?"})
    EXPECT_EQ(ide::TextToShortCut(text), 0) << '"' << text << '"';
  EXPECT_EQ(ide::ShortCutToText(0), "");
  EXPECT_EQ(ide::ShortCutToText(0x4000 | 0xE9), "");
}

}  // namespace
