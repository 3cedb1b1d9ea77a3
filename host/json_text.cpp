/*
 * Builds a Json::Value from a text only if the text is strict JSON, and looks for NUL characters
 * in a finished value. GrammarCheck first walks the whole text with one position that never moves
 * back, so where it stops can be reported as the place of the failure. Only a text that passes
 * reaches one of two library readers, which differ in whether they refuse a member named twice.
 */
#include "host/json_text.h"

#include <memory>

namespace kova::host {
namespace {

// A recursive-descent check of the JSON grammar. It only decides; the JSON library builds
// the value afterwards from the same bytes.
class GrammarCheck {
 public:
  explicit GrammarCheck(const std::string& text) : s_(text) {}

  // A good value is not enough: in `1 2` the second number keeps pos_ short of the size. An empty
  // text fails in Value at position 0.
  bool WholeText() {
    SkipSpace();
    if (!Value(0)) return false;
    SkipSpace();
    return pos_ == s_.size();
  }

  // Where the check stopped: after a failure, at or just past the first byte that does not fit.
  size_t position() const { return pos_ < s_.size() ? pos_ : s_.size(); }

 private:
  bool AtEnd() const { return pos_ >= s_.size(); }
  // JSON allows no raw NUL byte, so 0 can stand for the end and callers need not test for it
  // first.
  unsigned char Peek() const { return AtEnd() ? 0 : static_cast<unsigned char>(s_[pos_]); }

  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
      ++pos_;
  }

  // Stops on the first byte that differs, 3 for `trux`. What follows a whole word, as in `truex`,
  // is left for the caller to refuse.
  bool Literal(const char* word) {
    for (const char* c = word; *c != '\0'; ++c, ++pos_)
      if (AtEnd() || s_[pos_] != *c) return false;
    return true;
  }

  bool Digits() {
    size_t start = pos_;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++pos_;
    return pos_ > start;
  }

  // A leading zero ends the integer part, so `01` is read as 0 and the caller then meets a stray
  // 1.
  bool Number() {
    if (Peek() == '-') ++pos_;
    if (Peek() == '0') {
      ++pos_;
    } else if (!Digits()) {
      return false;
    }
    if (Peek() == '.') {
      ++pos_;
      if (!Digits()) return false;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++pos_;
      if (Peek() == '+' || Peek() == '-') ++pos_;
      if (!Digits()) return false;
    }
    return true;
  }

  static bool IsHex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  // One UTF-8 sequence starting at pos_, shortest form, no surrogates, at most U+10FFFF.
  bool Utf8Sequence() {
    unsigned char c = Peek();
    int more;
    unsigned int min, code;
    if (c < 0x80) {
      ++pos_;
      return true;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    ++pos_;
    for (int i = 0; i < more; ++i, ++pos_) {
      if (AtEnd() || (Peek() & 0xC0) != 0x80) return false;
      code = (code << 6) | (Peek() & 0x3F);
    }
    // Only the finished code shows these errors: C0 AF gives 0x2F, below the two-byte minimum
    // 0x80, and ED A0 80 gives the surrogate 0xD800.
    return code >= min && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
  }

  bool String() {
    ++pos_;  // the opening quote
    while (!AtEnd()) {
      unsigned char c = Peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++pos_;
        unsigned char e = Peek();
        if (e == 'u') {
          ++pos_;
          for (int i = 0; i < 4; ++i, ++pos_)
            if (!IsHex(Peek())) return false;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' ||
                   e == 'r' || e == 't') {
          ++pos_;
        } else {
          return false;
        }
        continue;
      }
      if (!Utf8Sequence()) return false;
    }
    return false;
  }

  // The outermost container has depth 0, so kMaxJsonDepth of them may nest. One more is refused
  // before its bracket is passed, which bounds the recursion through Value.
  bool Container(int depth, char close, bool members) {
    if (depth >= kMaxJsonDepth) return false;
    ++pos_;  // the opening bracket
    SkipSpace();
    // Only an empty container may close here. After a comma the loop demands another value, so
    // `[1,]` fails at position 3.
    if (Peek() == close) {
      ++pos_;
      return true;
    }
    while (true) {
      if (members) {
        if (Peek() != '"' || !String()) return false;
        SkipSpace();
        if (Peek() != ':') return false;
        ++pos_;
        SkipSpace();
      }
      if (!Value(depth + 1)) return false;
      SkipSpace();
      if (Peek() == close) {
        ++pos_;
        return true;
      }
      if (Peek() != ',') return false;
      ++pos_;
      SkipSpace();
    }
  }

  bool Value(int depth) {
    switch (Peek()) {
      case '{': return Container(depth, '}', true);
      case '[': return Container(depth, ']', false);
      case '"': return String();
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      default: return (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) && Number();
    }
  }

  // Not a copy: the text must outlive the check.
  const std::string& s_;
  size_t pos_ = 0;
};

Json::CharReader* NewReader(bool reject_duplicates) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["allowComments"] = false;
  builder["strictRoot"] = false;  // a lone number or string is a whole value here
  builder["allowDroppedNullPlaceholders"] = false;
  builder["allowNumericKeys"] = false;
  builder["allowSingleQuotes"] = false;
  builder["allowSpecialFloats"] = false;
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = reject_duplicates;
  builder["stackLimit"] = 100;  // well below the library's default of 1000
  return builder.newCharReader();
}

// Both readers are built at the first call and kept for later texts. A reader holds the state of
// its parse, so two parses must not overlap on it.
Json::CharReader& Reader(DuplicateMembers duplicates) {
  static const std::unique_ptr<Json::CharReader> last_stands(NewReader(false));
  static const std::unique_ptr<Json::CharReader> refused(NewReader(true));
  return duplicates == DuplicateMembers::kRefused ? *refused : *last_stands;
}

}  // namespace

// On failure `out` keeps its old value, since the library fills a local one first. `failed_at` may
// be null and is written only on failure.
bool ParseJsonText(const std::string& text, Json::Value* out, DuplicateMembers duplicates,
                   size_t* failed_at) {
  GrammarCheck check(text);
  if (!check.WholeText()) {
    if (failed_at != nullptr) *failed_at = check.position();
    return false;
  }
  Json::Value value;
  std::string error;
  // The grammar holds, so the library can refuse only a member named twice.
  if (!Reader(duplicates).parse(text.data(), text.data() + text.size(), &value, &error)) {
    if (failed_at != nullptr) *failed_at = kDuplicateMember;
    return false;
  }
  *out = std::move(value);
  return true;
}

bool HoldsNul(const Json::Value& value) {
  if (value.isString()) {
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    return std::string(begin, end).find('\0') != std::string::npos;
  }
  if (value.isArray()) {
    for (const Json::Value& item : value)
      if (HoldsNul(item)) return true;
  }
  if (value.isObject()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // Member names can carry an escaped NUL just as values can.
      if (it.name().find('\0') != std::string::npos || HoldsNul(*it)) return true;
    }
  }
  return false;
}

}  // namespace kova::host
