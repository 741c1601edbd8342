// Runs every formatting case of the *.case files through the real engine,
// driven by the test expert module as the IDE expert drives it. For each case:
// the expected output (or error box), the same output through a 16-byte and
// a 32000-byte output buffer, no token lost or changed, and formatting the
// output again changes nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/cases/case_file.h"
#include "engine/fuzz/token_check.h"
#include "platform/registry.h"
#include "settings/store.h"
#include "tests/test_expert/engine_harness.h"
#include "tests/test_support.h"

namespace {

using cases::Case;

// Read once, on first use. The test range, the test names and the test bodies all index into this
// one list, so its size and order must not change. A malformed case file throws while the tests
// are being registered, before the first one runs.
const std::vector<Case>& AllCases() {
  static const std::vector<Case> all = cases::ReadCaseFolder(QM_CASES_DIR);
  return all;
}

// Each setting's path becomes a subkey of the default profile, with the value text as that
// subkey's default value. Returns void because the ASSERT macros need it.
void WriteProfile(const Case& c) {
  using namespace settings::store;
  auto profile = platform::registry::Key::create(kHive, std::string(kRoot) + "\\" + profileSection(kDefaultProfile));
  ASSERT_TRUE(profile);
  for (const auto& [path, value] : c.settings) ASSERT_TRUE(profile->setSubkeyDefault(path, value)) << path;
}

// Shows where two texts part, with line breaks made visible.
std::string Visible(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n\n";
    else out += c;
  }
  return out;
}

// The parameter is an index into AllCases, not a Case. GoogleTest builds a new fixture for each
// index, so no case shares its sandbox or box recorder object with another.
class FormattingCase : public ::testing::TestWithParam<std::size_t> {
 protected:
  testing_support::Sandbox sandbox;
  testing_support::BoxRecorder boxes;
};

TEST_P(FormattingCase, FormatsAsExpected) {
  const Case& c = AllCases()[GetParam()];
  WriteProfile(c);
  testing_support::EngineHarness engine;
  auto run = engine.format(c.input, c.defines);
  // A case that expects a message ends in this branch. Both forms demand exactly one box; they
  // differ only in whether its text must equal the message or contain it.
  if (!c.message.empty()) {
    EXPECT_EQ(run.result, 1);
    if (c.messageIsPart) {
      ASSERT_EQ(boxes.texts().size(), 1u);
      EXPECT_NE(boxes.texts()[0].find(c.message), std::string::npos) << boxes.texts()[0];
    } else {
      EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.message});
    }
    EXPECT_TRUE(std::filesystem::exists(sandbox.tempDir() + "source.txt"));
    return;
  }
  ASSERT_EQ(run.result, 0) << (boxes.texts().empty() ? "" : boxes.texts()[0]);
  EXPECT_EQ(Visible(run.output), Visible(c.output));
  // An empty string means that there is no change to report.
  EXPECT_EQ(fuzzcheck::TokenChange(c.input, run.output, c.defines, c.commentsMove), "");

  // Only the buffer size differs from the first run, so a difference here comes from handing the
  // output over in small pieces.
  auto small = engine.format(c.input, c.defines, 16);
  EXPECT_EQ(small.result, 0);
  EXPECT_EQ(Visible(small.output), Visible(run.output)) << "through a 16-byte output buffer";

  auto again = engine.format(run.output, c.defines);
  EXPECT_EQ(again.result, 0);
  EXPECT_EQ(Visible(again.output), Visible(run.output)) << "formatting the output again";
  // The recorder gathers over all three runs, so this one check covers them.
  EXPECT_TRUE(boxes.texts().empty());
}

// GoogleTest takes only letters, digits and underscores in a name: file "if" with case "a-b" gives
// "if_a_b". Names that differ only in replaced characters would clash, and duplicates are refused.
std::string CaseName(const ::testing::TestParamInfo<std::size_t>& info) {
  const Case& c = AllCases()[info.param];
  std::string name = c.file + "_" + c.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormattingCase, ::testing::Range<std::size_t>(0, AllCases().size()), CaseName);

// Case two has no output section, so it expects its input, with the last line feed cut from both.
TEST(CaseFile, ReadsSectionsAndOptions) {
  auto cs = cases::ParseCases("t", "# note\n=== one\nset A\\B = 2\ncrlf\n--- input\nx\ny\n--- output\nx y\n"
                                   "=== two\nno-final-newline\ncomments-move\n--- input\na\n=== three\n--- input\nq\n--- message\nM\n"
                                   "=== four\n--- input\nq\n--- message containing\nP\n");
  ASSERT_EQ(cs.size(), 4u);
  EXPECT_EQ(cs[0].settings, (std::vector<std::pair<std::string, std::string>>{{"A\\B", "2"}}));
  EXPECT_EQ(cs[0].input, "x\r\ny\r\n");
  EXPECT_EQ(cs[0].output, "x y\r\n");
  EXPECT_EQ(cs[1].input, "a");
  EXPECT_EQ(cs[1].output, "a");
  EXPECT_FALSE(cs[0].commentsMove);
  EXPECT_TRUE(cs[1].commentsMove);
  EXPECT_EQ(cs[2].message, "M");
  EXPECT_FALSE(cs[2].messageIsPart);
  EXPECT_EQ(cs[3].message, "P");
  EXPECT_TRUE(cs[3].messageIsPart);
}

}  // namespace
