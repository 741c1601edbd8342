/*
 * Lays out a declaration section in steps that its Manipulate calls in order: place the keyword,
 * line up the operators, emit the children at shifted indent levels. The line-up first stores the
 * width of the left side in each member, then cuts the members into groups and hands these to
 * LineUpGroup with the rule's callbacks. Its result is kept in the operators' PreSpaces, and it
 * reads the current indent level, so it has to run before EmitSection.
 */
#include "engine/constructs/declarations/section_layout.h"

#include <algorithm>
#include <limits>

#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/options/format_options.h"
#include "settings/option_ids.h"

namespace engine {

void PlaceSectionKeyword(Construct& section, std::int16_t option) {
  if (option == settings::LeaveAlone || !section.FirstChild) return;
  OutputManager& out = output();
  // A pending break is written before the keyword anyway.
  if (!out.AtLineStart && !out.PendingLineBreak) {
    out.WriteBreakWithoutLineStart();
    out.AtLineStart = true;
  }
  if (option == settings::OnlyTokenOnLine3) AddNewLineAfterThisIfNecessary(section.FirstChild);
}

void EmitSection(Construct& section, std::int16_t keywordIndent, std::int16_t declarationIndent) {
  if (!section.FirstChild) return;
  OutputManager& out = output();
  const std::int16_t level = out.IndentLevel;
  // Both shifts count from the level found on entry. At level 1 with indents 0 and 1, the keyword
  // goes out at level 1 and the declarations at 2, and the level ends at 1 again.
  out.IndentLevel = static_cast<std::int16_t>(level + keywordIndent);
  section.EmitChild(section.FirstChild);
  out.IndentLevel = static_cast<std::int16_t>(level + declarationIndent);
  for (Node* n = section.FirstChild->Next; n; n = n->Next) section.EmitChild(n);
  out.IndentLevel = level;
}

namespace {

// An id listed here must belong to a class derived from AlignedDeclaration, because LineUpSection
// and PadOperator cast members to it unchecked.
bool IsMember(const Construct& c) {
  return c.Id == CON_VARIABLE_DECLARATION_ID_LIST_WITH_TYPE || c.Id == CON_CONSTANT_DECLARATION_ASSIGNMENT;
}
std::int16_t MeasuredWidth(Construct& c) { return c.LeftWidth; }
// An operator that would read as one token with the left side before it
// ("Bee: =") keeps a blank, which the line-up counts as part of the left side.
bool OperatorKeepsBlank(const AlignedDeclaration& d) {
  const Token* last = d.LeftSide ? LastWrittenToken(d.LeftSide) : nullptr;
  return last && d.Operator && last->TextLength > 0 && d.Operator->TextLength > 0 &&
         WouldReadAsOne(last->TextStart[last->TextLength - 1], d.Operator->TextStart[0]);
}
void PadOperator(Construct& c, std::int16_t column) {
  auto& d = static_cast<AlignedDeclaration&>(c);
  if (!d.Operator) return;
  const bool blank = OperatorKeepsBlank(d);
  // LeftWidth already counts the blank, so it is added back here. A left side of 5 columns then
  // measures 6; if the padding up to column 8 is 2, the operator gets 3 blanks and stands at 5 + 3
  // = 8.
  d.Operator->PreSpaces = static_cast<std::int16_t>(LineUpPadding(column, c.LeftWidth) + (blank ? 1 : 0));
}

}  // namespace

void LineUpSection(Construct& section, const SectionLineUp& lineUp) {
  const FormatOptions& o = options();
  const std::int32_t indent = DeclarationIndentColumns(o.value(lineUp.DeclarationIndent));
  // The members are measured first: padding operators changes no measure.
  for (Node* n = section.FirstChild; n; n = n->Next) {
    if (n->IsToken() || !IsMember(*static_cast<Construct*>(n))) continue;
    auto& member = *static_cast<AlignedDeclaration*>(n);
    member.LeftWidth = member.LeftSide ? WrittenLastLineWidth(*member.LeftSide, indent, lineUp.KeepsSourceColumns) : 0;
    if (OperatorKeepsBlank(member)) ++member.LeftWidth;
  }
  LineUpDeclarations(section, LineUpRule{IsMember, MeasuredWidth, PadOperator, o.value(lineUp.MinCount),
                                         o.value(lineUp.MaxSpaces), o.flag(lineUp.CommentsStop),
                                         o.flag(lineUp.BlanksStop)});
}

std::int32_t DeclarationIndentColumns(std::int16_t declarationIndent) {
  // As the output manager writes it: a level at or below 0 writes no blanks.
  return std::max<std::int32_t>(static_cast<std::int32_t>(options().value(settings::Option::IndentCharsPerIndent)) *
                                    (output().IndentLevel + declarationIndent),
                                0);
}

void LineUpDeclarations(Construct& section, const LineUpRule& rule) {
  Node* groupFirst = nullptr;
  int members = 0;
  auto close = [&] {
    if (groupFirst && members >= rule.MinCount) LineUpGroup(groupFirst, members, rule.MaxSpaces, rule);
    groupFirst = nullptr;
    members = 0;
  };
  auto isMember = [&](const Node* n) {
    return n && !n->IsToken() && rule.IsMember(*static_cast<const Construct*>(n));
  };
  const Node* previous = nullptr;
  for (Node* n = section.FirstChild; n; previous = n, n = n->Next) {
    if (!n->IsToken()) {
      if (isMember(n)) {
        if (!groupFirst) groupFirst = n;
        ++members;
      } else {
        close();
      }
      continue;
    }
    const Token& t = *static_cast<const Token*>(n);
    if (rule.CommentsStop && t.Class == kClassComment) close();
    // The newline right after a member ends that member's own line and keeps the group open; a
    // second one follows a token, not a member, and closes it. With MinCount 2, two declarations
    // parted by a blank line thus form two groups of one, and neither is lined up.
    if (rule.BlanksStop && t.Class == kClassNewline && !isMember(previous)) close();
  }
  close();
}

void SpaceOperator(Token& op, std::int16_t before, std::int16_t after) {
  // Padding from a line-up is kept and added to: 3 blanks of padding and a before of 1 give 4. The
  // keep-spacing marker is no count, so it is replaced instead.
  if (before >= 0)
    op.PreSpaces = op.PreSpaces == Token::kKeepSpacing ? before : static_cast<std::int16_t>(op.PreSpaces + before);
  if (after < 0 || !op.Next) return;
  Token* next = op.Next->IsToken() ? static_cast<Token*>(op.Next) : static_cast<Construct*>(op.Next)->FirstToken();
  if (next) next->PreSpaces = after;
}

std::int16_t WrittenLastLineWidth(const Construct& c, std::int32_t indentColumns, bool keepsSourceColumns) {
  std::int32_t width = 0;
  bool lineStart = false;
  for (const Node* n = c.FirstChild; n; n = n->Next) {
    if (!n->IsToken()) continue;
    const Token& t = *static_cast<const Token*>(n);
    if (t.SkipOutput) continue;
    if (const std::int32_t last = t.Kind == kKindBlockComment ? t.CommentLastLineWidth(lineStart) : -1; last >= 0) {
      // A comment over lines writes its last line from the indentation.
      width = last;
      lineStart = false;
    } else if (t.IsLineBreak()) {
      width = 0;
      lineStart = true;
    } else if (n == c.FirstChild) {
      width = static_cast<std::int32_t>(t.TextLength);
    } else if (lineStart) {
      // Source blanks up to the declarations' indentation are not counted: 6 leading blanks at an
      // indentation of 4 leave 2, so a name of 3 characters gives a width of 5. A line that starts
      // left of the indentation counts as having no blanks.
      std::int32_t blanks = keepsSourceColumns ? LeadingBlanks(t) - indentColumns : t.PreSpaces;
      width = std::max<std::int32_t>(blanks, 0) + static_cast<std::int32_t>(t.TextLength);
      lineStart = false;
    } else {
      width += t.WrittenWidth();
    }
  }
  // Capped at 32767, since a larger width would not survive the cast to 16 bits.
  return static_cast<std::int16_t>(std::min<std::int32_t>(width, std::numeric_limits<std::int16_t>::max()));
}

}  // namespace engine
