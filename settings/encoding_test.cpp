/*
 * Checks the conversions on their own, then the item, line list and named value functions against
 * a registry key. The store tests share a fixture that opens the root key anew for each test.
 * Several cases write through one route and read through another, so that the stored form is
 * checked as well as the round trip.
 */
#include "settings/encoding.h"

#include <gtest/gtest.h>

#include "settings/store.h"
#include "tests/test_support.h"

namespace {

using namespace settings;

TEST(Conversions, TextToInteger) {
  // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int, and the
  // minus sign is applied only after the literal is formed.
  struct Case {
    const char* text;
    std::int32_t value;
  } good[] = {{"0", 0}, {"12", 12}, {"-1", -1}, {"+5", 5}, {"  7", 7}, {"007", 7},
              {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}};
  for (const auto& c : good) EXPECT_EQ(textToInteger(c.text), c.value) << c.text;

  // Includes a trailing blank, which is refused although leading ones are skipped, and the first
  // value beyond each limit. The twenty-digit text would not fit 64 bits either; it is refused at
  // its tenth digit.
  const char* bad[] = {"", " ", "-", "abc", "12abc", "1 ", "1.5", "--1", "2147483648", "-2147483649",
                       "99999999999999999999"};
  for (const char* text : bad) {
    try {
      textToInteger(text);
      // Reached only when the call above did not throw.
      ADD_FAILURE() << "no error for \"" << text << '"';
    } catch (const ConversionError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

TEST(Conversions, BooleansAndTexts) {
  EXPECT_TRUE(textToBool("1"));
  EXPECT_TRUE(textToBool("2"));
  EXPECT_TRUE(textToBool("-1"));
  EXPECT_FALSE(textToBool("0"));
  EXPECT_THROW(textToBool("true"), ConversionError);
  EXPECT_THROW(textToBool(""), ConversionError);
  EXPECT_EQ(integerToText(-32768), "-32768");
  EXPECT_EQ(integerToText(0), "0");
  EXPECT_EQ(boolToText(true), "1");
  EXPECT_EQ(boolToText(false), "0");
}

class StoreTest : public ::testing::Test {
 protected:
  // Declared before root_, so it is constructed first and destroyed last, after the key has been
  // released.
  testing_support::Sandbox sandbox_;
  Key root_ = *Key::create(store::kHive, store::kRoot);
};

TEST_F(StoreTest, TextItems) {
  const std::string section = store::profileSection("Default");
  EXPECT_EQ(readTextItem(root_, section, "A\\B"), std::nullopt);
  ASSERT_TRUE(writeTextItem(root_, section, "A\\B", "hello"));
  // Reads the same item directly from the key, which shows the section and item joined into one
  // path.
  EXPECT_EQ(root_.subkeyDefault("Settings\\Default\\A\\B"), "hello");
  // The lookup ignores case in the item path.
  EXPECT_EQ(readTextItem(root_, section, "a\\b"), "hello");
  // The key on the way exists without a default value: empty text.
  EXPECT_EQ(readTextItem(root_, section, "A"), "");

  // 255 characters plus the terminating zero just fill the read buffer; one more is still written
  // below but no longer reads back.
  ASSERT_TRUE(writeTextItem(root_, section, "Long", std::string(255, 'x')));
  EXPECT_EQ(readTextItem(root_, section, "Long"), std::string(255, 'x'));
  ASSERT_TRUE(writeTextItem(root_, section, "Long", std::string(256, 'x')));
  EXPECT_EQ(readTextItem(root_, section, "Long"), std::nullopt);
}

TEST_F(StoreTest, ItemPathRoom) {
  const std::string_view longest = "VarTypes\\RecordSection\\Comments Stop Statement Counting";
  std::string fits = store::profileSection(std::string(190, 'n'));
  // "Settings\" and the name make 9 + 190 = 199 characters, the separator adds 1 and the item 55,
  // which gives 255. One more letter in the name makes 256, over the limit.
  EXPECT_EQ(itemPath(fits, longest).size(), 255u);
  EXPECT_TRUE(writeTextItem(root_, fits, longest, "1"));
  EXPECT_EQ(readTextItem(root_, fits, longest), "1");

  std::string tooLong = store::profileSection(std::string(191, 'n'));
  EXPECT_FALSE(writeTextItem(root_, tooLong, longest, "1"));
  // The refused write has not created even the section's key.
  EXPECT_FALSE(root_.openSubkey(tooLong).has_value());
  // Stored directly, past the path check of writeTextItem, to show that readTextItem refuses the
  // long path even when the item exists.
  root_.setSubkeyDefault(itemPath(tooLong, longest), "1");
  EXPECT_EQ(readTextItem(root_, tooLong, longest), std::nullopt);
}

TEST_F(StoreTest, LineListKeepsOlderHigherLines) {
  const std::string section = store::profileSection("Default");
  const std::string path = "General\\Comments\\Prg Header Comment";
  writeLineList(root_, section, path, {"a", "b", "c", "d", "e"});
  // Replaces Line0 to Line2 and the count; Line3 and Line4 keep "d" and "e".
  writeLineList(root_, section, path, {"x", "", "z"});
  EXPECT_EQ(readTextItem(root_, section, path + "\\Line Count"), "3");
  EXPECT_EQ(readTextItem(root_, section, path + "\\Line4"), "e");
  EXPECT_EQ(readLineList(root_, section, path), (std::vector<std::string>{"x", "", "z"}));

  for (const char* count : {"0", "-2"}) {
    writeTextItem(root_, section, path + "\\Line Count", count);
    EXPECT_TRUE(readLineList(root_, section, path).empty()) << count;
  }
  // A count beyond the stored lines ends at the first missing one.
  writeTextItem(root_, section, path + "\\Line Count", "2000000000");
  // The three new lines are followed by the two older ones, and the missing Line5 ends the list.
  EXPECT_EQ(readLineList(root_, section, path).size(), 5u);
  writeTextItem(root_, section, path + "\\Line Count", "abc");
  EXPECT_THROW(readLineList(root_, section, path), ConversionError);
  EXPECT_TRUE(readLineList(root_, section, "Nothing\\Here").empty());
}

TEST_F(StoreTest, NamedValues) {
  Key options = *root_.createSubkey(store::kOptions);
  // Nothing is stored yet, so these three reads return the defaults passed in.
  EXPECT_EQ(readNamedString(options, store::ide::kRavaradeShortCut, store::ide::kRavaradeShortCutDefault),
            "Ctrl+Alt+B");
  EXPECT_EQ(readNamedDword(options, store::ide::kMailIntegration, store::ide::kMailIntegrationDefault), 0u);
  EXPECT_TRUE(readNamedBool(options, store::ide::kUndoAfterRavarade, store::ide::kUndoAfterRavaradeDefault));

  options.setString(store::ide::kRavaradeShortCut, "Ctrl+Shift+F");
  options.setDword(store::ide::kMailIntegration, 2);
  ASSERT_TRUE(writeNamedBool(options, store::ide::kUndoAfterRavarade, false));
  // Value names are matched without regard to case.
  EXPECT_EQ(readNamedString(options, "ravaradeshortcut", "?"), "Ctrl+Shift+F");
  EXPECT_EQ(readNamedDword(options, store::ide::kMailIntegration, 0), 2u);
  EXPECT_FALSE(readNamedBool(options, store::ide::kUndoAfterRavarade, true));
  // Reads the raw number, since readNamedBool could not tell a stored 0 from a false fallback.
  EXPECT_EQ(options.dword(store::ide::kUndoAfterRavarade), 0u);
  options.setDword(store::ide::kUndoAfterRavarade, 7);
  EXPECT_TRUE(readNamedBool(options, store::ide::kUndoAfterRavarade, false));

  // A value of the other type reads as missing.
  options.setDword(store::ide::kBugShortCut, 5);
  EXPECT_EQ(readNamedString(options, store::ide::kBugShortCut, "Ctrl+Alt+G"), "Ctrl+Alt+G");
  // This one holds the text "Ctrl+Shift+F", so the integer read falls back to 9.
  EXPECT_EQ(readNamedDword(options, store::ide::kRavaradeShortCut, 9), 9u);

  // The expert's spelling names the same key.
  auto expertKey = Key::open(store::kHive, store::kExpertOptionsKey);
  ASSERT_TRUE(expertKey.has_value());
  // The 2 was written through the other path, so finding it here shows that both lead to one key.
  EXPECT_EQ(readNamedDword(*expertKey, store::ide::kMailIntegration, 0), 2u);
}

}  // namespace
