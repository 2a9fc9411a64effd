// The check of a document type declaration (IsWellFormedDoctype of XMLSyntax.h): a small
// recursive-descent reader of XML's grammar for the declaration and its internal subset. The
// nesting of content models is bounded, so a hostile declaration cannot exhaust the stack; a
// declaration deeper than the bound counts as not well-formed.
#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "xml/XMLSyntax.h"
#include "xml/XMLTokenizer.h"

namespace arbel {

namespace {

// Particle refuses a parenthesis at depth 64, and the outermost stands at depth 0, so 64 nested
// groups pass and the 65th fails the declaration.
constexpr int MaxNesting = 64;

// A cursor, FAt, moves forward over FText. Each grammar method consumes what it recognises and
// returns false at the first mismatch. A failed method may leave the cursor partway, so callers
// pass the failure up to Read; where another reading is still possible, the method saves FAt and
// puts it back. Only the syntax is read: no name is looked up among the declarations.
class TDoctypeReader {
 public:
  explicit TDoctypeReader(std::string_view bytes) : FText(bytes) {}

  // The bytes start right after the "<!DOCTYPE" keyword, so the blank before the name is part of
  // them and is required: " a" passes, "a" does not.
  bool Read() {
    if (!Blanks() || !Name()) return false;
    // A "[" may follow the name directly, but an external identifier needs a blank before it, so
    // the result is kept.
    const bool blank = Blanks();
    if (blank && (At("SYSTEM") || At("PUBLIC"))) {
      if (!ExternalId(false)) return false;
      Blanks();
    }
    if (Take('[')) {
      if (!InternalSubset() || !Take(']')) return false;
      Blanks();
    }
    // Bytes left over after the last recognised part make the declaration fail.
    return FAt == FText.size();
  }

 private:
  bool AtEnd() const { return FAt >= FText.size(); }
  // Past the end this gives a zero byte, so callers can compare characters without a bounds check
  // of their own.
  char Peek(std::size_t ahead = 0) const {
    return FAt + ahead < FText.size() ? FText[FAt + ahead] : '\0';
  }
  bool At(std::string_view text) const { return FText.substr(FAt).starts_with(text); }
  bool Take(char c) {
    if (Peek() != c || AtEnd()) return false;
    ++FAt;
    return true;
  }
  bool Take(std::string_view text) {
    if (!At(text)) return false;
    FAt += text.size();
    return true;
  }
  // One or more blanks; false when there is none.
  bool Blanks() {
    const std::size_t start = FAt;
    while (!AtEnd() && IsXMLSpace(Peek())) ++FAt;
    return FAt > start;
  }
  // Only the first byte of a Name gets the stricter test for a starting byte. An Nmtoken skips it,
  // so "1a" is an Nmtoken but no Name.
  bool NameBytes(bool nmtoken) {
    const std::size_t start = FAt;
    while (!AtEnd() &&
           IsXMLNameByte(static_cast<unsigned char>(Peek()), !nmtoken && FAt == start)) {
      ++FAt;
    }
    return FAt > start;
  }
  bool Name() { return NameBytes(false); }
  bool Nmtoken() { return NameBytes(true); }
  // A keyword followed by a byte that cannot continue a name.
  bool Keyword(std::string_view word) {
    if (!At(word)) return false;
    const char after = Peek(word.size());
    // The size test lets a word that ends the text count as complete, since Peek then returns a
    // zero byte that is not in the text.
    if (IsXMLNameByte(static_cast<unsigned char>(after), false) &&
        FAt + word.size() < FText.size()) {
      return false;
    }
    FAt += word.size();
    return true;
  }

  // The test is per byte: bytes from 0x80 up pass, so the validity of UTF-8 sequences is not
  // checked here.
  static bool IsChar(unsigned char c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }
  static bool IsPubidChar(char c) {
    return c == ' ' || c == '\r' || c == '\n' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') ||
           std::string_view("-'()+,./:=?;!*#@$_%").find(c) != std::string_view::npos;
  }

  // The literal ends at the next quote of the kind that opened it, so the other kind may stand
  // inside. An empty literal is accepted.
  bool Literal(bool pubid) {
    const char quote = Peek();
    if (quote != '"' && quote != '\'') return false;
    const std::size_t close = FText.find(quote, FAt + 1);
    if (close == std::string_view::npos) return false;
    for (std::size_t i = FAt + 1; i < close; ++i) {
      const char c = FText[i];
      if (pubid ? !IsPubidChar(c) : !IsChar(static_cast<unsigned char>(c))) return false;
    }
    FAt = close + 1;
    return true;
  }

  // publicOnly: a notation's PUBLIC identifier, whose system literal may be left out.
  bool ExternalId(bool publicOnly) {
    if (Keyword("SYSTEM")) return Blanks() && Literal(false);
    if (!Keyword("PUBLIC") || !Blanks() || !Literal(true)) return false;
    const std::size_t before = FAt;
    if (Blanks() && (Peek() == '"' || Peek() == '\'')) return Literal(false);
    // No system literal follows, so the blanks just passed are given back and the cursor stands
    // right after the public identifier.
    FAt = before;
    return publicOnly;
  }

  // A reference in a literal: "&name;" (only the predefined ones when predefinedOnly) or a
  // character reference of an XML character.
  bool Reference(bool predefinedOnly) {
    ++FAt;  // "&"
    if (Take('#')) {
      const bool hex = Take('x');
      std::uint32_t code = 0;
      const std::size_t start = FAt;
      for (; !AtEnd(); ++FAt) {
        const char c = Peek();
        int digit = c >= '0' && c <= '9' ? c - '0' : -1;
        // Setting bit 0x20 folds "A" to "F" onto the lower-case letters. "&#x4A;" gives 4, then 4
        // * 16 + 10 = 74.
        if (hex && digit < 0 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
          digit = (c | 0x20) - 'a' + 10;
        if (digit < 0) break;
        // The cap is one above the last code point. The largest step, 0x110000 * 16 + 15, still
        // fits 32 bits, so a long run of digits stays out of range and cannot wrap round to a
        // valid character.
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                       0x110000);
      }
      // This leaves out the surrogates 0xD800 to 0xDFFF, 0xFFFE and 0xFFFF, and the control
      // characters other than tab, line feed and carriage return.
      const bool character = (code >= 0x20 && code <= 0xD7FF) || code == 9 || code == 10 ||
                             code == 13 || (code >= 0xE000 && code <= 0xFFFD) ||
                             (code >= 0x10000 && code <= 0x10FFFF);
      return FAt > start && Take(';') && character;
    }
    const std::size_t start = FAt;
    if (!Name()) return false;
    const std::string_view name = FText.substr(start, FAt - start);
    if (!Take(';')) return false;
    if (!predefinedOnly) return true;
    for (std::string_view known : {"lt", "gt", "amp", "quot", "apos"}) {
      if (name == known) return true;
    }
    return false;
  }

  // An entity value (no parameter entity references in an internal subset) or an attribute
  // default (no "<").
  bool QuotedValue(bool attribute) {
    const char quote = Peek();
    if (quote != '"' && quote != '\'') return false;
    ++FAt;
    while (!AtEnd() && Peek() != quote) {
      const char c = Peek();
      if (c == '%' || (attribute && c == '<') || !IsChar(static_cast<unsigned char>(c))) {
        return false;
      }
      if (c == '&') {
        // Reference moves past the closing ";" itself, so the loop must not advance again.
        if (!Reference(attribute)) return false;
      } else {
        ++FAt;
      }
    }
    return Take(quote);
  }

  // Stops in front of the "]" without taking it. It also returns true at the end of the text,
  // where Read's own Take of "]" then fails.
  bool InternalSubset() {
    for (;;) {
      Blanks();
      if (AtEnd() || Peek() == ']') return true;
      // Stays false when no branch matches, so unknown markup or stray text ends the subset as a
      // failure.
      bool done = false;
      if (Take('%')) {
        done = Name() && Take(';');
      } else if (Take("<!--")) {
        // The search starts after the opening "<!--", so the hyphens of "<!-->" cannot serve as
        // its end too.
        const std::size_t end = FText.find("-->", FAt);
        done = end != std::string_view::npos && IsWellFormedComment(FText.substr(FAt, end - FAt)) &&
               CharsOnly(FAt, end);
        if (done) FAt = end + 3;
      } else if (Take("<?")) {
        const std::size_t end = FText.find("?>", FAt);
        done = end != std::string_view::npos &&
               IsInstructionTarget(InstructionTarget(FText.substr(FAt, end - FAt))) &&
               CharsOnly(FAt, end);
        if (done) FAt = end + 2;
      } else if (Take("<!ELEMENT")) {
        // The prefix was matched without a look at the next byte. The blank each declaration
        // requires first is what refuses "<!ELEMENTS".
        done = ElementDeclaration();
      } else if (Take("<!ATTLIST")) {
        done = AttributeListDeclaration();
      } else if (Take("<!ENTITY")) {
        done = EntityDeclaration();
      } else if (Take("<!NOTATION")) {
        done = Blanks() && Name() && Blanks() && ExternalId(true) && EndOfDeclaration();
      }
      if (!done) return false;
    }
  }

  bool CharsOnly(std::size_t from, std::size_t to) const {
    return std::all_of(FText.begin() + static_cast<std::ptrdiff_t>(from),
                       FText.begin() + static_cast<std::ptrdiff_t>(to),
                       [](char c) { return IsChar(static_cast<unsigned char>(c)); });
  }

  bool EndOfDeclaration() {
    Blanks();
    return Take('>');
  }

  bool ElementDeclaration() {
    if (!Blanks() || !Name() || !Blanks()) return false;
    if (Keyword("EMPTY") || Keyword("ANY")) return EndOfDeclaration();
    // Particle would accept a bare name, but a content model must be in parentheses: "<!ELEMENT a
    // b>" fails here.
    if (Peek() != '(') return false;
    const std::size_t open = FAt;
    ++FAt;
    Blanks();
    if (Take("#PCDATA")) return Mixed() && EndOfDeclaration();
    // Back to the parenthesis, so that Particle reads the group from its start.
    FAt = open;
    return Particle(0) && EndOfDeclaration();
  }

  // After "(#PCDATA": "|" names, and ")*"; or ")" alone.
  bool Mixed() {
    bool names = false;
    for (;;) {
      Blanks();
      // "(#PCDATA)" and "(#PCDATA)*" both pass, while "(#PCDATA|b)" fails because a list with
      // names needs the "*".
      if (Take(')')) return Take('*') || !names;
      if (!Take('|')) return false;
      Blanks();
      if (!Name()) return false;
      names = true;
    }
  }

  // A content particle: a name, or a choice or sequence in parentheses, with its repeat mark.
  bool Particle(int depth) {
    if (Take('(')) {
      if (depth >= MaxNesting) return false;
      char separator = 0;
      std::size_t count = 0;
      for (;;) {
        Blanks();
        if (!Particle(depth + 1)) return false;
        ++count;
        Blanks();
        if (Take(')')) break;
        const char c = Peek();
        // One group keeps to one separator: "(a,b|c)" fails at the "|". A nested group has its
        // own, so "(a,(b|c))" passes.
        if ((c != '|' && c != ',') || (separator && c != separator)) return false;
        separator = c;
        ++FAt;
      }
      if (separator == '|' && count < 2) return false;
    } else if (!Name()) {
      return false;
    }
    // The repeat mark must follow directly; a blank before it leaves the mark for the caller,
    // which does not accept it.
    if (Peek() == '?' || Peek() == '*' || Peek() == '+') ++FAt;
    return true;
  }

  // A list without attributes, "<!ATTLIST a>", passes. Each definition needs a blank before it,
  // while the closing ">" does not.
  bool AttributeListDeclaration() {
    if (!Blanks() || !Name()) return false;
    for (;;) {
      const bool blank = Blanks();
      if (Take('>')) return true;
      if (!blank || !Name() || !Blanks() || !AttributeType() || !Blanks() ||
          !DefaultDeclaration()) {
        return false;
      }
    }
  }

  bool AttributeType() {
    for (std::string_view type :
         {"CDATA", "IDREFS", "IDREF", "ID", "ENTITIES", "ENTITY", "NMTOKENS", "NMTOKEN"}) {
      // Keyword does not take "ID" from "IDREF", because "R" could continue a name, and a failed
      // try leaves the cursor in place for the next type.
      if (Keyword(type)) return true;
    }
    const bool notation = Keyword("NOTATION");
    if (notation && !Blanks()) return false;
    if (!Take('(')) return false;
    for (;;) {
      Blanks();
      // A notation type lists Names, a plain enumeration Nmtokens, so "(1|2)" passes only without
      // NOTATION.
      if (!(notation ? Name() : Nmtoken())) return false;
      Blanks();
      if (Take(')')) return true;
      if (!Take('|')) return false;
    }
  }

  bool DefaultDeclaration() {
    if (Keyword("#REQUIRED") || Keyword("#IMPLIED")) return true;
    if (Keyword("#FIXED") && !Blanks()) return false;
    return QuotedValue(true);
  }

  bool EntityDeclaration() {
    if (!Blanks()) return false;
    const bool parameter = Take('%');
    if (parameter && !Blanks()) return false;
    if (!Name() || !Blanks()) return false;
    if (Peek() == '"' || Peek() == '\'') return QuotedValue(false) && EndOfDeclaration();
    if (!ExternalId(false)) return false;
    const std::size_t before = FAt;
    // Only a general entity may have NDATA. After a parameter entity the word is left unread, and
    // EndOfDeclaration fails on it.
    if (!parameter && Blanks() && Keyword("NDATA")) {
      if (!Blanks() || !Name()) return false;
    } else {
      FAt = before;
    }
    return EndOfDeclaration();
  }

  std::string_view FText;
  // Never exceeds FText.size(); At relies on this, since substr throws for a start beyond the end.
  std::size_t FAt = 0;
};

}  // namespace

// Control bytes are refused before parsing, so a zero byte in the text cannot be mistaken for
// Peek's end mark. Empty input passes this test but fails in Read, which needs a blank and a name.
bool IsWellFormedDoctype(std::string_view bytes) {
  if (!std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 || c == '\t' || c == '\n' || c == '\r';
      })) {
    return false;
  }
  return TDoctypeReader(bytes).Read();
}

}  // namespace arbel
