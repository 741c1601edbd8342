#include "engine/constructs/types/interface_type.h"

#include "engine/constructs/statements/expression.h"
#include "engine/constructs/types/property.h"
#include "engine/constructs/types/type_parsing.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

namespace {

constexpr const char* kMethodSemicolonMissing =
    "Parsing Error in <Interface Method Definition>, semicolon expected but not found.";

bool IsMethodKeyword(TokenKind kind) { return kind == kKindProcedure || kind == kKindFunction; }

}  // namespace

void InterfaceType::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Interface Type";
  static constexpr const char* kUnidentifiable = "Parsing Error in <Interface Type>, unidentifiable token found in source.";
  AppendChild(first);
  enum { kStart, kParent, kCloseParen, kAfterParent, kMembers } state = kStart;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kParent:
        AppendChild(t);
        state = kCloseParen;
        continue;
      case kCloseParen:
        if (t->Kind != kKindRightParen) Reject(t, "Parsing Error in <Interface Type>, closed paren expected but not found.");
        AppendChild(t);
        state = kAfterParent;
        continue;
      case kStart:
        if (t->Kind == kKindLeftParen) {
          AppendChild(t);
          state = kParent;
          continue;
        }
        break;
      case kAfterParent:
      case kMembers:
        if (t->Kind == kKindEnd) {
          AppendChild(t);
          return;
        }
        break;
    }
    // The identification only before the first member.
    if (t->Kind == kKindLeftBracket && state != kMembers) {
      ParseChild<InterfaceIdentification>(t, kNoSet);
    } else if (IsMethodKeyword(t->Kind)) {
      ParseChild<InterfaceMethodDefinition>(t, kNoSet);
    } else if (t->Kind == kKindProperty) {
      ParseChild<PropertyDefinition>(t, kNoSet);
    } else if (state == kStart && InTerminationSet(*t, set)) {
      tokenizer().GiveBack();  // a forward declaration
      return;
    } else {
      Reject(t, kUnidentifiable);
    }
    state = kMembers;
  }
}

void InterfaceIdentification::Parse(Token* first, int) {
  AppendChild(first);
  for (;;) {
    Token* t = NextToken("Interface Identification");
    AppendChild(t);
    if (t->Kind == kKindRightBracket) return;
  }
}

void InterfaceMethod::ParseHeading(Token* keyword) {
  const char* title = ConstructTitle(Id);
  AppendChild(keyword);
  const ConstructId heading = keyword->Kind == kKindProcedure ? CON_PROCEDURE_HEADING : CON_FUNCTION_HEADING;
  bool headingRead = false;
  for (;;) {
    Token* t = NextToken(title);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    if (!headingRead) {
      ParseChild(heading, t, kSemicolonSet);
      headingRead = true;
      continue;
    }
    if (t->Kind != kKindSemicolon) Reject(t, kMethodSemicolonMissing);
    AppendChild(t);
    return;
  }
}

void InterfaceMethodDefinition::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Interface Method Definition";
  ParseHeading(first);
  bool conventionRead = false;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    if (conventionRead) {
      if (t->Kind != kKindSemicolon) Reject(t, kMethodSemicolonMissing);
      AppendChild(t);
      return;
    }
    if (!types::IsMethodCallingConvention(t->Kind)) {
      tokenizer().GiveBack();
      return;
    }
    AppendChild(t);
    conventionRead = true;
  }
}

void DispatchInterfaceType::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Dispatch Interface Type";
  AppendChild(first);
  bool started = false;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    if (!started && t->Kind == kKindLeftBracket) {
      ParseChild<InterfaceIdentification>(t, kNoSet);
    } else if (IsMethodKeyword(t->Kind)) {
      ParseChild<DispatchInterfaceMethod>(t, kNoSet);
    } else if (t->Kind == kKindProperty) {
      ParseChild<DispatchInterfaceProperty>(t, kEndSet);
    } else if (!started && InTerminationSet(*t, set)) {
      tokenizer().GiveBack();  // a forward declaration
      return;
    } else if (started && t->Kind == kKindEnd) {
      AppendChild(t);
      return;
    } else {
      Reject(t, "Parsing Error in <Dispatch Interface Type>, unidentifiable token found in source.");
    }
    started = true;
  }
}

void DispatchInterfaceMethod::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Dispatch Interface Method";
  ParseHeading(first);
  enum { kDispid, kValue, kSemicolon } state = kDispid;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    switch (state) {
      case kDispid:
        if (t->Kind != kKindDispid) {
          tokenizer().GiveBack();
          return;
        }
        AppendChild(t);
        state = kValue;
        break;
      case kValue:
        ParseChild<Expression>(t, kSemicolonSet);
        state = kSemicolon;
        break;
      case kSemicolon:
        if (t->Kind != kKindSemicolon) Reject(t, kMethodSemicolonMissing);
        AppendChild(t);
        return;
    }
  }
}

void DispatchInterfaceProperty::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Dispatch Interface Property";
  static constexpr const char* kSemicolonMissing =
      "Parsing Error in <Dispatch Interface Property>, semicolon expected but not found.";
  AppendChild(first);
  // The states follow the accepted order: type, readonly or writeonly (with
  // or without a ";" before it), dispid with its value and ";", default and
  // ";".
  enum {
    kName,
    kShape,
    kColon,
    kTypeName,
    kAfterType,
    kAfterTypeSemicolon,
    kAfterAccess,
    kDispidValue,
    kDefaultSemicolon,
    kAfterAccessSemicolon,
    kDispidSemicolon,
    kAfterDispid,
  } state = kName;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    const TokenKind k = t->Kind;
    const bool access = k == kKindReadonly || k == kKindWriteonly;
    switch (state) {
      case kName:
        AppendChild(t);
        state = kShape;
        continue;
      case kShape:
        if (k == kKindLeftBracket) {
          ParseChild<PropertyParameterList>(t, kColonSet);
          state = kColon;
          continue;
        }
        if (k != kKindColon)
          Reject(t, "Parsing Error in <Dispatch Interface Property>, unidentifiable token (1) encountered in construct.");
        AppendChild(t);
        state = kTypeName;
        continue;
      case kColon:
        if (k != kKindColon) Reject(t, "Parsing Error in <Dispatch Interface Property>, colon expected but not found.");
        AppendChild(t);
        state = kTypeName;
        continue;
      case kTypeName:
      case kDispidValue:
        AppendChild(t);
        state = state == kTypeName ? kAfterType : kDispidSemicolon;
        continue;
      case kAfterType:
      case kAfterTypeSemicolon:
        if (state == kAfterType && k == kKindSemicolon) {
          AppendChild(t);
          state = kAfterTypeSemicolon;
          continue;
        }
        if (access) {
          AppendChild(t);
          state = kAfterAccess;
          continue;
        }
        break;
      case kAfterAccess:
        if (k == kKindSemicolon) {
          AppendChild(t);
          state = kAfterAccessSemicolon;
          continue;
        }
        break;
      case kAfterAccessSemicolon: break;
      case kDefaultSemicolon:
      case kDispidSemicolon:
        if (k != kKindSemicolon) Reject(t, kSemicolonMissing);
        AppendChild(t);
        if (state == kDefaultSemicolon) return;
        state = kAfterDispid;
        continue;
      case kAfterDispid:
        if (k == kKindDefault) {
          AppendChild(t);
          state = kDefaultSemicolon;
          continue;
        }
        tokenizer().GiveBack();
        return;
    }
    // After the type, the access and their ";": dispid and default.
    if (k == kKindDispid) {
      AppendChild(t);
      state = kDispidValue;
    } else if (k == kKindDefault) {
      AppendChild(t);
      state = kDefaultSemicolon;
    } else if (state == kAfterTypeSemicolon || state == kAfterAccessSemicolon) {
      tokenizer().GiveBack();
      return;
    } else {
      Reject(t, kSemicolonMissing);
    }
  }
}

}  // namespace engine
