/*
 * Reads text holding one flat JSON object per line, in a strict form: whitespace between tokens,
 * nested objects and arrays all make it fail. ParseJsonLines cuts the text at newlines and hands
 * each line to ParseJsonObject, which walks it once with a Cursor whose position the token readers
 * share and move forward. The first failure ends the whole parse with a message in error.
 */
#include "support/JsonLines.h"

#include <cctype>
#include <cstdlib>

namespace testsupport {

namespace {

class Cursor {
 public:
  // Keeps a reference, so the text must outlive the cursor.
  explicit Cursor(const std::string& text) : text_(text) {}
  bool AtEnd() const { return i_ >= text_.size(); }
  // The '\0' at the end matches no character the parser asks for, so cut-off input fails instead
  // of being read past.
  char Peek() const { return AtEnd() ? '\0' : text_[i_]; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++i_;
    return true;
  }
  bool String(std::string& out);
  bool Value(JsonValue& value);

 private:
  void Append(unsigned code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  const std::string& text_;
  size_t i_ = 0;
};

bool Cursor::String(std::string& out) {
  if (!Take('"')) return false;
  out.clear();
  while (!AtEnd()) {
    const char c = text_[i_++];
    if (c == '"') return true;
    // Raw control characters must be escaped; bytes from 0x80 up pass through unchanged, hence the
    // unsigned comparison.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    const char e = Peek();
    ++i_;
    if (e == '"' || e == '\\' || e == '/') {
      out += e;
    } else if (e == 'n' || e == 't' || e == 'r' || e == 'b' || e == 'f') {
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : '\f';
    } else if (e == 'u' && i_ + 4 <= text_.size()) {
      char* end = nullptr;
      const std::string hex = text_.substr(i_, 4);
      const unsigned code = static_cast<unsigned>(std::strtoul(hex.c_str(), &end, 16));
      if (end != hex.c_str() + 4) return false;
      Append(code, out);
      i_ += 4;
    } else {
      return false;
    }
  }
  return false;
}

bool Cursor::Value(JsonValue& value) {
  if (Peek() == '"') {
    value.kind = JsonValue::kString;
    return String(value.text);
  }
  for (const char* word : {"null", "true", "false"}) {
    if (text_.compare(i_, std::string(word).size(), word) == 0) {
      value.kind = word[0] == 'n' ? JsonValue::kNull : JsonValue::kBool;
      value.text = word;
      i_ += value.text.size();
      return true;
    }
  }
  // Numbers stay as text, so no digits are lost. An exponent is not taken: in 1e5 the value ends
  // at 1 and the caller then fails on the e. An empty run means no value starts here.
  const size_t start = i_;
  while (!AtEnd() && (std::isdigit(static_cast<unsigned char>(Peek())) || Peek() == '-' || Peek() == '.')) ++i_;
  value.kind = JsonValue::kNumber;
  value.text = text_.substr(start, i_ - start);
  return !value.text.empty();
}

}  // namespace

bool ParseJsonObject(const std::string& line, JsonObject& object, std::string& error) {
  object.clear();
  Cursor in(line);
  if (!in.Take('{')) return (error = "no object: " + line), false;
  while (!in.Take('}')) {
    std::string key;
    JsonValue value;
    // Asked for only after the first member; in {"a":1,} the comma is taken and the missing key
    // then fails.
    if (!object.empty() && !in.Take(',')) return (error = "no comma: " + line), false;
    if (!in.String(key) || !in.Take(':') || !in.Value(value)) return (error = "no member: " + line), false;
    if (!object.emplace(key, value).second) return (error = "key twice: " + key), false;
  }
  if (!in.AtEnd()) return (error = "after the object: " + line), false;
  return true;
}

bool ParseJsonLines(const std::string& text, std::vector<JsonObject>& objects, std::string& error) {
  objects.clear();
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Even the last line needs its newline, which exposes output cut short. Objects from earlier
    // lines stay in the vector on failure.
    if (end == std::string::npos) return (error = "a line without its end"), false;
    JsonObject object;
    if (!ParseJsonObject(text.substr(start, end - start), object, error)) return false;
    objects.push_back(object);
    start = end + 1;
  }
  return true;
}

JsonValue JsonText(const std::string& text) { return {JsonValue::kString, text}; }
JsonValue JsonNumber(const std::string& text) { return {JsonValue::kNumber, text}; }
JsonValue JsonNull() { return {JsonValue::kNull, "null"}; }

}  // namespace testsupport
