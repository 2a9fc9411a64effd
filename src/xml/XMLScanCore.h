// The one-pass scanner's walk (XMLScanner.h), the same on every path. TOps looks at the bytes in
// the way its path can: TOps::Gap the blanks and the text from a position up to the next "<",
// TOps::Window what a tag may need to know of the bytes from its "<" on, TOps::Quoted (with the
// tag's window) an attribute value up to its quote. The walk builds the tree from what they find,
// with the steps the reading marks for it (XMLReading.h), and hands any other token to the
// reading.
//
// Each path's file includes this one after its TOps; XMLScanAVX2.cpp includes it where the wider
// instructions are allowed, so every header included here must have been included before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "xml/XMLReading.h"
#include "xml/XMLSyntax.h"
#include "xml/XMLTokenizer.h"

namespace arbel::scan {

// What TOps::Gap(p) finds from p on.
struct TGap {
  const char* Stop;       // the first "<" or byte 0
  const char* First;      // the first byte above blank before Stop; none when all are blanks
  const char* Last;       // the last byte above blank before Stop
  const char* Normalise;  // from First on, the first CR, LF or space before a space; or none
  bool Ampersand;         // a "&" stands before Stop
  bool Bracket;           // a "]" stands before Stop
};

// What TOps::Quoted(p, quote) finds from p on: the first quote, "<" or byte 0 (End), and which
// of these stand before it.
enum : unsigned {
  qAmpersand = 1,  // a "&"
  qMarkup = 2,     // a ">" or a double quote
  qNormalise = 4,  // a CR, an LF, or a space before a space
};
struct TQuoted {
  const char* End;
  unsigned Bytes;
};

// The q... flags of the bytes [p, end).
inline unsigned ValueBytes(const char* p, const char* end) {
  unsigned bytes = 0;
  for (; p < end; ++p) {
    const char c = *p;
    if (c == '&') bytes |= qAmpersand;
    if (c == '>' || c == '"') bytes |= qMarkup;
    if (c == '\r' || c == '\n' || (c == ' ' && p[1] == ' ')) bytes |= qNormalise;
  }
  return bytes;
}

template <typename TOps>
class TScanner {
 public:
  explicit TScanner(TXMLReading& reading) : R(reading), Data(reading.Data) {}

  // From the start of the input to its end, which the reading finds (it hands over every token
  // that holds a byte 0, and the end).
  void Run() {
    const char* p = Data + R.Start;
    for (;;) {
      const TGap gap = TOps::Gap(p);
      const char* end = nullptr;
      if (*gap.Stop != 0 && (!gap.First || TakeText(gap))) {
        if (gap.First) p = gap.Last + 1;
        end = Markup(gap.Stop);
      }
      if (end) {
        p = end;
      } else if (!Hand(p)) {
        break;
      }
    }
    R.Finish();
  }

 private:
  // An attribute of the tag being read, where it stands before the tag is changed.
  struct TAttribute {
    const char* Name;
    char* Value;
    std::uint32_t NameSize;
    std::uint32_t ValueSize;
    unsigned Bytes;  // the q... flags of its value
  };
  // A tag of more attributes is read by the reading.
  static constexpr std::uint32_t MaxAttributes = 16;

  // The reading reads the token after the blanks at p; p moves to its end. False at the end.
  bool Hand(const char*& p) {
    bool ended = false;
    p = Data + R.ReadTokenAt(static_cast<std::size_t>(p - Data), ended);
    return !ended;
  }

  static bool NameStart(char c) { return IsXMLNameByte(static_cast<unsigned char>(c), true); }
  static const char* SkipName(const char* p) {
    while (IsXMLNameByte(static_cast<unsigned char>(*p), false)) ++p;
    return p;
  }
  static const char* SkipSpace(const char* p) {
    while (IsXMLSpace(*p)) ++p;
    return p;
  }
  char* Writable(const char* p) const { return Data + (p - Data); }

  // A text before a start or end tag, inside an element, that XML allows as it is.
  bool TakeText(const TGap& gap) {
    const char* const lt = gap.Stop;
    if (!R.TakesTextQuietly()) return false;
    if (!NameStart(lt[1]) && !(lt[1] == '/' && NameStart(lt[2]))) return false;
    char* const text = Writable(gap.First);
    const auto size = static_cast<std::size_t>(gap.Last + 1 - gap.First);
    const std::string_view bytes(text, size);
    if (gap.Ampersand && FindReferenceFaults(bytes).Any()) return false;
    if (gap.Bracket && bytes.find("]]>") != std::string_view::npos) return false;
    const bool plain = !gap.Normalise || gap.Normalise >= gap.Last;
    R.Text(static_cast<std::size_t>(gap.First - Data), text, size, plain, gap.Ampersand);
    return true;
  }

  // The markup at lt that the scanner reads itself; its end, or none for the reading's.
  const char* Markup(const char* lt) {
    if (NameStart(lt[1])) return StartTag(lt);
    if (lt[1] == '/' && NameStart(lt[2])) return EndTag(lt);
    return nullptr;
  }

  // A start or empty-element tag in XML's syntax, read whole before anything changes: its name,
  // then attributes apart by blanks, each name = quoted value (blanks around "=" allowed), then
  // blanks, and ">" or "/>".
  const char* StartTag(const char* lt) {
    if (!R.OpensQuietly()) return nullptr;
    const char* i = SkipName(lt + 2);
    const std::string_view name(lt + 1, static_cast<std::size_t>(i - lt - 1));
    TAttribute attributes[MaxAttributes];
    std::uint32_t count = 0;
    bool empty = false;
    typename TOps::TWindow window{};
    for (;;) {
      if (IsXMLSpace(*i)) {
        i = SkipSpace(i + 1);
        if (NameStart(*i)) {
          if (count == MaxAttributes) return nullptr;
          // Looked at once, for all the attributes of the tag.
          if (count == 0) window = TOps::Window(lt);
          i = Attribute(i, attributes[count], window);
          if (!i) return nullptr;
          ++count;
          continue;
        }
      }
      if (*i == '>') {
        ++i;
        break;
      }
      if (*i != '/' || i[1] != '>') return nullptr;
      i += 2;
      empty = true;
      break;
    }
    if (!AsXMLHasThem(attributes, count)) return nullptr;
    R.FlushRun();
    TXMLItem* element = R.NewElement();
    R.SetTag(*element, name);
    std::size_t keyLine = TXMLReading::NoLine;
    bool keyMarkup = false;
    if (count) {
      TXMLAttributes::TLine* lines = R.NewLines(*element, count);
      for (std::uint32_t k = 0; k < count; ++k) {
        const TAttribute& a = attributes[k];
        if (keyLine == TXMLReading::NoLine && a.NameSize == 1 && (a.Name[0] | 0x20) == 'n') {
          keyLine = k;
          keyMarkup = a.Bytes & (qAmpersand | qMarkup);
        }
        lines[k] = Line(a);
      }
    }
    R.FinishElement(*element, static_cast<std::size_t>(lt - Data), name, empty, keyLine, keyMarkup);
    return i;
  }

  // The attribute at p (a name's first byte); where it ends, or none when it is not XML's.
  const char* Attribute(const char* p, TAttribute& a, const typename TOps::TWindow& window) const {
    a.Name = p;
    const char* i = SkipName(p + 1);
    a.NameSize = static_cast<std::uint32_t>(i - p);
    i = SkipSpace(i);
    if (*i != '=') return nullptr;
    i = SkipSpace(i + 1);
    const char quote = *i;
    if (quote != '"' && quote != '\'') return nullptr;
    const TQuoted value = TOps::Quoted(window, i + 1, quote);
    if (*value.End != quote) return nullptr;
    a.Value = Writable(i + 1);
    a.ValueSize = static_cast<std::uint32_t>(value.End - i - 1);
    a.Bytes = value.Bytes;
    return value.End + 1;
  }

  // No name twice, and no reference that XML does not have.
  static bool AsXMLHasThem(const TAttribute* attributes, std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k) {
      const TAttribute& a = attributes[k];
      for (std::uint32_t j = 0; j < k; ++j) {
        const TAttribute& b = attributes[j];
        if (a.NameSize == b.NameSize && std::memcmp(a.Name, b.Name, a.NameSize) == 0) {
          return false;
        }
      }
      if ((a.Bytes & qAmpersand) && FindReferenceFaults({a.Value, a.ValueSize}).Any()) {
        return false;
      }
    }
    return true;
  }

  // The attribute's line "name=value" in place: the value normalised and decoded, the name moved
  // up to it over its "=" and quote.
  static TXMLAttributes::TLine Line(const TAttribute& a) {
    std::size_t size = a.ValueSize;
    if (a.Bytes & qNormalise) size = NormaliseInPlace(a.Value, size);
    if (a.Bytes & qAmpersand) size = DecodeReferencesInPlace(a.Value, size);
    // The line starts after the name's first byte: a copy from the end never overwrites what it
    // copies next (and takes no call for a name of a few bytes).
    char* const line = a.Value - 1 - a.NameSize;
    for (std::uint32_t k = a.NameSize; k-- > 0;) line[k] = a.Name[k];
    a.Value[-1] = '=';
    return {line, static_cast<std::uint32_t>(a.NameSize + 1 + size), a.NameSize};
  }

  // An end tag of the open element: "</", its name, blanks, ">".
  const char* EndTag(const char* lt) {
    const char* i = SkipName(lt + 3);
    const std::string_view name(lt + 2, static_cast<std::size_t>(i - lt - 2));
    i = SkipSpace(i);
    if (*i != '>' || !R.ClosesCurrent(name)) return nullptr;
    R.FlushRun();
    R.CloseCurrent();
    return i + 1;
  }

  TXMLReading& R;
  char* const Data;
};

}  // namespace arbel::scan
