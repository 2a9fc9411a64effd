// The JSON writer and the event reader. The reader keeps the open containers on an explicit
// stack and reads the first element of a new container in the same loop, so its depth is
// limited by memory only.
#include "Json.h"

#include <algorithm>
#include <cstdint>

#include "Errors.h"
#include "Messages.h"
#include "Output.h"
#include "arbel/Settings.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

}  // namespace

// FHasMembers holds one entry per open object, and its size is the current depth. The entry stays
// false until the first member is written, which decides about the comma and about the line break
// before the closing brace.
void JsonWriter::BeginObject() {
  FOut << '{';
  FHasMembers.push_back(false);
}

// Needs an open object, since back() is read at once. It stops after the colon, so the caller has
// to write one value next, with BeginObject or StringArray.
void JsonWriter::Member(std::string_view name) {
  if (FHasMembers.back()) FOut << ',';
  FHasMembers.back() = true;
  FOut << '\n';
  Indent(FHasMembers.size());
  String(name);
  FOut << ": ";
}

void JsonWriter::EndObject() {
  const bool hadMembers = FHasMembers.back();
  // Popped before the indent, so that the brace lines up with the line that opened the object. An
  // object without members comes out as {} on one line, and closing the outermost one ends the
  // output with a newline.
  FHasMembers.pop_back();
  if (hadMembers) {
    FOut << '\n';
    Indent(FHasMembers.size());
  }
  FOut << '}';
  if (FHasMembers.empty()) FOut << '\n';
}

void JsonWriter::StringArray(const std::vector<std::string>& items) {
  FOut << '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) FOut << ", ";
    String(items[i]);
  }
  FOut << ']';
}

void JsonWriter::Indent(std::size_t depth) {
  for (std::size_t i = 0; i < depth; ++i) FOut << "  ";
}

void JsonWriter::String(std::string_view text) { WriteJsonString(FOut, text); }

void WriteJsonString(std::ostream& out, std::string_view text) {
  out << '"';
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // below. As unsigned values they go out unchanged, which keeps UTF-8 text as it is.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out << "\\\"";
        break;
      case '\\':
        out << "\\\\";
        break;
      case '\b':
        out << "\\b";
        break;
      case '\f':
        out << "\\f";
        break;
      case '\n':
        out << "\\n";
        break;
      case '\r':
        out << "\\r";
        break;
      case '\t':
        out << "\\t";
        break;
      default:
        if (byte < 0x20) {
          out << "\\u00" << HexDigits[byte >> 4] << HexDigits[byte & 0xF];
        } else {
          out << c;
        }
    }
  }
  out << '"';
}

namespace {

// One reader serves one text: FPos moves forward through it, FOpen remembers which bracket must
// close next, and Read moves the collected events out at the end.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : FText(text) {}

  std::vector<JsonEvent> Read() {
    // For {"a":[1]} this call emits BeginObject, Member, BeginArray and Number, leaving two
    // containers open; the loop then closes the array and the object. A scalar alone leaves FOpen
    // empty and skips the loop.
    ReadValue();
    while (!FOpen.empty()) ContinueContainer();
    SkipBlanks();
    if (FPos != FText.size()) Fail(messages::JsonTrailing, FPos);
    return std::move(FEvents);
  }

 private:
  // After a member or element of the innermost container: a comma and the next one, or its end.
  void ContinueContainer() {
    SkipBlanks();
    const char open = FOpen.back();
    const std::size_t at = FPos;
    const char c = Next();
    // A comma commits to another member or element, so {"a":1,} fails in ReadMemberName and [1,]
    // in ReadScalar.
    if (c == ',') {
      if (open == '{') ReadMemberName();
      ReadValue();
    } else if (c == (open == '{' ? '}' : ']')) {
      FOpen.pop_back();
      Emit(open == '{' ? JsonEvent::EndObject : JsonEvent::EndArray);
    } else {
      Fail(messages::JsonUnexpected, at);
    }
  }

  // One value: a scalar, an empty container, or the start of a container with its first member
  // or element, and so on inwards until a scalar or an empty container has been read.
  void ReadValue() {
    for (;;) {
      SkipBlanks();
      const char c = Peek();
      if (c == '{' || c == '[') {
        ++FPos;
        const bool object = c == '{';
        Emit(object ? JsonEvent::BeginObject : JsonEvent::BeginArray);
        SkipBlanks();
        // An empty container has to be caught here and is never pushed on FOpen, because
        // ContinueContainer assumes that a first member or element has already been read.
        if (Peek() == (object ? '}' : ']')) {
          ++FPos;
          Emit(object ? JsonEvent::EndObject : JsonEvent::EndArray);
          return;
        }
        FOpen.push_back(c);
        if (object) ReadMemberName();
        continue;
      }
      ReadScalar();
      return;
    }
  }

  void ReadMemberName() {
    SkipBlanks();
    const std::size_t at = FPos;
    if (Next() != '"') Fail(messages::JsonUnexpected, at);
    // The event's offset is that of the opening quotation mark, saved before the body moved FPos
    // on.
    Emit(JsonEvent::Member, ReadStringBody(), at);
    SkipBlanks();
    const std::size_t colon = FPos;
    if (Next() != ':') Fail(messages::JsonUnexpected, colon);
  }

  void ReadScalar() {
    const std::size_t at = FPos;
    const char c = Next();
    if (c == '"') {
      Emit(JsonEvent::String, ReadStringBody(), at);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      FPos = at;
      ReadNumber();
    } else {
      FPos = at;
      // Only the word's own length is compared. In nullx the word matches, and the x is then
      // rejected by whoever reads on, as an unexpected or trailing character.
      for (std::string_view word : {"true", "false", "null"}) {
        if (FText.substr(FPos, word.size()) == word) {
          FPos += word.size();
          Emit(JsonEvent::Literal, std::string(word), at);
          return;
        }
      }
      Fail(messages::JsonUnexpected, at);
    }
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  void ReadNumber() {
    const std::size_t start = FPos;
    if (Peek() == '-') ++FPos;
    // A leading zero takes no further digits, so 01 leaves the 1 behind for the caller to reject.
    if (Peek() == '0') {
      ++FPos;
    } else {
      Digits();
    }
    // Tested against the size instead of with Peek, because a number may be the last thing in the
    // text and Peek raises an error there. After the e a digit must follow, so Peek is right for
    // the sign.
    if (FPos < FText.size() && FText[FPos] == '.') {
      ++FPos;
      Digits();
    }
    if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      ++FPos;
      if (Peek() == '+' || Peek() == '-') ++FPos;
      Digits();
    }
    // The number is kept as written and never converted, so its size and precision have no limit
    // here.
    Emit(JsonEvent::Number, std::string(FText.substr(start, FPos - start)), start);
  }

  void Digits() {
    const std::size_t start = FPos;
    while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
    if (FPos == start)
      Fail(FPos < FText.size() ? messages::JsonUnexpected : messages::JsonUnexpectedEnd, FPos);
  }

  // The rest of a string after its opening quotation mark, decoded.
  std::string ReadStringBody() {
    std::string text;
    for (;;) {
      // Kept so that a bad escape is reported at its backslash. A string that is never closed ends
      // in Next, which raises the error for the end of the text.
      const std::size_t at = FPos;
      const char c = Next();
      if (c == '"') return text;
      if (static_cast<unsigned char>(c) < 0x20) Fail(messages::JsonControlInString, at);
      if (c != '\\') {
        text.push_back(c);
        continue;
      }
      const char e = Next();
      switch (e) {
        case '"':
        case '\\':
        case '/':
          text.push_back(e);
          break;
        case 'b':
          text.push_back('\b');
          break;
        case 'f':
          text.push_back('\f');
          break;
        case 'n':
          text.push_back('\n');
          break;
        case 'r':
          text.push_back('\r');
          break;
        case 't':
          text.push_back('\t');
          break;
        case 'u':
          text += ReadUnicodeEscape(at);
          break;
        default:
          Fail(messages::JsonBadEscape, at);
      }
    }
  }

  // After "\u": four hexadecimal digits, and a second escape when they are a high surrogate
  // followed by "\u" and a low one.
  std::string ReadUnicodeEscape(std::size_t at) {
    std::u16string units(1, ReadHex4(at));
    if (units[0] >= 0xD800 && units[0] < 0xDC00 && FText.substr(FPos, 2) == "\\u") {
      const std::size_t save = FPos;
      FPos += 2;
      // A bad digit in the second escape is reported at that escape's own backslash.
      const char16_t low = ReadHex4(save);
      if (low >= 0xDC00 && low < 0xE000) {
        units.push_back(low);
      } else {
        FPos = save;
      }
    }
    return WideToUtf8(units);
  }

  char16_t ReadHex4(std::size_t at) {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexDigitValue(Next());
      if (digit < 0) Fail(messages::JsonBadEscape, at);
      // 00e9 runs through 0, 0, 14 and 14 * 16 + 9 = 233. Four digits reach 0xFFFF at most, so the
      // cast loses nothing.
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<char16_t>(value);
  }

  void SkipBlanks() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' ||
                                   FText[FPos] == '\n' || FText[FPos] == '\r')) {
      ++FPos;
    }
  }

  char Peek() const {
    // Raising an error at the end means a returned character is always one from the text, so
    // callers of Peek and Next need no bounds check.
    if (FPos >= FText.size()) Fail(messages::JsonUnexpectedEnd, FPos);
    return FText[FPos];
  }
  char Next() {
    const char c = Peek();
    ++FPos;
    return c;
  }

  // An event that begins at start, or where the reading stands.
  void Emit(JsonEvent::Kind type, std::string text = {}, std::size_t start = npos) {
    // Without a start the event is a bracket that has just been consumed, one character before
    // FPos; callers therefore advance FPos before they emit.
    FEvents.push_back(JsonEvent{type, std::move(text), start == npos ? FPos - 1 : start});
  }

  [[noreturn]] void Fail(std::string_view reason, std::size_t offset) const {
    const JsonPosition at = PositionOf(FText, offset);
    throw UsageError(Format(messages::BadJson, {reason, static_cast<std::int64_t>(at.Line),
                                                static_cast<std::int64_t>(at.Column)}));
  }

  static constexpr std::size_t npos = std::string_view::npos;

  // A view, so the text has to outlive the reader; the events hold strings of their own.
  std::string_view FText;
  std::size_t FPos = 0;
  std::vector<char> FOpen;  // '{' or '[' for each container not yet closed
  std::vector<JsonEvent> FEvents;
};

}  // namespace

std::vector<JsonEvent> ReadJson(std::string_view text) { return JsonReader(text).Read(); }

JsonPosition PositionOf(std::string_view text, std::size_t offset) {
  JsonPosition at;
  // An offset past the end counts as the end, where errors about unfinished text point.
  offset = std::min(offset, text.size());
  // Counts from the start on each call, which is cheap enough for an error message. In "{\n  x"
  // the x at offset 4 is on the second line, in column 3.
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++at.Line;
      at.Column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++at.Column;  // a character begins at every byte but UTF-8's continuation bytes
    }
  }
  return at;
}

}  // namespace arbel::tool
