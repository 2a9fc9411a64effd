// Reading a document: the file's bytes refused when they are no settings document (UTF-16, an
// encoding the format does not read, no element at all), converted when they declare Latin-1, and
// read in place by the reading of XMLReading.h, driven by the scanner of the process's path
// (XMLScanner.h).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "file/FileMessages.h"
#include "file/FileSystem.h"
#include "xml/XMLArena.h"
#include "xml/XMLConsts.h"
#include "xml/XMLDocument.h"
#include "xml/XMLReading.h"
#include "xml/XMLScanner.h"
#include "xml/XMLSyntax.h"
#include "xml/XMLTokenizer.h"

namespace arbel {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// How many bytes of the file's start a refusal shows.
constexpr std::size_t ShownBytes = 40;

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char c, char l) {
           return (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) == l;
         });
}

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
// would replace it at the next write.
[[noreturn]] void RefuseWithoutElement(std::string_view start) {
  if (IsBinary(start)) {
    NotASettingsFile(Format(SBinaryWithoutElement, {HexBytes(start.substr(0, 8))}));
  }
  NotASettingsFile(Format(STextWithoutElement, {FirstLine(start)}));
}

// What the declared encoding makes of the bytes: nothing for UTF-8 (declared, or not at all),
// their UTF-8 form for ISO-8859-1 and US-ASCII (a byte of US-ASCII's upper half is taken as
// ISO-8859-1's, as the file is read leniently anyway); EParserError for any other.
std::optional<AnsiString> InUTF8(std::string_view bytes) {
  const std::string_view encoding = DeclaredEncoding(bytes);
  if (encoding.empty() || EqualsIgnoringCase(encoding, "utf-8")) return std::nullopt;
  if (!EqualsIgnoringCase(encoding, "iso-8859-1") && !EqualsIgnoringCase(encoding, "us-ascii")) {
    NotASettingsFile(Format(SOtherEncoding, {AnsiString(encoding)}));
  }
  if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; })) {
    return std::nullopt;
  }
  AnsiString converted;
  converted.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      converted += c;
    } else {
      converted += static_cast<char>(0xC0 | (byte >> 6));
      converted += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return converted;
}

struct TReadResult {
  bool Content = false;
  std::optional<TXMLFault> Fault;
};

// Reads bytes in the arena (size, then TXMLTokenizer::Slack zero bytes) into the element, as a
// root, on the process's path. The element's name, attributes, texts and notes stay views into
// the bytes.
TReadResult ReadBytes(TXMLItem& item, char* data, std::size_t size) {
  TXMLTokenizer tokens(data, size, TXMLTokenizer::Deferred);
  TXMLReading reading(item, tokens, data);
  ReadXML(reading, XMLScanPath());
  return {reading.Content, std::move(reading.Fault)};
}

// Reads the bytes, which the element's arena keeps, into the cleared element.
TReadResult LoadItem(TXMLItem& item, std::string_view bytes) {
  TXMLArena& arena = item.Arena();
  char* data = arena.AllocateKept(bytes.size() + TXMLTokenizer::Slack);
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  std::memset(data + bytes.size(), 0, TXMLTokenizer::Slack);
  return ReadBytes(item, data, bytes.size());
}

AnsiString ReadRest(TStream& stream) {
  AnsiString bytes;
  const std::int64_t left = stream.Size() - stream.Position();
  if (left > 0) bytes.reserve(static_cast<std::size_t>(left));
  char chunk[65536];
  for (;;) {
    const std::int64_t read = stream.Read(chunk, sizeof chunk);
    if (read <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(read));
  }
  return bytes;
}

}  // namespace

// An element that is some tree's child leaves the index of its parent while it is rebuilt, and
// comes back with its new name.
bool TXMLItem::LoadFromText(std::string_view text) {
  const std::optional<AnsiString> converted = InUTF8(text);
  if (converted) text = *converted;
  Clear();
  if (FParent) FArena->KeyUnlinking(this);
  TReadResult result;
  try {
    result = LoadItem(*this, text);
  } catch (...) {
    if (FParent) FArena->KeyLinked(this);
    throw;
  }
  FFlags |= fOrderMarked | fSubtreeMarked;
  if (FParent) {
    FArena->KeyLinked(this);
    FArena->TagLists.erase(FParent);
    FParent->MarkOrder();
  }
  return result.Content;
}

bool TXMLItem::LoadFromStream(TStream& stream) { return LoadFromText(ReadRest(stream)); }

void TXMLDocument::LoadFromStream(TStream& stream) {
  const int codePage = GetAnsiCodePage();
  AnsiString bytes = ReadRest(stream);
  if (std::optional<AnsiString> converted = InUTF8(bytes)) bytes = std::move(*converted);
  FFault.reset();
  FRoot->Clear();
  ResetArena();
  FFault = LoadItem(*FRoot, bytes).Fault;
  FArena->OrderCodePage = codePage;
}

// The whole file is read into the arena and read in place.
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
  FFault.reset();
  // Nothing of an earlier reading is left: its views would point into the bytes read again.
  FRoot->Clear();
  ResetArena();
  TArenaBuffer buffer(*FArena);
  const TFileRead read = readFile(buffer);
  if (!read.Exists) return read;
  FArena->Expect(read.Size);
  std::size_t size = read.Size;
  std::string_view file(FArena->FileData(), size);
  RefuseUTF16(file);
  if (const std::optional<AnsiString> converted = InUTF8(file)) {
    size = converted->size();
    char* data = FArena->FileBuffer(size, 0);
    std::memcpy(data, converted->data(), size);
    FArena->FileBuffer(size, size);
    file = std::string_view(data, size);
  }
  // The reading changes the bytes in place: a refusal shows them as they were, from the first
  // that is not blank.
  std::string_view shown = file.starts_with(ByteOrderMark) ? file.substr(3) : file;
  shown.remove_prefix(std::min(shown.size(), shown.find_first_not_of(" \t\r\n")));
  const AnsiString start(shown.substr(0, ShownBytes));
  TReadResult result = ReadBytes(*FRoot, FArena->FileData(), size);
  if (result.Content && FRoot->TagName().empty()) {
    FRoot->Clear();
    RefuseWithoutElement(start);
  }
  FFault = std::move(result.Fault);
  FArena->OrderCodePage = codePage;
  FSizeHint = size;
  return read;
}

}  // namespace arbel
