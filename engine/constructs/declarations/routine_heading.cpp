#include "engine/constructs/declarations/routine_heading.h"

#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

bool IsCallingConvention(TokenKind kind) {
  switch (kind) {
    case kKindRegister:
    case kKindPascal:
    case kKindCdecl:
    case kKindStdcall:
    case kKindSafecall:
    case kKindNear:
    case kKindFar: return true;
    default: return false;
  }
}

// ---- headings ----

void ProcedureHeading::Parse(Token* first, int set) {
  AppendChild(first);
  for (;;) {
    Token* t = NextCodeToken();
    if (t->Kind == kKindPeriod) {
      AppendChild(t);
      AppendChild(NextCodeToken());  // any token continues the name
    } else if (t->Kind == kKindLeftParen) {
      ParseChild(CON_FORMAL_PARAMETER_LIST, t, kNoSet);
      return;
    } else if (InTerminationSet(*t, set)) {
      tokenizer().GiveBack();
      return;
    } else {
      Reject(t, "Parsing Error in <Procedure Heading>, unidentifiable token found for construct.");
    }
  }
}

void FunctionHeading::Parse(Token* first, int set) {
  AppendChild(first);
  for (;;) {
    Token* t = NextCodeToken();
    switch (t->Kind) {
      case kKindPeriod:
        AppendChild(t);
        AppendChild(NextCodeToken());  // any token continues the name
        continue;
      case kKindColon:
        AppendChild(t);
        AppendChild(NextCodeToken());  // the result type
        return;
      case kKindLeftParen: ParseChild(CON_FORMAL_PARAMETER_LIST, t, kNoSet); break;
      default:
        if (InTerminationSet(*t, set)) {
          tokenizer().GiveBack();
          return;
        }
        if (t->Kind != kKindEqual)
          Reject(t, "Parsing Error in <Function Heading>, PERIOD, COLON, or OPEN PAREN tokens expected but not found.");
        AppendChild(t);
        AppendChild(NextCodeToken());  // the method that resolves the name
        return;
    }
    // After the parameter list only the result type or the end may come.
    t = NextCodeToken();
    if (t->Kind == kKindColon) {
      AppendChild(t);
      AppendChild(NextCodeToken());
      return;
    }
    if (InTerminationSet(*t, set)) {
      tokenizer().GiveBack();
      return;
    }
    Reject(t, "Parsing Error in <Function Heading>, colon token excepted but not found.");
  }
}

// ---- prototypes ----

namespace {

// The ";" and directives that a prototype takes after its heading.
bool IsPrototypeDirective(TokenKind kind) {
  return kind == kKindSemicolon || IsCallingConvention(kind) || kind == kKindExport || kind == kKindAssembler;
}

}  // namespace

template <class Heading>
void RoutinePrototype<Heading>::Parse(Token* first, int) {
  AppendChild(first);
  // The driver makes a prototype that starts with class only when the
  // routine keyword follows.
  if (first->Kind == kKindClass) AppendChild(NextCodeToken());
  this->template ParseChild<Heading>(NextCodeToken(), kRoutineDirective);
  // The text may end after the directives: nothing of the prototype is left
  // unread then, and the driver ends the run normally.
  for (;;) {
    Token* t = tokenizer().GetToken();
    if (!t) return;
    if (!IsNewlineOrComment(*t) && !IsPrototypeDirective(t->Kind)) {
      tokenizer().GiveBack();
      return;
    }
    AppendChild(t);
  }
}

template class RoutinePrototype<ProcedureHeading>;
template class RoutinePrototype<FunctionHeading>;

// ---- ExternalDirective ----

void ExternalDirective::Parse(Token* first, int set) {
  AppendChild(first);
  Token* t = NextCodeToken();
  if (InTerminationSet(*t, set)) {
    tokenizer().GiveBack();
    return;
  }
  AppendChild(t);  // the library
  t = NextCodeToken();
  if (t->Kind != kKindName && t->Kind != kKindIndex) {
    tokenizer().GiveBack();
    return;
  }
  AppendChild(t);
  AppendChild(NextCodeToken());  // the exported name or number
}

}  // namespace engine
