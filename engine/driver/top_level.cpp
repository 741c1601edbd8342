/*
 * Formats a source text by running a state machine over its top-level tokens. Run reads a token,
 * writes newlines and comments straight out, and hands any other token to Step, which checks it
 * against the state and returns the next one. Heading words are written as single tokens; a
 * section or routine goes to a construct through Cycle, which finishes it before Run reads on.
 * Output therefore follows source order, and each construct must leave the token that ends it
 * unread, because the next state decides on that token.
 */
#include "engine/driver/top_level.h"

#include <cstring>

#include <memory>

#include "engine/constructs/statements/compound_statement.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/entry/parser.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/construct_factory.h"
#include "engine/tree/termination_sets.h"

namespace engine {

namespace {

using TokenPtr = std::unique_ptr<Token>;

// Each state says what was read last and so what may follow. The First states exist because a uses
// clause is accepted only directly after the heading. "unit A; interface uses B;" passes through
// 1, 2, 3, 4, 5 and reaches 6.
enum State {
  kStart = 1,
  kUnitName = 2,
  kAfterUnitName = 3,
  kBeforeInterface = 4,
  kInterfaceFirst = 5,
  kInterface = 6,
  kImplementationFirst = 7,
  kImplementation = 8,
  kAfterEnd = 9,
  kAfterInitialization = 10,
  kAfterFinalization = 11,
  kProgramName = 13,
  kAfterProgramName = 14,
  kProgramFirst = 15,
  kProgram = 16,
};

class Driver {
 public:
  explicit Driver(Parser& parser) : parser_(parser), tokenizer_(tokenizer()) {}

  void Run() {
    State state = kStart;
    for (;;) {
      // The end of the input stops the loop in any state, so a text that ends after "unit A" is
      // written without a failure here.
      TokenPtr t(tokenizer_.GetToken());
      if (!t) break;
      if (IsNewlineOrComment(*t)) {
        Write(std::move(t));
        continue;
      }
      if (state == kAfterEnd) {
        // Whatever follows the final end is copied as it was scanned.
        Write(std::move(t));
        while (Token* rest = tokenizer_.GetToken()) Write(TokenPtr(rest));
        // The input is used up; this leaves the outer loop, and the two steps below it still run.
        break;
      }
      state = Step(state, std::move(t));
    }
    // Has to come before Flush, as it may add text to the output.
    KeepTrailingReturns();
    output().Flush();
  }

 private:
  // A carriage return without its line feed is white space to the scanner,
  // yet ends a line for the user: those after the last token stay, with the
  // blanks between them, as they do between tokens.
  void KeepTrailingReturns() {
    const InputManager& in = tokenizer_.Input();
    // From here to End lies the text behind the last token; without any there is nothing to keep.
    const char* tail = in.SpanStart;
    if (!tail || tail >= in.End) return;
    const void* lastReturn = ::memrchr(tail, '\r', static_cast<std::size_t>(in.End - tail));
    if (!lastReturn) return;
    output().AtLineStart = false;  // copied as they stand, never indented
    // The + 1 takes in the return itself, and blanks after it are dropped. Two blanks, a return, a
    // blank, a return and two more blanks write 5 characters.
    output().WriteText(tail, static_cast<std::int32_t>(static_cast<const char*>(lastReturn) + 1 - tail));
  }

  // Takes over the token, which is either written or passed to a construct as its first one. A
  // token that does not fit the state ends the run with a message.
  State Step(State state, TokenPtr t) {
    const TokenKind kind = t->Kind;
    switch (state) {
      // The text may be a fragment, so it can enter the machine midway: one that begins with
      // "implementation" goes straight to kImplementationFirst, with no unit heading required.
      case kStart:
        switch (kind) {
          case kKindUnit: return Write(std::move(t), kUnitName);
          case kKindProgram:
          case kKindLibrary: return Write(std::move(t), kProgramName);
          case kKindInterface: return Write(std::move(t), kInterfaceFirst);
          case kKindImplementation: return Write(std::move(t), kImplementationFirst);
          case kKindEnd: return Write(std::move(t), kAfterEnd);
          // A fragment that starts with an initialization part is formatted
          // like the initialization part of a unit.
          case kKindInitialization:
            Cycle(CON_INITIALIZATION_BLOCK, std::move(t), kFinalizationOrEnd);
            return kAfterInitialization;
          default: fail("Parsing Error. Unable to determine Delphi Source context from selected text.");
        }
      case kUnitName: return Write(std::move(t), kAfterUnitName);
      case kAfterUnitName:
        if (kind != kKindSemicolon) fail("Parsing Error. Semicolon expected but not found.");
        return Write(std::move(t), kBeforeInterface);
      case kBeforeInterface:
        if (kind != kKindInterface) fail("Parsing Error. INTERFACE keyword expected but not found.");
        return Write(std::move(t), kInterfaceFirst);
      case kInterfaceFirst:
        // Cycle returns nothing; the comma runs it first and then yields the next state. Any other
        // token falls through and is treated as in the ordinary section.
        if (kind == kKindUses) return Cycle(CON_USES_CLAUSE, std::move(t), kNoSet), kInterface;
        [[fallthrough]];
      case kInterface: return Interface(std::move(t));
      case kImplementationFirst:
        if (kind == kKindUses) return Cycle(CON_USES_CLAUSE, std::move(t), kNoSet), kImplementation;
        [[fallthrough]];
      case kImplementation: return Implementation(std::move(t));
      case kAfterInitialization:
        // The initialization block stopped before this token, so finalization or end arrives here
        // as an ordinary top-level token.
        if (kind == kKindFinalization) return Cycle(CON_FINALIZATION_BLOCK, std::move(t), kEndSet), kAfterFinalization;
        if (kind == kKindEnd) return Write(std::move(t), kAfterEnd);
        fail("Parsing Error. Finalization block or END expected but not found.");
      case kAfterFinalization:
        if (kind == kKindEnd) return Write(std::move(t), kAfterEnd);
        fail("Parsing Error. END token expected but not found.");
      case kProgramName: return Write(std::move(t), kAfterProgramName);
      case kAfterProgramName:
        if (kind != kKindSemicolon) fail("Parsing Error. Semicolon expected but not found.");
        return Write(std::move(t), kProgramFirst);
      case kProgramFirst:
        if (kind == kKindUses) return Cycle(CON_USES_CLAUSE, std::move(t), kNoSet), kProgram;
        [[fallthrough]];
      case kProgram: return Program(std::move(t));
      // Run deals with this state itself and does not call Step for it.
      case kAfterEnd: break;
    }
    return state;
  }

  // The sections and routines that every declaration part starts alike;
  // false, with t untouched, for any other token.
  bool Declaration(TokenPtr& t, int sectionSet, ConstructId procedure, ConstructId function) {
    // The caller picks the constructs for routines: prototypes in an interface, full declarations
    // elsewhere. Sections get sectionSet to know where to stop, while routines get kNoSet. t is a
    // reference, so when the answer is false the caller still holds the token and can test it
    // further.
    switch (t->Kind) {
      case kKindConst: Cycle(CON_CONSTANT_DECLARATION, std::move(t), sectionSet); return true;
      case kKindType: Cycle(CON_TYPE_DECLARATION, std::move(t), sectionSet); return true;
      case kKindVar:
      case kKindThreadvar: Cycle(CON_VARIABLE_DECLARATION, std::move(t), sectionSet); return true;
      case kKindProcedure:
      case kKindConstructor:
      case kKindDestructor: Cycle(procedure, std::move(t), kNoSet); return true;
      case kKindFunction: Cycle(function, std::move(t), kNoSet); return true;
      case kKindClass: ClassRoutine(std::move(t), procedure, function); return true;
      default: return false;
    }
  }

  State Interface(TokenPtr t) {
    if (t->Kind == kKindResourcestring) {
      Cycle(CON_CONSTANT_DECLARATION, std::move(t), kInterfaceDeclarations);
      return kInterface;
    }
    if (Declaration(t, kInterfaceDeclarations, CON_PROCEDURE_PROTOTYPE, CON_FUNCTION_PROTOTYPE)) return kInterface;
    if (t->Kind == kKindImplementation) return Write(std::move(t), kImplementationFirst);
    fail("Parsing Error. Unidentifiable token encountered in Interface section of source file.");
  }

  State Implementation(TokenPtr t) {
    if (Declaration(t, kImplementationDeclarations, CON_PROCEDURE_DECLARATION, CON_FUNCTION_DECLARATION))
      return kImplementation;
    switch (t->Kind) {
      case kKindInitialization:
        Cycle(CON_INITIALIZATION_BLOCK, std::move(t), kFinalizationOrEnd);
        return kAfterInitialization;
      // The block includes its own closing end, so the state moves directly to kAfterEnd instead
      // of waiting for that word.
      case kKindBegin: MainBlock(std::move(t)); return kAfterEnd;
      case kKindEnd: return Write(std::move(t), kAfterEnd);
      default: fail("Parsing Error. Unidentifiable token encountered in Implementation section of source file.");
    }
  }

  State Program(TokenPtr t) {
    if (Declaration(t, kProgramDeclarations, CON_PROCEDURE_DECLARATION, CON_FUNCTION_DECLARATION)) return kProgram;
    switch (t->Kind) {
      case kKindExports: Cycle(CON_EXPORTS_DECLARATION, std::move(t), kProgramDeclarations); return kProgram;
      case kKindBegin: MainBlock(std::move(t)); return kAfterEnd;
      default: fail("Parsing Error. Unidentifiable token encountered Program/Library source file.");
    }
  }

  // "class procedure" or "class function": the routine's construct takes
  // the class keyword as its first token and reads the rest again.
  void ClassRoutine(TokenPtr t, ConstructId procedure, ConstructId function) {
    // Only a look ahead: the tokens read until Reset are neither written nor deleted here. For
    // "class {c} function" the loop passes the comment, notes the function keyword and puts both
    // back.
    tokenizer_.Mark();
    Token* next;
    do {
      next = tokenizer_.GetToken();
      if (!next) {
        // The tokens are put back before the failure leaves this method too.
        tokenizer_.Reset();
        fail("Parsing Error, unexpected end of input.");
      }
    } while (IsNewlineOrComment(*next));
    // Copied before Reset, so the token itself is not needed afterwards.
    const TokenKind kind = next->Kind;
    tokenizer_.Reset();
    if (kind == kKindProcedure || kind == kKindConstructor || kind == kKindDestructor)
      Cycle(procedure, std::move(t), kNoSet);
    else if (kind == kKindFunction)
      Cycle(function, std::move(t), kNoSet);
    else
      fail("Parsing Error. Procedure or Function prototype expected but not found.");
  }

  // The token is destroyed on return, as t owns it. The default for next serves Run, which ignores
  // the result.
  State Write(TokenPtr t, State next = kAfterEnd) {
    t->Output();
    return next;
  }

  // One top-level construct: made, parsed, formatted and written, destroyed.
  // While it lives the Parser holds it, so a failure destroys it.
  void Cycle(ConstructId id, TokenPtr first, int terminationSet) {
    Construct* construct = CreateConstruct(id).release();
    // Set before Parse, since both Parse and ManipulateInContext can fail while the raw pointer
    // here has no other owner.
    parser_.PendingConstruct = construct;
    construct->Parse(first.release(), terminationSet);
    construct->ManipulateInContext();
    // Cleared before the delete, so the Parser never holds a pointer to a destroyed construct.
    parser_.PendingConstruct = nullptr;
    delete construct;
  }

  // The main block, the one top-level construct that can be as long as the
  // source, is written while it is read.
  void MainBlock(TokenPtr begin) {
    // The cast relies on the id requested here. ParseAndWrite takes the place of the separate
    // Parse and ManipulateInContext calls in Cycle; the handover to the Parser follows the same
    // order.
    auto* block = static_cast<CompoundStatement*>(CreateConstruct(CON_COMPOUND_STATEMENT).release());
    parser_.PendingConstruct = block;
    block->ParseAndWrite(begin.release());
    parser_.PendingConstruct = nullptr;
    delete block;
  }

  Parser& parser_;
  Tokenizer& tokenizer_;
};

}  // namespace

void ParseTopLevel(Parser& parser) {
  // Must precede Run, which creates the first construct, so that no construct starts from the
  // state of an earlier call.
  ResetConstructState();
  Driver(parser).Run();
}

}  // namespace engine
