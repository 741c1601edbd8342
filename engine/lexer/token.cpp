#include "engine/lexer/token.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/options/format_options.h"

namespace engine {
namespace {

constexpr char kToLower = 0x20;

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsBreakChar(char c) { return c == '\r' || c == '\n'; }

// Where the line that starts at p ends, its LF included. A CR ends no line:
// the output starts a line only after an LF, so a lone CR is text, and the
// blanks after it are never taken for indentation.
const char* EndOfLine(const char* p, const char* end) {
  const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
  return lf ? static_cast<const char*>(lf) + 1 : end;
}

std::uint32_t LeadingBlanks(const char* start, const char* end) {
  const char* first = Token::FirstNonBlank(start, end, Token::kBlankLimit);
  return static_cast<std::uint32_t>((first ? first : end) - start);
}

// The first line from p on that holds more than blanks; end if none does.
const char* FirstTextLine(const char* p, const char* end) {
  while (p < end) {
    const char* lineEnd = EndOfLine(p, end);
    for (const char* q = p; q < lineEnd; ++q)
      if (*q != ' ' && !IsBreakChar(*q)) return p;
    p = lineEnd;
  }
  return end;
}

// Where the compiler directive that the text starts with ends; the text
// itself when it starts with none. A collapsed inactive region starts with
// the directive that switched it off.
const char* EndOfLeadingDirective(std::string_view text) {
  std::string_view close;
  if (text.starts_with("{$"))
    close = "}";
  else if (text.starts_with("(*$"))
    close = "*)";
  else
    return text.data();
  std::size_t at = text.find(close);
  return text.data() + (at == std::string_view::npos ? text.size() : at + close.size());
}

// Splits the directive's text at blanks: the symbol is the second word,
// without the "}" or "*)" that may close the comment right behind it.
bool FindDefineName(std::string_view text, std::string_view& name) {
  std::size_t wordEnd = text.find(' ');
  if (wordEnd == std::string_view::npos) return false;
  std::size_t start = text.find_first_not_of(' ', wordEnd);
  if (start == std::string_view::npos) return false;
  std::size_t stop = text.find(' ', start);
  name = text.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
  if (name.back() == '}')
    name.remove_suffix(1);
  else if (name.back() == ')')
    name.remove_suffix(std::min<std::size_t>(2, name.size()));
  return true;
}

}  // namespace

bool WouldReadAsOne(char before, char after) {
  auto isWord = [](char c) { return IsUpper(c) || IsLower(c) || (c >= '0' && c <= '9') || c == '_'; };
  if (isWord(before) && isWord(after)) return true;
  switch (before) {
    case ':': return after == '=';
    case '<': return after == '=' || after == '>';
    case '>': return after == '=';
    case '.': return after == '.';
    case '(': return after == '*';
    case '/': return after == '/';
    case '\'': return after == '\'';
    case '$': return isWord(after);
    case '#': return isWord(after) || after == '$';
    default: return false;
  }
}

void Node::DeleteNext() {
  Node* next = Next;
  if (!next) return;
  Next = next->Next;
  DestroyNode(next);
}

// Plain tokens go straight to the output; this function makes no call of
// its own for them, so it needs no frame.
void Token::Output() {
  if (SkipOutput || Anchor || Anchored) [[unlikely]] {
    OutputMarked();
    return;
  }
  if (PreSpaces != kKeepSpacing || Class == kClassKeyword || Class == kClassComment) {
    OutputSpecial();
    return;
  }
  output().WriteToken(*this);
}

// A continuation line under an anchor starts at the anchor's column plus its
// offset, but never left of the indentation it would get otherwise.
void Token::OutputMarked() {
  if (SkipOutput) return;
  OutputManager& out = output();
  if (Anchored && out.AtLineStart && !out.PendingLineBreak) {
    const std::int32_t indent = out.IndentColumns();
    const std::int32_t column = std::max(out.AnchorColumn() + PreSpaces, indent);
    PreSpaces = static_cast<std::int16_t>(std::min<std::int32_t>(column - indent, INT16_MAX));
  }
  if (PreSpaces != kKeepSpacing || Class == kClassKeyword || Class == kClassComment)
    OutputSpecial();
  else
    out.WriteToken(*this);
  if (Anchor) out.SetAnchor(TextLength);
}

void Token::OutputSpecial() {
  OutputManager& out = output();
  // A token that a pending break puts on a new line starts it at the
  // indentation: blanks meant to keep it apart from the code before it
  // would be left behind at the end of the line.
  const bool newLine = out.WritePendingLineBreak(*this);
  // Blanks a spacing rule gives a line break would end a line.
  if (!newLine && PreSpaces > 0 && Class != kClassNewline) {
    out.WriteSpaces(PreSpaces);
  } else if (!newLine && PreSpaces != kKeepSpacing && TextLength > 0 && !out.AtLineStart &&
             !out.PendingLineBreak && WouldReadAsOne(out.LastByte(), TextStart[0])) {
    // No spacing rule may join two tokens into one.
    out.WriteSpaces(1);
  }
  if (Class == kClassKeyword) ConvertKeywordCase();
  if (Class == kClassComment && Kind == kKindBlockComment && HasLineBreak()) {
    OutputMultiLineComment();
    return;
  }
  out.WriteToken(*this);
}

// Changes the characters in the read buffer, so a copy that shares the
// text shows the converted spelling too.
void Token::ConvertKeywordCase() {
  char* text = TextStart;
  char* const end = TextStart + TextLength;
  switch (options().value(settings::Option::KeywordConversion)) {
    case 0:  // No Change
      return;
    case 1:  // Mixed Case
      for (char* p = text; p < end; ++p)
        if (IsUpper(*p)) *p |= kToLower;
      if (text < end && IsLower(*text)) *text &= ~kToLower;
      return;
    case 2:  // Upper Case
      for (char* p = text; p < end; ++p)
        if (IsLower(*p)) *p &= ~kToLower;
      return;
    default:  // Lower Case
      for (char* p = text; p < end; ++p)
        if (IsUpper(*p)) *p |= kToLower;
      return;
  }
}

// Where the lines of a comment over lines that take the output's indentation
// begin: after its first line and the lines of a leading compiler directive.
const char* Token::FirstIndentedCommentLine() const {
  const char* const end = TextStart + TextLength;
  const char* const directiveEnd = EndOfLeadingDirective(Text());
  const char* line = EndOfLine(TextStart, end);
  while (line < end && line < directiveEnd) line = EndOfLine(line, end);
  return line;
}

// The blanks that the indented lines from line on lose. After code, the first
// line with text sets the strip width: an empty line or one of blanks would
// set it anew at every run.
std::uint32_t Token::CommentStripWidth(bool atLineStart, const char* line) const {
  const char* const end = TextStart + TextLength;
  return atLineStart ? LeadingBlanks(SpanStart(), end) : LeadingBlanks(FirstTextLine(line, end), end);
}

namespace {
// An indented comment line without the blanks it loses.
const char* StripBlanks(const char* line, const char* lineEnd, std::uint32_t strip) {
  const char* rest = line;
  while (rest < lineEnd && *rest == ' ' && static_cast<std::uint32_t>(rest - line) < strip) ++rest;
  return rest;
}
}  // namespace

// The first line goes out as it stands; every further line loses up to the
// strip width of leading blanks and takes the output's indentation instead,
// so continuation lines keep their offset relative to the comment's start.
// The lines of a compiler directive stay as they are: blanks at a line start
// decide which word of it is the symbol it names.
void Token::OutputMultiLineComment() {
  OutputManager& out = output();
  const bool atLineStart = out.AtLineStart;
  const char* const end = TextStart + TextLength;
  const char* const indented = FirstIndentedCommentLine();
  const char* line = TextStart;
  const char* lineEnd = EndOfLine(line, end);
  // After code the comment keeps one blank of the white space before it: glued
  // to the code it would read as part of it.
  if (!atLineStart && PreSpaces == kKeepSpacing && LeadLength != 0) out.WriteSpaces(1);
  out.WriteText(line, static_cast<std::int32_t>(lineEnd - line));
  for (line = lineEnd; line < indented; line = lineEnd) {
    lineEnd = EndOfLine(line, end);
    out.AtLineStart = false;
    out.WriteText(line, static_cast<std::int32_t>(lineEnd - line));
  }
  const std::uint32_t strip = CommentStripWidth(atLineStart, line);
  for (; line < end; line = lineEnd) {
    lineEnd = EndOfLine(line, end);
    const char* rest = StripBlanks(line, lineEnd, strip);
    if (lineEnd == end && !FirstNonBlank(rest, end, kBlankLimit)) break;  // trailing blanks
    if (rest < lineEnd) out.WriteText(rest, static_cast<std::int32_t>(lineEnd - rest));
  }
}

std::int32_t Token::CommentLastLineWidth(bool atLineStart) const {
  const char* const end = TextStart + TextLength;
  const char* const indented = FirstIndentedCommentLine();
  if (indented >= end) return -1;
  const char* last = indented;
  for (const char* next = EndOfLine(last, end); next < end; next = EndOfLine(last, end)) last = next;
  return static_cast<std::int32_t>(end - StripBlanks(last, end, CommentStripWidth(atLineStart, indented)));
}

bool Token::IsDirective() {
  DirectiveCode = kDirectiveNone;
  if (Class != kClassComment || Kind == kKindLineComment) return false;
  std::string_view text = Text();
  std::size_t nameStart;
  if (text.starts_with("{$"))
    nameStart = 2;
  else if (text.starts_with("(*$"))
    nameStart = 3;
  else
    return false;
  static constexpr std::string_view kNames[] = {"DEFINE", "UNDEF", "IFDEF", "IFNDEF", "ELSE", "ENDIF"};
  std::string_view rest = text.substr(nameStart);
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    std::string_view name = kNames[i];
    if (rest.size() < name.size()) continue;
    bool same = true;
    for (std::size_t j = 0; j < name.size() && same; ++j) {
      char c = rest[j];
      same = (IsLower(c) ? static_cast<char>(c & ~kToLower) : c) == name[j];
    }
    if (same) {
      DirectiveCode = static_cast<Directive>(i + 1);
      return true;
    }
  }
  return false;
}

std::string_view Token::DefineName() const {
  std::string_view name;
  return FindDefineName(Text(), name) ? name : std::string_view();
}

std::string_view Token::ExtractDefineName() const {
  std::string_view name;
  if (!FindDefineName(Text(), name))
    fail("Parsing Error in Token class. Unable to determine conditional define value from provided input.");
  return name;
}

std::int32_t Token::WrittenWidth() const {
  if (PreSpaces == kKeepSpacing) {
    // After code a comment over lines keeps one blank of its white space.
    if (Kind == kKindBlockComment && LeadLength != 0 && HasLineBreak())
      return 1 + static_cast<std::int32_t>(TextLength);
    return static_cast<std::int32_t>(SpanLength());
  }
  return std::max<std::int32_t>(PreSpaces, 0) + static_cast<std::int32_t>(TextLength);
}

bool Token::HasLineBreak() const {
  const char* begin = TextStart;
  const char* end = begin + TextLength;
  return std::find_if(begin, end, IsBreakChar) != end;
}

bool Token::IsLineBreak() const {
  if (Class == kClassNewline) return true;
  return Class == kClassComment && (Kind == kKindLineComment || HasLineBreak());
}

std::uint32_t Token::LineBreakCount() const {
  if (Class == kClassNewline) return 1;
  if (Class != kClassComment && Kind != kKindStringLiteral) return 0;
  std::uint32_t count = 0;
  const char* p = TextStart;
  const char* const end = TextStart + TextLength;
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
    ++count;
    ++p;
  }
  return count;
}

const char* Token::FirstNonBlank(const char* start, const char* end, std::uint32_t limit) {
  const char* stop = end - start > static_cast<std::ptrdiff_t>(limit) ? start + limit : end;
  for (const char* p = start; p < stop; ++p)
    if (*p != ' ') return p;
  return stop < end ? stop : nullptr;
}

GeneratedToken::GeneratedToken(std::string_view text, TokenKind kind, TokenClass cls)
    : Token(nullptr, nullptr, static_cast<std::uint32_t>(text.size()), kind, cls) {
  char* storage = inline_;
  if (TextLength > kInlineCapacity) {
    storage = heap_ = new (std::nothrow) char[TextLength];
    if (!storage) fail("Not enought memory available for Generated Token");
  }
  if (!text.empty()) std::memcpy(storage, text.data(), text.size());
  TextStart = storage;
}

GeneratedToken::~GeneratedToken() {
  if (TextLength > kInlineCapacity) delete[] heap_;
}

GeneratedToken* GeneratedToken::NewLineBreak() {
  return new GeneratedToken(output().LineBreak(), kKindNewline, kClassNewline);
}

CopiedToken::CopiedToken(Token& model)
    : Token(model.PreSpaces == kKeepSpacing ? model.SpanStart() : model.TextStart, model.TextStart, model.TextLength,
            model.Kind, model.Class),
      Model(&model) {
  model.SkipOutput = true;
}

}  // namespace engine
