#include "appliance/webapi/json_writer.h"

#include <array>
#include <memory>
#include <sstream>

namespace kova::webapi {
namespace {

// The library's own writer, for what is rare in an answer and where its rules are many: a
// string that needs escapes (its handling of UTF-8 among them), and a text with comments.
void AppendByLibrary(const Json::Value& value, std::string* out) {
  static const std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  std::ostringstream text;
  writer->write(value, &text);
  *out += text.str();
}

bool HasComment(const Json::Value& value) {
  return value.hasComment(Json::commentBefore) || value.hasComment(Json::commentAfterOnSameLine) ||
         value.hasComment(Json::commentAfter);
}

// Printable ASCII other than the quote and the backslash stands as it is.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x80; ++byte) plain[byte] = byte != '"' && byte != '\\';
  return plain;
}();

bool Plain(const char* begin, const char* end) {
  for (const char* c = begin; c != end; ++c) {
    if (!kPlainBytes[static_cast<unsigned char>(*c)]) return false;
  }
  return true;
}

void AppendString(const char* begin, const char* end, std::string* out) {
  if (Plain(begin, end)) {
    out->push_back('"');
    out->append(begin, static_cast<size_t>(end - begin));
    out->push_back('"');
  } else {
    AppendByLibrary(Json::Value(begin, end), out);
  }
}

bool Append(const Json::Value& value, std::string* out);

// An array with holes: indexes missing below its size are nulls, as the library writes them.
bool AppendWithHoles(const Json::Value& value, std::string* out) {
  out->push_back('[');
  Json::ArrayIndex next = 0;
  const auto end = value.end();
  for (auto element = value.begin(); element != end; ++element) {
    for (; next < element.index(); ++next) out->append(next > 0 ? ",null" : "null");
    if (next > 0) out->push_back(',');
    if (!Append(*element, out)) return false;
    ++next;
  }
  out->push_back(']');
  return true;
}

// False on a comment anywhere in `value`: where the library puts those is left to it.
bool Append(const Json::Value& value, std::string* out) {
  if (HasComment(value)) return false;
  switch (value.type()) {
    case Json::nullValue:
      *out += "null";
      return true;
    case Json::intValue:
      *out += Json::valueToString(value.asLargestInt());
      return true;
    case Json::uintValue:
      *out += Json::valueToString(value.asLargestUInt());
      return true;
    case Json::realValue:
      *out += Json::valueToString(value.asDouble());
      return true;
    case Json::booleanValue:
      *out += value.asBool() ? "true" : "false";
      return true;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      if (value.getString(&begin, &end)) AppendString(begin, end, out);
      return true;
    }
    case Json::arrayValue: {
      // Walked in the order of the indexes, as the library keeps them: reaching each element
      // by its index would look it up in the library's tree, a time that grows with the
      // array. No element is asked its index: an array with holes shows by holding fewer
      // elements than its size, and is written again with its nulls.
      const size_t start = out->size();
      out->push_back('[');
      Json::ArrayIndex count = 0;
      const auto end = value.end();
      for (auto element = value.begin(); element != end; ++element) {
        if (count > 0) out->push_back(',');
        if (!Append(*element, out)) return false;
        ++count;
      }
      out->push_back(']');
      if (count == value.size()) return true;
      out->resize(start);
      return AppendWithHoles(value, out);
    }
    case Json::objectValue: {
      // In the order of the members' names, as the library keeps and writes them.
      out->push_back('{');
      bool first = true;
      const auto end = value.end();
      for (auto member = value.begin(); member != end; ++member) {
        if (!first) out->push_back(',');
        first = false;
        const char* name_end = nullptr;
        const char* name = member.memberName(&name_end);
        AppendString(name, name_end, out);
        out->push_back(':');
        if (!Append(*member, out)) return false;
      }
      out->push_back('}');
      return true;
    }
  }
  return true;
}

}  // namespace

void AppendCompactJson(const Json::Value& value, std::string* out) {
  const size_t start = out->size();
  if (Append(value, out)) return;
  out->resize(start);
  AppendByLibrary(value, out);
}

}  // namespace kova::webapi
