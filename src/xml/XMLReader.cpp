// The reader: builds an element tree from the tokens of a TXMLTokenizer. It is made for the
// layout the writer produces and accepts more: end tags close whatever element is open, text goes
// to the open element (pieces joined by CR LF), markup it does not know is read as a start tag,
// and whatever follows the root's end is passed over. The walk keeps only the open element, so it
// reads a tree of any depth without recursion.
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLConsts.h"
#include "xml/XMLDocument.h"
#include "xml/XMLTokenizer.h"

namespace arbel {

namespace {

constexpr std::string_view StyleSheetMark = "XML-STYLESHEET";
constexpr std::string_view HrefMark = "HREF=\"";
// Where the href is taken from when the instruction names no HREF: its sixth character.
constexpr std::size_t HrefFallbackStart = 5;

bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

// Whether the processing instruction is the stylesheet instruction; if so, its href. The href
// ends before the first double quote, and never takes the instruction's closing "?>": held with
// it, the stylesheet line the writer makes would end early and leave the rest as text.
bool StyleSheetHref(std::string_view instruction, AnsiString& href) {
  if (instruction.ends_with('>')) instruction.remove_suffix(1);
  if (instruction.ends_with('?')) instruction.remove_suffix(1);
  const AnsiString upper = UpperCase(instruction);
  if (upper.find(StyleSheetMark) == AnsiString::npos) return false;
  const std::size_t mark = upper.find(HrefMark);
  const std::size_t start = mark == AnsiString::npos ? HrefFallbackStart : mark + HrefMark.size();
  std::string_view rest =
      start < instruction.size() ? instruction.substr(start) : std::string_view();
  href = AnsiString(rest.substr(0, rest.find('"')));
  return true;
}

// Names the element from the tag, or a new child of it when it is named already; returns the
// element named.
TXMLItem* OpenElement(TXMLItem* current, std::string_view tag) {
  TXMLItem* element = IsBlank(current->TagName) ? current : current->AddChild();
  element->TagName = ExtractTagName(tag);
  ParseAttributes(tag, element->Attributes);
  return element;
}

// Adds a piece of character data to the element's text, with one level of escaping removed
// (a piece without "&" has none to remove).
void AppendText(TXMLItem& element, std::string_view piece) {
  AnsiString decoded;
  if (piece.find('&') != std::string_view::npos) {
    decoded = DecodeXML(piece);
    piece = decoded;
  }
  // Only an empty text is replaced: a text of blanks is content written as references.
  if (element.Text.empty()) {
    element.Text.assign(piece);
  } else {
    element.Text.append("\r\n").append(piece);
  }
}

}  // namespace

void TXMLItem::LoadFromTokenizer(TXMLTokenizer& tokenizer) {
  Clear();
  // Once the root has been closed the current element is none, and the tokens left are passed
  // over. The root's own parent, if it has one, is never entered.
  TXMLItem* current = this;
  auto close = [this](TXMLItem* element) { return element == this ? nullptr : element->Parent(); };
  AnsiString scratch;
  AnsiString href;
  for (TXMLToken kind = tokenizer.Token(); kind != toEOF; kind = tokenizer.NextToken()) {
    if (kind == toComment) continue;
    const std::string_view token = tokenizer.TokenText(scratch);
    switch (kind) {
      case toProcessing:
        if (StyleSheetHref(token, href) && FDocument) FDocument->StyleSheet = href;
        break;
      case toText:
        if (current) AppendText(*current, token);
        break;
      case toStartTag:
        if (current) current = OpenElement(current, token);
        break;
      case toEmptyTag:
        if (current) current = close(OpenElement(current, token));
        break;
      case toEndTag:
        if (current) current = close(current);
        break;
      default:
        break;
    }
  }
}

void TXMLItem::LoadFromStream(TStream& stream) {
  TXMLTokenizer tokenizer(stream);
  LoadFromTokenizer(tokenizer);
}

void TXMLItem::LoadFromLargeStream(TStream& stream) {
  TXMLLargeTokenizer tokenizer(stream);
  LoadFromTokenizer(tokenizer);
}

void TXMLDocument::LoadFromStream(TStream& stream) { FRoot->LoadFromStream(stream); }

// A line too long for the normal tokenizer's buffer is read again with the large one. Only a
// regular file is read: opening a FIFO would wait for a writer for ever, and a device is no file.
void TXMLDocument::LoadFromFile(const AnsiString& fileName) {
  struct stat info {};
  if (stat(fileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    throw EFOpenError(Format(SFOpenErrorEx, {fileName, SNotARegularFile}));
  }
  TFileStream stream(fileName, fmOpenRead);
  try {
    FRoot->LoadFromStream(stream);
  } catch (const EParserError&) {
    stream.SetPosition(0);
    FRoot->LoadFromLargeStream(stream);
  }
  FSizeHint = static_cast<std::size_t>(std::max<std::int64_t>(stream.Size(), 0));
}

}  // namespace arbel
