#include "host/core/json_text.h"

#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

namespace kova::host {
namespace {

using Sax = nlohmann::json_sax<nlohmann::json>;

// The grammar check: a kept validator reads the text as events and only decides; the JSON
// library the module uses builds the value afterwards from the same bytes. The events count
// the nesting, so that a text too deep is refused here, where it can be said.
class GrammarCheck final : public Sax {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool key(string_t&) override { return true; }
  bool start_object(std::size_t) override { return Deeper(); }
  bool end_object() override { return Shallower(); }
  bool start_array(std::size_t) override { return Deeper(); }
  bool end_array() override { return Shallower(); }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // The position counts the bytes read, the one that did not fit included.
    offset_ = position > 0 ? position - 1 : 0;
    what_ = Description(ex.what());
    return false;
  }

  bool too_deep() const { return too_deep_; }
  size_t offset() const { return offset_; }
  const std::string& what() const { return what_; }

 private:
  bool Deeper() {
    too_deep_ = ++depth_ > kMaxJsonDepth;
    return !too_deep_;
  }
  bool Shallower() {
    --depth_;
    return true;
  }

  // "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error while
  // parsing value - invalid literal; last read: 'tru'" -> "syntax error while parsing value -
  // invalid literal", "[json.exception.out_of_range.406] number overflow parsing '1e999'" ->
  // "number overflow parsing": the place is said by the caller, and no byte of the text is
  // repeated (a reason never holds a value).
  static std::string Description(const std::string& message) {
    std::string text = message;
    const size_t column = text.find("column ");
    const size_t colon = text.find(": ", column == std::string::npos ? 0 : column);
    if (colon != std::string::npos) text.erase(0, colon + 2);
    if (text.compare(0, 1, "[") == 0 && text.find("] ") != std::string::npos)
      text.erase(0, text.find("] ") + 2);
    const size_t read = text.find("; last read:");
    if (read != std::string::npos) text.erase(read);
    const size_t quoted = text.find(" '");
    if (quoted != std::string::npos) text.erase(quoted);
    return text;
  }

  int depth_ = 0;
  bool too_deep_ = false;
  size_t offset_ = 0;
  std::string what_;
};

// Where the first array or object nested deeper than kMaxJsonDepth opens, in a text whose
// grammar holds up to there.
size_t TooDeepAt(const std::string& text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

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
  // Well below the library's default of 1000; the grammar check has already refused anything
  // deeper than kMaxJsonDepth, so the library never reaches it (it would throw).
  builder["stackLimit"] = kMaxJsonDepth + 8;
  return builder.newCharReader();
}

Json::CharReader& Reader(DuplicateMembers duplicates) {
  static const std::unique_ptr<Json::CharReader> last_stands(NewReader(false));
  static const std::unique_ptr<Json::CharReader> refused(NewReader(true));
  return duplicates == DuplicateMembers::kRefused ? *refused : *last_stands;
}

// The JSON library's refusal of a text whose grammar holds, "* Line 1, Column 14\n
// Duplicate key: 'apps'\n", in this program's words, without the bytes it quotes.
std::string LibraryRefusal(const std::string& message) {
  const bool duplicate = message.find("Duplicate key") != std::string::npos;
  std::string what = duplicate ? "a member named twice in one object"
                               : "a value the JSON library cannot hold";
  size_t line = 0, column = 0;
  if (std::sscanf(message.c_str(), "* Line %zu, Column %zu", &line, &column) == 2)
    what += " at line " + std::to_string(line) + ", column " + std::to_string(column);
  return what;
}

bool Refuse(std::string* error, const std::string& text, const std::string& what,
            size_t offset) {
  if (error != nullptr) *error = what + " at " + LineAndColumn(text, offset);
  return false;
}

}  // namespace

std::string LineAndColumn(const std::string& text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool ParseJsonText(const std::string& text, Json::Value* out, DuplicateMembers duplicates,
                   std::string* error) {
  // The validator takes a NUL byte for the end of the text and skips a leading byte order
  // mark; neither is JSON.
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) return Refuse(error, text, "a NUL byte", nul);
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return Refuse(error, text, "a byte order mark before the text", 0);

  GrammarCheck check;
  if (!nlohmann::json::sax_parse(text, &check)) {
    if (check.too_deep())
      return Refuse(error, text,
                    "arrays and objects nested deeper than " + std::to_string(kMaxJsonDepth),
                    TooDeepAt(text));
    return Refuse(error, text, check.what(), check.offset());
  }
  Json::Value value;
  std::string message;
  if (!Reader(duplicates).parse(text.data(), text.data() + text.size(), &value, &message)) {
    if (error != nullptr) *error = LibraryRefusal(message);
    return false;
  }
  *out = std::move(value);
  return true;
}

bool NulInValue(const Json::Value& value) {
  if (value.isString()) {
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    return std::string(begin, end).find('\0') != std::string::npos;
  }
  if (value.isArray()) {
    for (const Json::Value& item : value)
      if (NulInValue(item)) return true;
  }
  if (value.isObject()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it.name().find('\0') != std::string::npos || NulInValue(*it)) return true;
    }
  }
  return false;
}

}  // namespace kova::host
