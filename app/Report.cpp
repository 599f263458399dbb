/*
 * Builds JSON objects as text and writes them, a line at a time, to a file or standard output. The
 * public reporting methods each assemble one object and hand it to Line, which drops it unless
 * Open has set a file and no error is stored. A failure in Open or Line goes through Fail, and the
 * error kept there silences the report from then on. Names and messages pass through JsonString,
 * which relies on SequenceAt to tell UTF-8 from stray bytes.
 */
#include "app/Report.h"

#include <cerrno>

#include "app/ConsoleReport.h"
#include "convert/Convert.h"
#include "platform/Console.h"
#include "platform/ErrorText.h"
#include "platform/TempFile.h"

namespace movitra {

namespace {

std::string Escape(unsigned unit) {
  static const char kHex[] = "0123456789abcdef";
  std::string escaped = "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) escaped += kHex[(unit >> shift) & 0xF];
  return escaped;
}

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at text[i] (2 to 4), or 0 when it is
// none; surrogate is set for the three bytes of a UTF-16 surrogate, which
// only a Windows name holds.
size_t SequenceAt(const std::string& text, size_t i, bool& surrogate) {
  // Past the end it yields 0, which is no continuation byte, so a sequence cut short by the end of
  // the text fails without a length check of its own.
  const auto byte = [&text](size_t k) -> unsigned char {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : static_cast<unsigned char>(0);
  };
  const unsigned char lead = byte(i), second = byte(i + 1);
  surrogate = false;
  size_t length = 0;
  bool secondOk = Continuation(second);
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte's range narrows for some leads: below 0xA0 after 0xE0 the form is overlong.
    // After 0xED, 0xA0 to 0xBF marks a surrogate, which still counts as a sequence of three; the
    // caller decides what to do with it.
    if (lead == 0xE0) secondOk = second >= 0xA0 && second <= 0xBF;
    if (lead == 0xED) surrogate = second >= 0xA0 && second <= 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondOk = second >= 0x90 && second <= 0xBF;
    // Above 0x8F the code point would pass U+10FFFF.
    if (lead == 0xF4) secondOk = second >= 0x80 && second <= 0x8F;
  }
  if (length == 0 || !secondOk) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (!Continuation(byte(i + k))) return 0;
  }
  return length;
}

// The rate in frames a second, exactly: an 8.8 value has at most eight
// decimal places.
std::string RateNumber(int rate256) {
  std::string number = std::to_string(rate256 >> 8);
  const int fraction = rate256 & 0xFF;
  if (fraction == 0) return number;
  // 390625 is 10^8 / 256, so the product is exact and at most 99609375. A rate256 of 2688 is 10
  // and 128/256: 50000000, trimmed to 10.5.
  std::string digits = std::to_string(fraction * 390625);  // fraction / 256, in 10^-8
  // Restores leading zeros: a fraction of 1 gives 390625, which must read .00390625. The trimming
  // loop stops because a nonzero fraction has a nonzero digit.
  digits.insert(0, 8 - digits.size(), '0');
  while (digits.back() == '0') digits.pop_back();
  return number + "." + digits;
}

std::string StringOrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

// The movie's facts, null unless it was converted.
std::string FactsFields(const ConvertResult& result, bool converted) {
  const char* const names[] = {"width", "height", "frames", "rate", "loops", "images", "bytes"};
  std::string fields;
  // The same keys appear with null values, so each file's line has the same fields whatever its
  // outcome.
  if (!converted || !result.facts) {
    for (const char* name : names) fields += std::string(",\"") + name + "\":null";
    return fields;
  }
  const MovieFacts& f = *result.facts;
  fields += ",\"width\":" + std::to_string(f.width) + ",\"height\":" + std::to_string(f.height);
  fields += ",\"frames\":" + std::to_string(f.frames) + ",\"rate\":" + RateNumber(f.rate256);
  fields += ",\"loops\":" + (f.loops < 0 ? std::string("null") : std::to_string(f.loops));
  fields += ",\"images\":" + std::to_string(f.images) + ",\"bytes\":" + std::to_string(f.bytes);
  return fields;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        json += '\\';
        json += static_cast<char>(c);
      } else if (c < 0x20) {
        json += c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : Escape(c);
      } else {
        json += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    bool surrogate = false;
    const size_t length = SequenceAt(text, i, surrogate);
#ifdef _WIN32
    const bool asUnit = surrogate;
#else
    const bool asUnit = false;
#endif
    if (length == 0 || (surrogate && !asUnit)) {
      // c is at least 0x80 here, so the result lies in DC80 to DCFF. Only one byte is consumed, so
      // a valid character right after a stray byte is still recognised.
      json += Escape(0xDC00 | c);  // one byte that is no character
      ++i;
    } else if (asUnit) {
      json += Escape(((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                     (static_cast<unsigned char>(text[i + 2]) & 0x3Fu));
      i += 3;
    } else {
      json.append(text, i, length);
      i += length;
    }
  }
  return json + "\"";
}

// Standard output is not owned and stays open for the rest of the program.
Report::~Report() {
  if (owned_ && file_ != nullptr) std::fclose(file_);
}

void Report::Open(const std::string& target) {
  target_ = target;
  if (target == "-") {
    platform::PrepareBinaryStreams();  // LF line ends, and a closed reader a write error
    file_ = stdout;
    return;
  }
  // owned_ is set only after success, so the destructor closes nothing when the file could not be
  // created.
  if (const int error = platform::CreateOutputFile(target, file_)) return Fail(error);
  owned_ = true;
}

// The stored error makes Active false, so Line does not come here again and the message is not
// repeated.
void Report::Fail(int error) {
  error_ = error;
  console_.Err("Error: cannot write " + target_ + ": " + platform::ErrorText(error) + "\n");
}

void Report::Line(const std::string& json) {
  if (!Active()) return;
  const std::string line = json + "\n";
  // Cleared so that a value left by an earlier call is not reported as the reason for this
  // failure.
  errno = 0;
  // The flush is checked too, since fwrite may only fill the buffer and the system's refusal show
  // up afterwards.
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
    Fail(platform::ErrnoOr(EIO));
  }
}

void Report::NotFound(const std::string& spec) {
  Line("{\"spec\":" + JsonString(spec) + ",\"result\":\"not found\"}");
}

void Report::CannotSearch(const std::string& folder, const std::string& words) {
  Line("{\"folder\":" + JsonString(folder) + ",\"result\":\"cannot search\",\"error\":" + JsonString(words) + "}");
}

void Report::File(const std::string& input, const std::string& output, const ConvertResult& result,
                  const std::string& error) {
  // An empty error decides first; result is asked only to tell the two failures apart. A converted
  // file can still carry a warning, given as its problem.
  const char* outcome = error.empty() ? "converted" : result.Refused() ? "refused" : "not written";
  Line("{\"input\":" + JsonString(input) + ",\"output\":" + JsonString(output) + ",\"result\":\"" + outcome +
       "\",\"problem\":" + StringOrNull(result.warning) + ",\"error\":" + StringOrNull(error) +
       FactsFields(result, error.empty()) + "}");
}

void Report::Last(const Totals& totals, int exitCode) {
  Line("{\"converted\":" + std::to_string(totals.converted) + ",\"refused\":" + std::to_string(totals.refused) +
       ",\"not_written\":" + std::to_string(totals.notWritten) + ",\"not_found\":" + std::to_string(totals.notFound) +
       ",\"exit\":" + std::to_string(exitCode) + "}");
}

}  // namespace movitra
