#include "engine/entry/nesting_bound.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "engine/tree/construct.h"

namespace engine {

namespace {

// What a word or symbol does to the nesting.
enum class Word {
  kOther,
  kSemicolon,
  kEquals,
  kColon,
  kComma,
  kLeftParen,
  kRightParen,
  kLeftBracket,
  kRightBracket,
  kBegin,  // and try
  kEnd,
  kAsm,
  kCase,
  kRecord,
  kClass,      // and object
  kInterface,  // and dispinterface
  kImplementation,
  kInitialization,
  kFinalization,
  kRepeat,
  kUntil,
  kRoutine,  // procedure, function, constructor, destructor
  kForward,  // and external: a routine without a body here
  kOf,
  kPacked,
  kUnit,
  kMember,   // var, property: after class, a class member
  kSection,  // const, type, label, threadvar, resourcestring
  kOpener,   // a construct without a closing word
  // Conditional defines: IFDEF and IFNDEF, ELSE, ENDIF, told apart as the
  // tokenizer tells them.
  kIfdef,
  kElse,
  kEndif,
};

enum class Frame : std::uint8_t {
  kRoot,
  kBlock,  // closed by end
  kAsm,
  kInitialization,
  kType,  // record, class, object, interface: closed by end
  kRepeat,
  kParen,
  kBracket,
  kRoutine,  // a routine's heading and declarations, closed with its body
};
constexpr std::size_t kFrameKinds = 9;

struct Open {
  Frame frame;
  bool bodyless = false;   // a routine declared forward or external
  bool heading = false;    // a routine before its declarations
  bool ancestors = false;  // the parenthesis after class or interface
  int cost = 0;
  int pending = 0;  // openers without a closing word since the last semicolon
  // The innermost frame other than a bracket, at or below this one.
  std::uint32_t base = 0;
};

// What a word costs: more than the levels the tree takes for its
// construct, mostly one more. A nested block (begin, try, asm, repeat) takes two levels, an
// if or a loop two, a case statement three, a routine three, a record or a
// class five, an array type three. A parenthesis or a bracket takes none in
// an expression, but in a variant part (with its case, three more than the
// record) and in an array type it takes up to three.
constexpr int kBlockCost = 3;
constexpr int kCaseCost = 4;
constexpr int kTypeCost = 6;
constexpr int kParenCost = 5;
constexpr int kBracketCost = 3;
constexpr int kRoutineCost = 4;
// The levels of the outermost constructs, which no word opens.
constexpr int kOutermostLevels = 32;

struct Named {
  const char* name;
  Word word;
  int cost;
};

constexpr Named kWords[] = {
    {"begin", Word::kBegin, kBlockCost},
    {"try", Word::kBegin, kBlockCost},
    {"end", Word::kEnd, 0},
    {"asm", Word::kAsm, kBlockCost},
    {"case", Word::kCase, kCaseCost},
    {"record", Word::kRecord, kTypeCost},
    {"class", Word::kClass, kTypeCost},
    {"object", Word::kClass, kTypeCost},
    {"interface", Word::kInterface, kTypeCost},
    {"dispinterface", Word::kInterface, kTypeCost},
    {"implementation", Word::kImplementation, 0},
    {"initialization", Word::kInitialization, kBlockCost},
    {"finalization", Word::kFinalization, kBlockCost},
    {"repeat", Word::kRepeat, kBlockCost},
    {"until", Word::kUntil, 0},
    {"procedure", Word::kRoutine, kRoutineCost},
    {"function", Word::kRoutine, kRoutineCost},
    {"constructor", Word::kRoutine, kRoutineCost},
    {"destructor", Word::kRoutine, kRoutineCost},
    {"forward", Word::kForward, 0},
    {"external", Word::kForward, 0},
    {"of", Word::kOf, 0},
    {"packed", Word::kPacked, 1},
    {"unit", Word::kUnit, 0},
    {"var", Word::kMember, 0},
    {"const", Word::kSection, 0},
    {"type", Word::kSection, 0},
    {"label", Word::kSection, 0},
    {"threadvar", Word::kSection, 0},
    {"resourcestring", Word::kSection, 0},
    {"property", Word::kMember, 0},
    {"if", Word::kOpener, 3},
    {"else", Word::kOpener, 1},
    {"while", Word::kOpener, 3},
    {"for", Word::kOpener, 3},
    {"with", Word::kOpener, 3},
    {"on", Word::kOpener, 3},
    {"array", Word::kOpener, 4},
    {"set", Word::kOpener, 3},
    {"file", Word::kOpener, 3},
};

// Letters and the underscore (1), digits (2).
constexpr auto kCharClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = table[static_cast<std::size_t>(c - 32)] = 1;
  table['_'] = 1;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = 2;
  return table;
}();
bool IsLetter(char c) { return kCharClass[static_cast<unsigned char>(c)] == 1; }
bool IsWordChar(char c) { return kCharClass[static_cast<unsigned char>(c)] != 0; }

// The words of kWords by their first letter, as indexes, so most names are
// told apart from the words at their first letter or length.
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
constexpr auto kByFirstLetter = [] {
  std::array<std::array<std::uint8_t, 8>, 26> table{};
  std::array<std::uint8_t, 26> counts{};
  for (std::size_t i = 0; i < kWordCount; ++i) {
    const auto letter = static_cast<std::size_t>(kWords[i].name[0] - 'a');
    table[letter][counts[letter]++] = static_cast<std::uint8_t>(i + 1);
  }
  return table;
}();
// The lengths of the words of each first letter, one bit a length.
constexpr auto kLengthsByFirstLetter = [] {
  std::array<std::uint32_t, 26> table{};
  for (const Named& named : kWords)
    table[static_cast<std::size_t>(named.name[0] - 'a')] |= 1u << std::string_view(named.name).size();
  return table;
}();

Named Classify(const char* word, std::size_t length) {
  constexpr Named kNone{nullptr, Word::kOther, 0};
  const unsigned letter = static_cast<unsigned char>(word[0] | 0x20) - 'a';
  if (letter >= 26 || length >= 32 || !(kLengthsByFirstLetter[letter] >> length & 1)) return kNone;
  for (std::uint8_t index : kByFirstLetter[letter]) {
    if (index == 0) break;
    const Named& named = kWords[index - 1];
    std::size_t i = 1;
    while (i < length && named.name[i] == (word[i] | 0x20)) ++i;
    if (i == length && named.name[i] == '\0') return named;
  }
  return kNone;
}

// Whether text, a directive's name and what follows, starts with name (in
// capitals), as the tokenizer tells directives apart.
bool StartsWithName(std::string_view text, std::string_view name) {
  if (text.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = text[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != name[i]) return false;
  }
  return true;
}

// The conditional define a comment is, by the text after its $.
Word DirectiveOf(std::string_view text) {
  // In the tokenizer's order: DEFINE, UNDEF, IFDEF, IFNDEF, ELSE, ENDIF.
  if (StartsWithName(text, "DEFINE") || StartsWithName(text, "UNDEF")) return Word::kOther;
  if (StartsWithName(text, "IFDEF") || StartsWithName(text, "IFNDEF")) return Word::kIfdef;
  if (StartsWithName(text, "ELSE")) return Word::kElse;
  if (StartsWithName(text, "ENDIF")) return Word::kEndif;
  return Word::kOther;
}

class Scan {
 public:
  explicit Scan(std::string_view source) : at_(source.data()), end_(source.data() + source.size()) {
    open_.push_back({Frame::kRoot});
    where_[static_cast<std::size_t>(Frame::kRoot)].push_back(0);
  }

  std::int64_t Run() {
    Named next;
    // Past the nesting limit the levels are the limit, whatever follows.
    while (deepest_ < kMaxNestingDepth && NextWord(next)) {
      ++steps_;
      // Most words open and close nothing.
      if (next.word == Word::kOther && !typeOpened_) {
        previous_ = Word::kOther;
        started_ = true;
        continue;
      }
      Take(next);
    }
    return deepest_;
  }

  std::int64_t Steps() const { return steps_; }

 private:
  // The next word or symbol that matters, past blanks, comments, strings
  // and numbers.
  bool NextWord(Named& next) {
    while (at_ < end_) {
      const char c = *at_;
      if (static_cast<unsigned char>(c) <= ' ') {
        ++at_;
      } else if (c == '{') {
        const char* text = at_ + 1;
        at_ = Find(text, "}");
        if (Directive(text, next)) return true;
      } else if (c == '(' && at_ + 1 < end_ && at_[1] == '*') {
        const char* text = at_ + 2;
        at_ = Find(text, "*)");
        if (Directive(text, next)) return true;
      } else if (c == '/' && at_ + 1 < end_ && at_[1] == '/') {
        at_ = Find(at_ + 2, "\n");
      } else if (c == '\'') {
        // A string ends with its line at the latest.
        ++at_;
        while (at_ < end_ && *at_ != '\'' && *at_ != '\n') ++at_;
        if (at_ < end_) ++at_;
        next = {nullptr, Word::kOther, 0};
        return true;
      } else if (c == '@') {
        // An address or a label of the assembler (@@end): a name, never a
        // word.
        while (at_ < end_ && *at_ == '@') ++at_;
        while (at_ < end_ && IsWordChar(*at_)) ++at_;
        next = {nullptr, Word::kOther, 0};
        return true;
      } else if (IsWordChar(c)) {
        const char* start = at_;
        while (at_ < end_ && IsWordChar(*at_)) ++at_;
        next = IsLetter(c) ? Classify(start, static_cast<std::size_t>(at_ - start)) : Named{nullptr, Word::kOther, 0};
        return true;
      } else {
        ++at_;
        switch (c) {
          case ';': next = {nullptr, Word::kSemicolon, 0}; return true;
          case '=': next = {nullptr, Word::kEquals, 0}; return true;
          case ':': next = {nullptr, Word::kColon, 0}; return true;
          case ',': next = {nullptr, Word::kComma, 0}; return true;
          case '(': next = {nullptr, Word::kLeftParen, kParenCost}; return true;
          case ')': next = {nullptr, Word::kRightParen, 0}; return true;
          case '[': next = {nullptr, Word::kLeftBracket, kBracketCost}; return true;
          case ']': next = {nullptr, Word::kRightBracket, 0}; return true;
          default: next = {nullptr, Word::kOther, 0}; return true;
        }
      }
    }
    return false;
  }

  // Whether the comment whose text starts at text is a conditional define.
  bool Directive(const char* text, Named& next) const {
    if (text >= end_ || *text != '$') return false;
    const Word word = DirectiveOf(std::string_view(text + 1, static_cast<std::size_t>(at_ - text - 1)));
    if (word == Word::kOther) return false;
    next = {nullptr, word, 0};
    return true;
  }

  const char* Find(const char* from, std::string_view what) const {
    const std::string_view rest(from, static_cast<std::size_t>(end_ - from));
    const std::size_t found = rest.find(what);
    return found == std::string_view::npos ? end_ : from + found + what.size();
  }

  void Take(const Named& w) {
    switch (w.word) {
      case Word::kIfdef: BeginConditional(); return;
      case Word::kElse: NextBranch(); return;
      case Word::kEndif: EndConditional(); return;
      default: break;
    }
    if (open_.back().frame == Frame::kAsm && w.word != Word::kEnd) return;
    Word previous = previous_;
    previous_ = w.word;
    // Whether the class or interface just opened has a body: a forward
    // declaration, a class of, a class with its ancestor only, or a class
    // member (class procedure) has none.
    bool ancestors = false;
    if (typeOpened_) {
      typeOpened_ = false;
      if (open_.back().frame == Frame::kType) {
        if (w.word == Word::kSemicolon || w.word == Word::kOf || w.word == Word::kRoutine || w.word == Word::kMember)
          Close();
        else
          ancestors = w.word == Word::kLeftParen;
      }
    }
    switch (w.word) {
      case Word::kSemicolon: {
        Open& top = open_.back();
        // Within a conditional define, only what the branch itself added.
        const int kept = open_.size() == floor_ ? floorPending_ : 0;
        if (top.pending > kept) {
          total_ -= top.pending - kept;
          top.pending = kept;
        }
        if (top.frame == Frame::kRoutine && top.bodyless) Close();
        break;
      }
      case Word::kBegin: Push(Frame::kBlock, w.cost); break;
      case Word::kAsm: Push(Frame::kAsm, w.cost); break;
      case Word::kRepeat: Push(Frame::kRepeat, w.cost); break;
      case Word::kLeftParen:
        Push(Frame::kParen, w.cost);
        open_.back().ancestors = ancestors;
        break;
      case Word::kLeftBracket: Push(Frame::kBracket, w.cost); break;
      case Word::kRecord: Push(Frame::kType, w.cost); break;
      case Word::kInitialization: Push(Frame::kInitialization, w.cost); break;
      case Word::kFinalization:
        if (open_.back().frame != Frame::kInitialization) Push(Frame::kBlock, w.cost);
        break;
      case Word::kClass:
        if (previous != Word::kOf) {
          Push(Frame::kType, w.cost);
          typeOpened_ = true;
        }
        break;
      case Word::kInterface:
        // Not the section of a unit.
        if (previous == Word::kEquals || previous == Word::kColon || previous == Word::kPacked) {
          Push(Frame::kType, w.cost);
          typeOpened_ = true;
        }
        break;
      case Word::kCase:
        // In a record, the variant part, which its record's end closes.
        if (open_[open_.back().base].frame == Frame::kType)
          Add(w.cost);
        else
          Push(Frame::kBlock, w.cost);
        break;
      case Word::kEnd: {
        const Frame closed = CloseThrough({Frame::kBlock, Frame::kAsm, Frame::kType, Frame::kInitialization});
        // A routine's body closes the routine.
        if ((closed == Frame::kBlock || closed == Frame::kAsm) && open_.back().frame == Frame::kRoutine) Close();
        break;
      }
      case Word::kUntil: CloseThrough({Frame::kRepeat}); break;
      case Word::kRightParen:
        if (CloseBracket(Frame::kParen) && open_.back().frame == Frame::kType) typeOpened_ = true;
        break;
      case Word::kRightBracket: CloseBracket(Frame::kBracket); break;
      case Word::kUnit:
        if (previous == Word::kOther && !started_) unit_ = true;
        break;
      case Word::kImplementation: implementation_ = true; break;
      case Word::kRoutine: {
        // A heading in a type, a parameter or a unit's interface has no
        // body; any other is followed by its declarations and body.
        const Frame top = open_.back().frame;
        const bool typed = previous == Word::kEquals || previous == Word::kColon || previous == Word::kOf ||
                           previous == Word::kComma || previous == Word::kLeftParen;
        if (top == Frame::kRoutine) open_.back().heading = false;
        if (!typed && top != Frame::kType && top != Frame::kParen && top != Frame::kBracket &&
            (!unit_ || implementation_)) {
          Push(Frame::kRoutine, w.cost);
          open_.back().heading = true;
        } else {
          Add(w.cost);
        }
        break;
      }
      case Word::kForward: {
        // A directive of the heading (procedure a; forward;), not a name;
        // in a branch of a conditional define, only for a routine the
        // branch opened.
        Open& top = open_.back();
        if (top.frame == Frame::kRoutine && top.heading && previous == Word::kSemicolon && open_.size() > floor_)
          top.bodyless = true;
        break;
      }
      case Word::kMember:
      case Word::kSection:
        if (open_.back().frame == Frame::kRoutine) open_.back().heading = false;
        break;
      case Word::kPacked:
      case Word::kOpener: Add(w.cost); break;
      default: break;
    }
    started_ = true;
  }

  void Push(Frame frame, int cost) {
    const auto index = static_cast<std::uint32_t>(open_.size());
    const bool bracket = frame == Frame::kParen || frame == Frame::kBracket;
    open_.push_back({frame, false, false, false, cost, 0, bracket ? open_.back().base : index});
    where_[static_cast<std::size_t>(frame)].push_back(index);
    ++steps_;
    total_ += cost;
    deepest_ = std::max(deepest_, total_);
  }

  void Add(int cost) {
    open_.back().pending += cost;
    total_ += cost;
    deepest_ = std::max(deepest_, total_);
  }

  // Closes the innermost frame, unless a conditional define's branch holds
  // it.
  void Close() {
    if (open_.size() <= floor_) return;
    ++steps_;
    total_ -= open_.back().cost + open_.back().pending;
    where_[static_cast<std::size_t>(open_.back().frame)].pop_back();
    open_.pop_back();
  }

  // The index of the innermost open frame of one of these kinds at or
  // above lowest, or 0 where none is.
  std::size_t Innermost(std::initializer_list<Frame> kinds, std::size_t lowest) {
    std::size_t found = 0;
    for (Frame kind : kinds) {
      ++steps_;
      const std::vector<std::uint32_t>& where = where_[static_cast<std::size_t>(kind)];
      if (!where.empty() && where.back() >= lowest) found = std::max<std::size_t>(found, where.back());
    }
    return found;
  }

  // Closes the innermost bracket of this kind with the brackets inside it;
  // a stray closing bracket closes nothing else. Answers whether it closed
  // the parenthesis after class or interface.
  bool CloseBracket(Frame kind) {
    const std::size_t i = Innermost({kind}, std::max<std::size_t>(open_.back().base + 1, floor_));
    if (i == 0) return false;
    const bool ancestors = open_[i].ancestors;
    while (open_.size() > i) Close();
    return ancestors;
  }

  // Closes the innermost frame of one of these kinds and every frame inside
  // it; answers its kind, or kRoot where none is open (a closing word that a
  // conditional define doubled, or a syntax error the parse will name).
  Frame CloseThrough(std::initializer_list<Frame> kinds) {
    const std::size_t i = Innermost(kinds, floor_);
    if (i == 0) return Frame::kRoot;
    const Frame closed = open_[i].frame;
    while (open_.size() > i) Close();
    return closed;
  }

  // The parse sees one branch of a conditional define; the pass sees every
  // branch, and lets a branch close only what it opened itself, so the
  // frames open after the define are at least those of any one branch.
  void BeginConditional() {
    conditionals_.push_back({floor_, floorPending_});
    HoldOpenFrames();
  }
  void NextBranch() {
    if (!conditionals_.empty()) HoldOpenFrames();
  }
  void EndConditional() {
    if (conditionals_.empty()) return;
    floor_ = conditionals_.back().floor;
    floorPending_ = conditionals_.back().floorPending;
    conditionals_.pop_back();
  }
  void HoldOpenFrames() {
    floor_ = open_.size();
    floorPending_ = open_.back().pending;
  }

  struct Held {
    std::size_t floor;
    int floorPending;
  };

  const char* at_;
  const char* const end_;
  std::vector<Open> open_;
  // The indexes of the open frames of each kind, innermost last.
  std::array<std::vector<std::uint32_t>, kFrameKinds> where_;
  // The frames below floor_ stay open; the innermost of them keeps
  // floorPending_ of its openers at a semicolon.
  std::size_t floor_ = 1;
  int floorPending_ = 0;
  std::vector<Held> conditionals_;
  Word previous_ = Word::kOther;
  bool typeOpened_ = false;
  bool started_ = false;
  bool unit_ = false;
  bool implementation_ = false;
  std::int64_t total_ = 0;
  std::int64_t deepest_ = 0;
  std::int64_t steps_ = 0;
};

}  // namespace

NestingPass NestingPassOver(std::string_view source) {
  Scan scan(source);
  const std::int64_t levels = scan.Run() + kOutermostLevels;
  return {static_cast<int>(std::min<std::int64_t>(levels, kMaxNestingDepth)), scan.Steps()};
}

int NestingLevelsOf(std::string_view source) { return NestingPassOver(source).levels; }

}  // namespace engine
