// Reads back the report's JSON Lines: each line one flat object of
// strings, numbers, null and booleans, as the program writes them. Strict
// enough to catch a malformed line, not a general JSON parser.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct JsonValue {
  enum Kind { kString, kNumber, kNull, kBool };
  Kind kind = kNull;
  // A string as UTF-8 (an escaped surrogate as its three bytes), a
  // number's or a boolean's text as written.
  std::string text;
  bool operator==(const JsonValue& other) const { return kind == other.kind && text == other.text; }
};
using JsonObject = std::map<std::string, JsonValue>;

// One line's object; false with the reason when it is none.
bool ParseJsonObject(const std::string& line, JsonObject& object, std::string& error);

// Every line of text (each ending in "\n"), parsed; a line that is no
// object fails the whole.
bool ParseJsonLines(const std::string& text, std::vector<JsonObject>& objects, std::string& error);

JsonValue JsonText(const std::string& text);
JsonValue JsonNumber(const std::string& text);
JsonValue JsonNull();

}  // namespace testsupport
