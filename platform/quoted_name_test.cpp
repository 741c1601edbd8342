#include "platform/quoted_name.h"

#include <gtest/gtest.h>

namespace {

TEST(QuotedNameTest, ControlCharactersAndBytesThatAreNoUtf8AreEscaped) {
  struct Case {
    std::string name, printed;
  };
  for (const auto& c : {Case{"src/Unit1.pas", "src/Unit1.pas"}, Case{"", "\"\""},
                        Case{"caf\xc3\xa9/\xe2\x82\xac\xf0\x9f\x98\x80.pas", "caf\xc3\xa9/\xe2\x82\xac\xf0\x9f\x98\x80.pas"},
                        Case{"two\nlines \"q\"\\.pas", "\"two\\nlines \\\"q\\\"\\\\.pas\""},
                        Case{"esc\x1b[2J\x7f", "\"esc\\x1b[2J\\x7f\""},
                        // C1 controls: CSI as UTF-8, and the first and last of them.
                        Case{"a\xc2\x9b" "2J", "\"a\\xc2\\x9b2J\""},
                        Case{"\xc2\x80\xc2\x9f\xc2\xa0", "\"\\xc2\\x80\\xc2\\x9f\xc2\xa0\""},
                        // A lone 0x9b is CSI to a terminal that reads Latin-1.
                        Case{"a\x9b" "2J", "\"a\\x9b2J\""},
                        Case{"cut \xe2\x82", "\"cut \\xe2\\x82\""},
                        Case{"overlong \xc0\xaf surrogate \xed\xa0\x80 beyond \xf4\x90\x80\x80",
                             "\"overlong \\xc0\\xaf surrogate \\xed\\xa0\\x80 beyond \\xf4\\x90\\x80\\x80\""}}) {
    EXPECT_EQ(platform::quotedName(c.name), c.printed);
  }
}

}  // namespace
