// The reader: builds an element tree from the tokens of a TXMLTokenizer. It is made for the
// layout the writer produces and accepts more: end tags close whatever element is open, text goes
// to the open element (pieces joined by CR LF), markup it does not know is read as a start tag,
// and whatever follows the root's end is passed over. The walk keeps only the open element, so it
// reads a tree of any depth without recursion.
//
// The names, attribute lines and texts of the elements are views: into the file itself when the
// whole file is read into the arena (the tokenizer normalises a token, and the reader unescapes
// it, in place: both only shorten it), or into copies of the tokens kept in the arena when a
// stream is read through the tokenizer's buffer.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "file/FileMessages.h"
#include "file/FileSystem.h"
#include "xml/XMLArena.h"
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

bool StartsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c) != lowerPrefix[i]) {
      return false;
    }
  }
  return true;
}

// Whether the processing instruction is the stylesheet instruction; if so, its href. Only an
// instruction whose target begins "xml" can be: other instructions are passed over whatever they
// hold. The href ends before the first double quote, and never takes the instruction's closing
// "?>": held with it, the stylesheet line the writer makes would end early and leave the rest as
// text.
bool StyleSheetHref(std::string_view instruction, AnsiString& href) {
  if (!StartsWithIgnoringCase(instruction, "<?xml")) return false;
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

// How many bytes of the file's start a refusal shows.
constexpr std::size_t ShownBytes = 40;

bool IsASCIICharacter(char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; }

[[noreturn]] void NotASettingsFile(const AnsiString& reason) {
  throw EParserError(Format(SNotASettingsFile, {reason}));
}

// A UTF-16 file holds a zero byte before or after each ASCII character, and the reader would
// take the first zero byte for the end of the input: it is refused before it is read.
void RefuseUTF16(std::string_view file) {
  const std::string_view start = file.substr(0, 4);
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
    NotASettingsFile(Format(SUTF16ByteOrderMark, {start.starts_with("\xFF") ? "FF FE" : "FE FF"}));
  }
  if (start.size() < 4) return;
  const bool littleEndian =
      IsASCIICharacter(start[0]) && start[1] == 0 && IsASCIICharacter(start[2]) && start[3] == 0;
  const bool bigEndian =
      start[0] == 0 && IsASCIICharacter(start[1]) && start[2] == 0 && IsASCIICharacter(start[3]);
  if (littleEndian || bigEndian) NotASettingsFile(SUTF16ZeroBytes);
}

bool IsBinary(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    return static_cast<unsigned char>(c) < ' ' && c != '\t' && c != '\r' && c != '\n';
  });
}

AnsiString HexBytes(std::string_view bytes) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  AnsiString out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += Digits[byte >> 4];
    out += Digits[byte & 15];
  }
  return out;
}

// The first line of the text, without the blanks around it.
AnsiString FirstLine(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  text = text.substr(start);
  text = text.substr(0, text.find_first_of("\r\n"));
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return AnsiString(text);
}

// A file that held more than blanks, comments and declarations (text, a byte 0, markup that
// names no element) but gave the root no name is no settings document; opening it as a new one
// would replace it at the next write. start: the file's first bytes as they were read.
[[noreturn]] void RefuseWithoutElement(AnsiString start, TXMLItem& root) {
  root.Clear();
  if (start.starts_with("\xEF\xBB\xBF")) start.erase(0, 3);
  if (start.size() > ShownBytes) start.resize(ShownBytes);
  if (IsBinary(start))
    NotASettingsFile(Format(SBinaryWithoutElement, {HexBytes(start.substr(0, 8))}));
  NotASettingsFile(Format(STextWithoutElement, {FirstLine(start)}));
}

}  // namespace

// One reading into a root: the open element, and the arena the elements are made in.
struct TXMLReading {
  TXMLItem& Root;
  TXMLArena& Arena;
  TXMLItem* Current;
  std::vector<TAttributeSpan> Lines;

  TXMLReading(TXMLItem& root) : Root(root), Arena(root.Arena()), Current(&root) {}

  // Once the root has been closed the current element is none, and the tokens left are passed
  // over. The root's own parent, if it has one, is never entered.
  TXMLItem* Close(TXMLItem* element) const { return element == &Root ? nullptr : element->FParent; }

  // Names the element from the tag, or a new child of it when it is named already; returns the
  // element named. The tag's bytes are the arena's to keep and change; references tells whether
  // they may hold a "&".
  TXMLItem* OpenElement(char* tag, std::size_t size, bool references) {
    TXMLItem* element = Current;
    if (!IsBlank(element->TagName())) {
      element = Arena.NewNode();
      Current->Link(element, nullptr);
    } else {
      element->FAttributes.FreeLines();
    }
    element->FTagId = Arena.TagId(ExtractTagName(std::string_view(tag, size)));
    ParseAttributeSpans(tag, size, Lines, references, Arena.ReadableInFile(tag));
    for (const TAttributeSpan& line : Lines) {
      if (!line.Deleted) element->FAttributes.AppendView(tag + line.Start, line.Size, line.Equals);
    }
    // What the reading sees of the save-time order spares the first flush a walk of the tree.
    if (element != Current) Current->MarkOrderOfLastChild();
    return element;
  }

  // Adds a piece of character data to the element's text, with one level of escaping removed
  // (a piece without "&" has none to remove, which the tokenizer may have seen already). Only an
  // empty text is replaced: a text of blanks is content written as references.
  void AppendText(TXMLItem& element, char* piece, std::size_t size, bool references) {
    if (references) size = DecodeXMLInPlace(piece, size);
    if (size > 0xFFFFFFFFu - element.FTextSize - 2) throw EOutOfMemory("Text too long");
    if (element.FTextSize == 0) {
      element.FText = piece;
      element.FTextSize = static_cast<std::uint32_t>(size);
      return;
    }
    const std::size_t joined = element.FTextSize + 2 + size;
    char* text = Arena.AllocateBytes(joined);
    std::memcpy(text, element.FText, element.FTextSize);
    text[element.FTextSize] = '\r';
    text[element.FTextSize + 1] = '\n';
    std::memcpy(text + element.FTextSize + 2, piece, size);
    Arena.FreeBytes(element.FText, element.FTextSize);
    element.FText = text;
    element.FTextSize = static_cast<std::uint32_t>(joined);
  }

  // The current token's text, in bytes the tree may keep.
  char* Token(TXMLTokenizer& tokenizer, AnsiString& scratch, bool inPlace, std::size_t& size) {
    if (inPlace) return tokenizer.TokenInPlace(size);
    const std::string_view text = tokenizer.TokenText(scratch);
    size = text.size();
    char* kept = Arena.AllocateKept(size);
    std::memcpy(kept, text.data(), size);
    return kept;
  }

  // Whether the input held more than blanks, comments and declarations.
  bool Read(TXMLTokenizer& tokenizer, bool inPlace) {
    AnsiString scratch;
    AnsiString href;
    bool content = false;
    for (TXMLToken kind = tokenizer.Token(); kind != toEOF; kind = tokenizer.NextToken()) {
      if (kind == toComment) continue;
      content = content || kind != toProcessing;
      if (kind == toProcessing) {
        if (StyleSheetHref(tokenizer.TokenText(scratch), href) && Arena.Document()) {
          Arena.Document()->StyleSheet = href;
        }
        continue;
      }
      if (!Current) continue;
      std::size_t size = 0;
      switch (kind) {
        case toText: {
          char* text = Token(tokenizer, scratch, inPlace, size);
          AppendText(*Current, text, size, tokenizer.MayHoldReferences());
          break;
        }
        case toStartTag: {
          char* tag = Token(tokenizer, scratch, inPlace, size);
          Current = OpenElement(tag, size, tokenizer.MayHoldReferences());
          break;
        }
        case toEmptyTag: {
          char* tag = Token(tokenizer, scratch, inPlace, size);
          Current = Close(OpenElement(tag, size, tokenizer.MayHoldReferences()));
          break;
        }
        case toEndTag:
          Current = Close(Current);
          break;
        default:
          break;
      }
    }
    return content || tokenizer.EndedAtByteZero() || tokenizer.EndedInsideTag();
  }
};

bool TXMLItem::LoadFromTokenizer(TXMLTokenizer& tokenizer) {
  Clear();
  if (FParent) FArena->KeyUnlinking(this);
  FFlags |= fOrderMarked | fSubtreeMarked;
  bool content = false;
  try {
    content = TXMLReading(*this).Read(tokenizer, tokenizer.InMemory());
  } catch (...) {
    if (FParent) FArena->KeyLinked(this);
    throw;
  }
  if (FParent) {
    FArena->KeyLinked(this);
    FArena->TagLists.erase(FParent);
    FParent->MarkOrder();
  }
  return content;
}

bool TXMLItem::LoadFromStream(TStream& stream) {
  TXMLTokenizer tokenizer(stream);
  return LoadFromTokenizer(tokenizer);
}

bool TXMLItem::LoadFromLargeStream(TStream& stream) {
  TXMLLargeTokenizer tokenizer(stream);
  return LoadFromTokenizer(tokenizer);
}

void TXMLDocument::LoadFromStream(TStream& stream) {
  const int codePage = GetAnsiCodePage();
  FRoot->LoadFromStream(stream);
  FArena->OrderCodePage = codePage;
}

// The whole file is read into the arena and tokenized in place, through the same window of the
// normal tokenizer's 4096 bytes; a line too long for it makes the file be read again and
// tokenized with a window as large as the file, as the large tokenizer reads it.
void TXMLDocument::LoadFromFile(const AnsiString& fileName) {
  const TFileRead read = LoadFromFile(
      [&](TReadBuffer& buffer) { return TFileSystem::Default().ReadWhole(fileName, buffer); });
  if (!read.Exists) throw EFOpenError(Format(SFOpenErrorEx, {fileName, std::strerror(ENOENT)}));
}

namespace {

// The arena's file buffer, as the file system fills it.
class TArenaBuffer final : public TReadBuffer {
 public:
  explicit TArenaBuffer(TXMLArena& arena) : FArena(arena) {}
  char* Grow(std::size_t capacity, std::size_t kept) override {
    return FArena.FileBuffer(capacity, kept);
  }

 private:
  TXMLArena& FArena;
};

}  // namespace

TFileRead TXMLDocument::LoadFromFile(const TFileReading& readFile) {
  const int codePage = GetAnsiCodePage();
  TFileRead read;
  AnsiString start;
  bool content = false;
  for (const bool large : {false, true}) {
    // Nothing of a failed reading is left: its views would point into the bytes read again.
    FRoot->Clear();
    ResetArena();
    TArenaBuffer buffer(*FArena);
    read = readFile(buffer);
    if (!read.Exists) return read;
    FArena->Expect(read.Size);
    const std::string_view file(FArena->FileData(), read.Size);
    RefuseUTF16(file);
    // The reading changes the bytes in place: a refusal shows them as they were.
    start = AnsiString(file.substr(0, ShownBytes + 3));
    try {
      TXMLTokenizer tokenizer(FArena->FileData(), read.Size, large);
      content = FRoot->LoadFromTokenizer(tokenizer);
      break;
    } catch (const EParserError&) {
      if (large) throw;
    }
  }
  if (content && FRoot->TagName().empty()) RefuseWithoutElement(start, *FRoot);
  FArena->OrderCodePage = codePage;
  FSizeHint = read.Size;
  return read;
}

}  // namespace arbel
