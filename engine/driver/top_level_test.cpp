// Which construct the driver starts for each top-level keyword in each part
// of a unit, program or library. The source ends right after the keyword, so
// the construct's parse fails and stays with the Parser, where its id shows.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/driver/top_level.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/parser.h"
#include "engine/entry/text_callbacks.h"
#include "engine/tree/construct.h"
#include "tests/test_support.h"

namespace engine {
namespace {

// One row of the table: a source cut off at a keyword, and the construct that must be pending once
// parsing it has failed.
struct Dispatch {
  const char* source;
  ConstructId started;
  // Tells apart rows that share an id: const and resourcestring both start
  // CON_CONSTANT_DECLARATION. For a class method this is "class", not the procedure or function
  // keyword that decides the id.
  const char* firstToken;
};

class TopLevelDispatch : public ::testing::TestWithParam<Dispatch> {
 protected:
  // As a fixture member it exists before the test body runs and outlives the Parser made there.
  testing_support::Sandbox sandbox;
};

// Calls ParseTopLevel directly, so the exception arrives here and the parser can still be
// inspected afterwards.
TEST_P(TopLevelDispatch, StartsTheConstructOfTheKeyword) {
  const Dispatch& d = GetParam();
  testing_text::UseSource(d.source);
  // The extra byte fits CallRequestData, which reports at most capacity - 1 bytes: the 15
  // characters of "interface const" need a capacity of 16.
  Parser parser(static_cast<std::int32_t>(std::strlen(d.source)) + 1, 32000);
  EXPECT_THROW(ParseTopLevel(parser), EngineMessage);
  // Has to be read while the parser is in scope, after the throw has left the unfinished construct
  // behind.
  auto* started = static_cast<Construct*>(parser.PendingConstruct);
  // ASSERT leaves the test body on failure, so the lines below never dereference a null pointer.
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(started->Id, d.started) << ConstructName(started->Id);
  ASSERT_NE(started->FirstToken(), nullptr);
  // In the row with "const X = 1; resourcestring" this shows that the pending construct is the
  // second one, since the finished const section has the same id.
  EXPECT_EQ(started->FirstToken()->Text(), d.firstToken);
}

// The part decides between prototype and declaration: "procedure" expects CON_PROCEDURE_PROTOTYPE
// after interface, but CON_PROCEDURE_DECLARATION after implementation or in a program. Rows such
// as "interface const" have no unit heading and start right at a part. Two of the class rows put a
// comment or a line break before the second keyword, which must not change the result.
const Dispatch kDispatches[] = {
    {"unit U; interface uses", CON_USES_CLAUSE, "uses"},
    {"unit U; interface const", CON_CONSTANT_DECLARATION, "const"},
    {"unit U; interface resourcestring", CON_CONSTANT_DECLARATION, "resourcestring"},
    {"unit U; interface const X = 1; resourcestring", CON_CONSTANT_DECLARATION, "resourcestring"},
    {"unit U; interface type", CON_TYPE_DECLARATION, "type"},
    {"unit U; interface var", CON_VARIABLE_DECLARATION, "var"},
    {"unit U; interface threadvar", CON_VARIABLE_DECLARATION, "threadvar"},
    {"unit U; interface procedure", CON_PROCEDURE_PROTOTYPE, "procedure"},
    {"unit U; interface constructor", CON_PROCEDURE_PROTOTYPE, "constructor"},
    {"unit U; interface destructor", CON_PROCEDURE_PROTOTYPE, "destructor"},
    {"unit U; interface function", CON_FUNCTION_PROTOTYPE, "function"},
    {"unit U; interface class { note } procedure", CON_PROCEDURE_PROTOTYPE, "class"},
    {"unit U; interface class\nfunction", CON_FUNCTION_PROTOTYPE, "class"},
    {"interface const", CON_CONSTANT_DECLARATION, "const"},
    {"unit U; interface implementation uses", CON_USES_CLAUSE, "uses"},
    {"unit U; interface implementation const", CON_CONSTANT_DECLARATION, "const"},
    {"unit U; interface implementation type", CON_TYPE_DECLARATION, "type"},
    {"unit U; interface implementation var", CON_VARIABLE_DECLARATION, "var"},
    {"unit U; interface implementation threadvar", CON_VARIABLE_DECLARATION, "threadvar"},
    {"unit U; interface implementation procedure", CON_PROCEDURE_DECLARATION, "procedure"},
    {"unit U; interface implementation constructor", CON_PROCEDURE_DECLARATION, "constructor"},
    {"unit U; interface implementation destructor", CON_PROCEDURE_DECLARATION, "destructor"},
    {"unit U; interface implementation function", CON_FUNCTION_DECLARATION, "function"},
    {"unit U; interface implementation class procedure", CON_PROCEDURE_DECLARATION, "class"},
    {"unit U; interface implementation class function", CON_FUNCTION_DECLARATION, "class"},
    {"unit U; interface implementation initialization", CON_INITIALIZATION_BLOCK, "initialization"},
    {"unit U; interface implementation begin", CON_COMPOUND_STATEMENT, "begin"},
    {"implementation var", CON_VARIABLE_DECLARATION, "var"},
    {"program P; uses", CON_USES_CLAUSE, "uses"},
    {"program P; const", CON_CONSTANT_DECLARATION, "const"},
    {"library L; type", CON_TYPE_DECLARATION, "type"},
    {"program P; var", CON_VARIABLE_DECLARATION, "var"},
    {"program P; threadvar", CON_VARIABLE_DECLARATION, "threadvar"},
    {"program P; procedure", CON_PROCEDURE_DECLARATION, "procedure"},
    {"program P; constructor", CON_PROCEDURE_DECLARATION, "constructor"},
    {"program P; function", CON_FUNCTION_DECLARATION, "function"},
    {"library L; class procedure", CON_PROCEDURE_DECLARATION, "class"},
    {"program P; exports", CON_EXPORTS_DECLARATION, "exports"},
    {"program P; begin", CON_COMPOUND_STATEMENT, "begin"},
    // A fragment that starts with initialization: its part is formatted as a
    // unit's would be.
    {"initialization", CON_INITIALIZATION_BLOCK, "initialization"},
};

// The last argument builds each test's name, which GoogleTest requires to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keywords, TopLevelDispatch, ::testing::ValuesIn(kDispatches),
                         [](const ::testing::TestParamInfo<Dispatch>& info) {
                           // The index keeps names unique even where two sources differ only in
                           // punctuation. A row inserted in the middle renumbers the tests after
                           // it.
                           std::string name = std::to_string(info.index) + "_" + info.param.source;
                           // Row 0 becomes "0_unit_U__interface_uses". The cast is needed because
                           // isalnum is undefined for negative char values.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace engine
