/*
 * Checks the text, chunk sizes and failures that OutputManager produces, with a recording callback
 * in place of the host. The fixture installs that callback and the default options in globals, so
 * a test writes, flushes and then compares the joined chunks with the expected text. Text still
 * held in the buffer is invisible to these checks until a flush or a write that overflows it. The
 * last test runs two tries on the same manager, with StartAgain between them.
 */
#include "engine/entry/output_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/entry/callbacks.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/options/format_options.h"

namespace engine {
namespace {

struct Chunk {
  std::string text;
  std::int32_t sourceBytes;
  bool terminated;
};
std::vector<Chunk> gChunks;
bool gAccept = true;

// Copies the text, because the manager fills the same buffer again after a hand-over. Reading
// buffer[length] stays inside the allocation, as at most capacity - 1 bytes are held.
bool collect(char* buffer, std::int32_t length, std::int32_t sourceBytes) {
  gChunks.push_back({std::string(buffer, static_cast<std::size_t>(length)), sourceBytes, buffer[length] == '\0'});
  return gAccept;
}

class OutputManagerTest : public ::testing::Test {
 protected:
  OutputManagerTest() : options_(FormatOptions::defaults()) {
    gChunks.clear();
    gAccept = true;
    gCallbacks.writeData = collect;
    gOptions = &options_;
  }
  // The global points into this fixture, so it is cleared before options_ goes away.
  ~OutputManagerTest() override { gOptions = nullptr; }

  std::string all() const {
    std::string s;
    for (const auto& c : gChunks) s += c.text;
    return s;
  }

  FormatOptions options_;
};

TEST_F(OutputManagerTest, IndentsOnlyWhereALineStarts) {
  OutputManager out(32000);
  out.IndentLevel = 2;
  out.WriteChars("first");  // the first line of the output is never indented
  out.WriteChars("\n");
  out.WriteChars("begin");
  out.WriteChars(" x\n");
  // The product -1 * 3 is negative and is clamped to 0 columns, so "end" starts at the margin.
  out.IndentLevel = -1;
  out.WriteChars("end");
  out.WriteChars("\n");
  out.IndentLevel = 1;
  out.WriteChars("\nnext");  // text that starts with a break gets no indent
  out.Flush();
  EXPECT_EQ(all(), "first\n      begin x\nend\n\nnext");
}

TEST_F(OutputManagerTest, IndentWidthComesFromTheProfile) {
  options_.set(settings::Option::IndentCharsPerIndent, 2);
  OutputManager out(32000);
  out.AtLineStart = true;
  out.IndentLevel = 3;
  EXPECT_EQ(out.IndentColumns(), 6);
  out.WriteChars("a");
  out.Flush();
  EXPECT_EQ(all(), "      a");
}

TEST_F(OutputManagerTest, HandsOverBeforeAWriteThatWouldNotFit) {
  OutputManager out(32000);
  std::string big(31990, 'x');
  out.WriteText(big.data(), static_cast<std::int32_t>(big.size()));
  EXPECT_TRUE(gChunks.empty());
  // 31990 + 20 reaches the capacity of 32000, so the held text goes out first and the token stays
  // whole in the next chunk.
  out.WriteText("twenty-byte-token-xx", 20);
  ASSERT_EQ(gChunks.size(), 1u);
  EXPECT_EQ(gChunks[0].text, big);
  out.Flush();
  ASSERT_EQ(gChunks.size(), 2u);
  EXPECT_EQ(gChunks[1].text, "twenty-byte-token-xx");
  out.Flush();  // nothing held: no call
  EXPECT_EQ(gChunks.size(), 2u);
}

TEST_F(OutputManagerTest, ChunksOfASmallBufferConcatenateToTheSameText) {
  auto writeAll = [](OutputManager& out) {
    out.IndentLevel = 1;
    for (int i = 0; i < 20; ++i) {
      out.WriteChars("line number ");
      out.WriteSpaces(3);
      out.WriteChars("with a longer text than sixteen bytes\n");
      // Adds an empty line but leaves AtLineStart set by the text before it, so the next round is
      // still indented.
      out.WriteBreakWithoutLineStart();
    }
    // 12 levels of 3 blanks make 36, which a buffer of 16 has to pass on in several pieces.
    out.IndentLevel = 12;  // indentation wider than the buffer
    out.AtLineStart = true;
    out.WriteChars("deep");
    out.WriteSpaces(40);
    out.Flush();
  };
  {
    OutputManager big(32000);
    writeAll(big);
  }
  std::string expected = all();
  gChunks.clear();
  {
    OutputManager small(16);
    writeAll(small);
  }
  EXPECT_EQ(all(), expected);
  for (const auto& c : gChunks) {
    EXPECT_LE(c.text.size(), 15u);
    EXPECT_FALSE(c.text.empty());
    EXPECT_TRUE(c.terminated);
  }
}

TEST_F(OutputManagerTest, WritesTheSourcesLineBreakConvention) {
  // Only the first LF decides: the later, different break in the first two sources is ignored, and
  // a lone CR falls back to LF.
  const std::string crlf = "a\r\nb\n", lf = "a\nb\r\n", none = "a\rb";
  struct Case { const std::string* source; const char* expected; };
  for (auto c : {Case{&crlf, "\r\n"}, Case{&lf, "\n"}, Case{&none, "\n"}}) {
    OutputManager out(32000);
    out.SetLineBreakFromSource(c.source->data(), c.source->data() + c.source->size());
    EXPECT_EQ(out.LineBreak(), c.expected);
    out.WriteChars("x");
    out.WriteBreakWithoutLineStart();
    EXPECT_FALSE(out.AtLineStart);
  }
}

TEST_F(OutputManagerTest, AHostThatRefusesTheTextFailsTheCall) {
  gAccept = false;
  OutputManager out(32000);
  out.WriteChars("x");
  EXPECT_THROW(out.Flush(), EngineMessage);
}

// Another try of a call writes the text of the try before again: what the
// host took of it is checked, not handed over twice; other text fails.
TEST_F(OutputManagerTest, AnotherTryHandsOverOnlyWhatTheTryBeforeDidNot) {
  const std::string text = "program p;\nbegin\n  a := 1;\n  b := 2;\nend.\n";
  // With 7 bytes a chunk, these tries hand over 0, 0, 14 and 35 bytes before they stop.
  for (std::size_t failedAt : {std::size_t{0}, std::size_t{5}, std::size_t{20}, text.size() - 1}) {
    SCOPED_TRACE(failedAt);
    gChunks.clear();
    OutputManager out(8);
    out.KeepChecksum();
    out.WriteText(text.data(), static_cast<std::int32_t>(failedAt));
    const std::size_t handed = all().size();
    out.StartAgain();
    out.WriteText(text.data(), static_cast<std::int32_t>(text.size()));
    out.Flush();
    EXPECT_EQ(all(), text);
    EXPECT_LE(handed, failedAt);
  }
  gChunks.clear();
  OutputManager out(8);
  out.KeepChecksum();
  out.WriteText(text.data(), 20);
  const std::size_t handed = all().size();
  out.StartAgain();
  const std::string other = "program q;\nbegin\n  a := 1;\nend.\n";
  try {
    // The first piece, "program", matches but is not compared yet. The second brings the count to
    // the 14 bytes of the earlier try, where the checksums differ, so the throw comes before any
    // flush.
    out.WriteText(other.data(), static_cast<std::int32_t>(other.size()));
    ADD_FAILURE() << "other text was taken";
  } catch (const EngineMessage& message) {
    EXPECT_EQ(message.text(),
              "System Error. A second try of the call on a larger stack formatted the source otherwise.");
  }
  EXPECT_EQ(all().size(), handed);
}

}  // namespace
}  // namespace engine
