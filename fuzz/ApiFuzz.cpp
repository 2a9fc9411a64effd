// Fuzz target of the storage as a host uses it: the input is a program of IArbel calls on a
// storage over a file of its own (key operations, cursor moves, typed writes and reads, deletes,
// Flush, Reload, and releasing the storage and opening the file again). Paths are made of a small
// alphabet of names that exercise case folding, escaping, blanks, non-ASCII and surrogates,
// together with the special segments and empty segments.
//
// The storage starts on a new file, or (when the first byte says so) on a file of any bytes that
// the input gives: a foreign document, which may hold what the writer's layout cannot express.
//
// After every call the driver checks what must always hold: the tree is well linked and, on a
// file the storage made, holds only keys and slots; the current key is attached to the tree; the
// value cursor is within the current key's slots or 0; reads neither change the tree nor mark
// the storage modified. A typed write with Append clear reads back as the value written; the
// current path, and every listed key name, opens its key again. After Flush (or Reload, or
// reopening) a fresh storage on the file holds the tree as the writer writes it (the tree itself
// when it came from the storage's own calls), the text written again is the same, and no
// temporary file is left in the folder. A foreign file the storage refuses stays as it was. Any
// exception but those a call raises on purpose (the refusals each step expects: a bad value for
// its type, held bytes that are no UTF-8, a file that cannot be read or written) is a finding.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "ArbelImp/XMLArbel.h"
#include "FuzzInput.h"
#include "arbel/rtl/Classes.h"
#include "arbel/rtl/EnumSets.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "support/Storage.h"
#include "support/Trees.h"
#include "text/Unicode.h"
#include "xml/XMLForms.h"

namespace api_fuzz {
enum class TShade : std::uint8_t { Red, Green, Blue, Cyan, Magenta, Yellow, Black, White, Grey };
}  // namespace api_fuzz

ARBEL_DECLARE_ENUM(api_fuzz::TShade, Red, Green, Blue, Cyan, Magenta, Yellow, Black, White, Grey)

namespace {

using namespace arbel;
using api_fuzz::TShade;
using fuzz::TFuzzInput;
using test::Impl;
using test::SameTree;
using TShades = TSet<TShade>;

constexpr std::uint32_t MaxCalls = 160;
constexpr std::string_view KeyTag = "k";
constexpr std::string_view SlotTag = "v";

void Check(bool condition, const char* what) {
  if (!condition) fuzz::Fail("api", what);
}

// A folder of its own for each input's storage file, on a memory file system where there is one
// so that flushing to disk costs little; removed with its content when the input is done (only a
// finding, which ends the process, leaves it).
class TFolder {
 public:
  TFolder() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    if (access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    std::string pattern = (base / "arbel-api-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "cannot make a folder");
    FPath = pattern;
  }
  ~TFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::size_t Files() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FPath)) {
      (void)entry;
      ++count;
    }
    return count;
  }

 private:
  std::filesystem::path FPath;
};

// Names and special segments; "" makes an empty segment, which ends a path.
constexpr std::u16string_view Segments[] = {
    u"A",
    u"a",
    u"B",
    u"Ab",
    u"x y",
    u" ",
    u"  A ",
    u"a&b",
    u"<q>",
    u"\"",
    u"&amp;",
    u"&#10;",
    u"\u00e9",
    u"\u00c9",
    u"\xD83D\xDE00",
    u"\xDC00",
    u"\t",
    u"k",
    u"v",
    u"n=1",
    u".",
    u"..",
    u"&<<",
    u"&>>",
    u"&<=",
    u"&=>",
    u"",
    u"ArbelDoc",
    u"ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"};

WideString MakePath(TFuzzInput& in) {
  const std::uint8_t shape = in.Byte();
  WideString path;
  if (shape & 1) path += u'\\';
  const int count = (shape >> 1) % 5;
  for (int i = 0; i < count; ++i) {
    if (i > 0) path += u'\\';
    path += Segments[in.Below(std::size(Segments))];
  }
  if (shape & 0x40) path += u'\\';
  return path;
}

WideString MakeWide(TFuzzInput& in) {
  const std::string bytes = in.Bytes(64);
  WideString out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return out;
}

// A name that a path segment cannot give back: one of blanks only is taken for the space before
// a separator.
bool Reachable(std::string_view name) {
  return name.find_first_not_of(' ') != std::string_view::npos;
}

// Whether a held name of a foreign file is one that a path can give: its escaping is the one a
// path's segment gets, and it is UTF-8 that decodes and encodes back to itself.
bool PathCanGive(std::string_view held) {
  if (EscapeXML(UnescapeXML(held)) != held) return false;
  try {
    return WideStringToUTF8(UTF8ToWideString(held)) == held;
  } catch (const EIntOverflow&) {
    return false;
  }
}

class TSession {
 public:
  TSession(TFuzzInput& in, const TFolder& folder, std::string_view name, bool foreign)
      : In(in), Folder(folder), FileName((folder.Path() / name).string()), Foreign(foreign) {}

  void Run() {
    if (Foreign && !OpenForeignFile()) return;
    if (!Storage) Storage = test::OpenStorage(FileName);
    CheckInvariants();
    for (std::uint32_t call = 0; call < MaxCalls && !In.Empty(); ++call) {
      try {
        Step();
      } catch (const std::exception& error) {
        std::fprintf(stderr, "unexpected %s: %s\n", typeid(error).name(), error.what());
        Check(false, "an unexpected exception");
      }
      CheckInvariants();
    }
    Release();
  }

 private:
  TStorageCore& S() { return Impl(Storage); }
  TXMLItem* Root() { return S().Document()->Root(); }

  // Writes the file the input gives and opens it; false when the storage refuses it, which must
  // leave its bytes alone.
  bool OpenForeignFile() {
    const std::uint32_t length = In.Below(4096);
    std::string content;
    for (std::uint32_t i = 0; i < length && !In.Empty(); ++i)
      content += static_cast<char>(In.Byte());
    {
      std::FILE* file = std::fopen(FileName.c_str(), "wb");
      Check(file != nullptr, "cannot write the foreign file");
      Check(std::fwrite(content.data(), 1, content.size(), file) == content.size(),
            "cannot write the foreign file");
      std::fclose(file);
    }
    try {
      Storage = test::OpenStorage(FileName);
    } catch (const EArbelvault&) {
      Check(ReadWholeFile() == content, "a refused file was changed");
      return false;
    }
    return true;
  }

  std::string ReadWholeFile() {
    std::string content;
    std::FILE* file = std::fopen(FileName.c_str(), "rb");
    if (!file) return content;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file))
      content.append(buffer, n);
    std::fclose(file);
    return content;
  }

  // --- Invariants ---------------------------------------------------------------------------

  // A foreign file's tree may hold anything under a root of any name; only the links are checked.
  std::size_t CheckTree() {
    const TXMLItem* root = Root();
    Check(root->Parent() == nullptr && (Foreign || root->TagName() == "ArbelDoc"), "the root");
    Check(Foreign || (root->Attributes().Empty() && root->Text().empty()),
          "the root has content of its own");
    std::size_t elements = 1;
    std::vector<const TXMLItem*> work{root};
    while (!work.empty()) {
      const TXMLItem* item = work.back();
      work.pop_back();
      for (std::int32_t i = 0; i < item->ChildCount(); ++i) {
        const TXMLItem* child = item->Child(i);
        ++elements;
        Check(child->Parent() == item, "a child whose Parent is another element");
        Check(child->Document() == S().Document(), "a child of another document");
        if (Foreign) {
          work.push_back(child);
        } else if (child->TagName() == KeyTag) {
          Check(child->Attributes().Count() == 1 && !child->Attributes().Value("n").empty(),
                "a key without its name, or with other attributes");
          Check(child->Text().empty(), "a key with a text");
          work.push_back(child);
        } else {
          Check(child->TagName() == SlotTag && child->ChildCount() == 0, "neither key nor slot");
          Check(child->Attributes().Empty(), "a slot with attributes");
        }
      }
    }
    return elements;
  }

  void CheckInvariants() {
    FElements = CheckTree();
    const TXMLItem* current = S().CurrentKey();
    Check(current != nullptr, "no current key");
    Check(current == Root() || current->TagName() == KeyTag, "the current key is no key");
    const TXMLItem* up = current;
    for (; up->Parent(); up = up->Parent()) {
      Check(up->Parent()->IndexOfChild(up) >= 0, "the current key is detached");
    }
    Check(up == Root(), "the current key is not in the tree");
    const std::int32_t cursor = S().ValueIndex();
    Check(cursor == 0 || (cursor > 0 && cursor < TStorageCore::ValueCount(current)),
          "the value cursor is outside the current key's slots");
    if (FReading) {
      Check(S().Modified() == FModifiedBefore, "a read marked the storage modified");
      Check(FElements == FElementsBefore, "a read changed the tree");
    }
  }

  // The next call only reads: the tree and the modified flag must stay as they are.
  void Reading() {
    FReading = true;
    FModifiedBefore = S().Modified();
    FElementsBefore = FElements;
  }

  // A fresh storage on the file holds the tree as the writer writes it (or, while the file is
  // still the one the tree was read from, the tree itself), whose text is the same again, and the
  // save left no temporary file.
  void CheckFile() {
    Check(Folder.Files() == 1, "a temporary file is left in the folder, or no file");
    IArbelPtr fresh = test::OpenStorage(FileName);
    Check(!Impl(fresh).Modified() || ElementlessForeignFile(Impl(fresh)),
          "a storage opened on the file is modified");
    const TXMLItem& reread = *Impl(fresh).Document()->Root();
    const std::unique_ptr<TXMLItem> written = xmlforms::WrittenTree(*Root());
    Check(SameTree(reread, FTreeAsRead ? *Root() : *written), "the file holds another tree");
    Check(Foreign || SameTree(reread, *Root()), "the writer left out some of the storage's tree");
    Check(Impl(fresh).Document()->GetXMLText(true) == S().Document()->GetXMLText(true),
          "the tree read back is written otherwise");
  }

  void Release() {
    Storage.Reset();
    Check(Folder.Files() <= 1, "a temporary file is left after the release");
  }

  // --- The calls ----------------------------------------------------------------------------

  // One call of the interface on a path the input makes, with the checks of what must hold
  // after it. The input draws one of 32: the draws past the table's end are reads of any kind
  // (ReadAnything), so that reads come as often as all changes together.
  struct TStep {
    const char* Name;
    void (*Run)(TSession& session, const WideString& path);
  };
  static const TStep Steps[];
  static const TStep ReadStep;
  static constexpr std::uint32_t Draws = 32;

  void Step() {
    FReading = false;
    const WideString path = MakePath(In);
    const std::uint32_t call = In.Below(Draws);
    const TStep& step = call < StepCount() ? Steps[call] : ReadStep;
    // ARBEL_API_FUZZ_TRACE=1 shows the calls of an input being replayed.
    static const bool trace = std::getenv("ARBEL_API_FUZZ_TRACE") != nullptr;
    if (trace) {
      std::fprintf(stderr, "call %u %s path \"%s\"\n", call, step.Name,
                   WideStringToUTF8(path).c_str());
    }
    step.Run(*this, path);
  }
  static std::uint32_t StepCount();

  void OpenKey(const WideString& path) {
    const bool create = In.Flag();
    if (!create) Reading();
    TXMLItem* before = S().CurrentKey();
    const std::int32_t cursor = S().ValueIndex();
    const bool opened = Storage->OpenKey(path, create);
    if (!opened) {
      Check(S().CurrentKey() == before && S().ValueIndex() == cursor,
            "a failed OpenKey moved the current key or the cursor");
    } else {
      Check(S().ValueIndex() == 0, "OpenKey left the cursor");
    }
  }

  void CurrentPathOpensTheCurrentKey() {
    Reading();
    const TXMLItem* current = S().CurrentKey();
    // A foreign root named "k" is a key of the path too, which no path reaches from the root.
    if (Foreign && Root()->TagName() == KeyTag) return;
    for (const TXMLItem* e = current; e->Parent(); e = e->Parent()) {
      const std::string_view held = e->Attributes().Value("n");
      if (!Reachable(held)) return;
      // A foreign file may hold names no path gives, and keys behind another of their name.
      if (Foreign && (!PathCanGive(held) || S().FindChildKey(e->Parent(), held) != e)) return;
    }
    const WideString path = Storage->GetCurrentPath();
    Check(Storage->OpenKey(path, false) && S().CurrentKey() == current,
          "the current path does not open the current key");
  }

  void ListedNamesOpenTheirKeys(const WideString& path) {
    Reading();
    TStringList names;
    Storage->GetKeyNames(&names, path);
    const std::int32_t count = Storage->GetSubKeyCount(path);
    Check(names.Count() == count, "GetKeyNames and GetSubKeyCount disagree");
    Check(Storage->HasSubKeys(path) == (count > 0), "HasSubKeys");
    const TXMLItem* key = S().ResolvePath(path, false);
    std::vector<std::string_view> held;
    for (std::int32_t i = 0; key && i < key->ChildCount(); ++i) {
      if (key->Child(i)->TagName() == KeyTag)
        held.push_back(key->Child(i)->Attributes().Value("n"));
    }
    for (std::int32_t i = 0; i < names.Count(); ++i) {
      const AnsiString name = names.Get(i);
      if (!Reachable(name)) continue;
      if (Foreign && !PathCanGive(held[static_cast<std::size_t>(i)])) continue;
      Check(key && S().FindChildKey(key, EscapeXML(AnsiToUtf8(name))) != nullptr,
            "a listed name does not find its key");
    }
  }

  void Move() {
    Reading();
    const bool atRoot = S().CurrentKey() == Root();
    switch (In.Below(5)) {
      case 0:
        Check(Storage->OpenParentKey() != atRoot, "OpenParentKey");
        break;
      case 1:
        Storage->OpenPrevSiblingKey();
        break;
      case 2:
        Storage->OpenNextSiblingKey();
        break;
      case 3:
        Storage->OpenLastChildKey();
        break;
      default:
        Storage->OpenFirstChildKey();
        break;
    }
  }

  void ValueExists(const WideString& path) {
    Reading();
    const TXMLItem* key = S().ResolvePath(path, false);
    Check(Storage->ValueExists(path) == (key && TStorageCore::ValueCount(key) > 0), "ValueExists");
  }

  void CursorMove() {
    Reading();
    if (In.Flag()) {
      Storage->FirstValue();
      Check(S().ValueIndex() == 0, "FirstValue");
      return;
    }
    const std::int32_t cursor = S().ValueIndex();
    const bool more = cursor + 1 < TStorageCore::ValueCount(S().CurrentKey());
    Check(Storage->NextValue() == more, "NextValue");
    Check(S().ValueIndex() == cursor + (more ? 1 : 0), "NextValue moved the cursor wrongly");
  }

  void Flush() {
    if (S().Modified()) FTreeAsRead = false;
    Storage->Flush();
    Check(!S().Modified(), "modified after a flush");
    CheckFile();
  }

  void Reload() {
    const bool exists = std::filesystem::exists(FileName);
    Storage->Reload();
    FTreeAsRead = true;
    Check(S().CurrentKey() == Root() && S().ValueIndex() == 0, "Reload leaves the current key");
    if (exists && !S().Modified()) {
      CheckFile();
    } else {
      // Only a foreign file can exist and hold no element (empty, or blanks and comments only),
      // which opens as a new document.
      Check(!exists || Foreign, "modified after a reload");
      Check(Root()->ChildCount() == 0 && Root()->TagName() == "ArbelDoc",
            "a reload without a document");
    }
  }

  // A storage that changed nothing leaves its file as it is, also when it holds a new document:
  // a foreign file without any element (blanks and comments only) then stays so, and a storage
  // opened on it is new, hence modified, again. A file a flush wrote always holds an element.
  bool ElementlessForeignFile(TStorageCore& opened) const {
    return Foreign && opened.Document()->Root()->ChildCount() == 0 &&
           std::filesystem::file_size(FileName) > 0;
  }

  // Releasing the storage flushes it; the storage opened again holds the tree as it was saved.
  // A storage that was not changed leaves its file, and the tree read from it, as they are.
  void Reopen() {
    if (S().Modified()) PrepareForSave(Root());
    const AnsiString saved = S().Document()->GetXMLText(false);
    Release();
    Storage = test::OpenStorage(FileName);
    FTreeAsRead = true;
    Check(S().Document()->GetXMLText(false) == saved, "the reopened storage holds another tree");
    Check(!S().Modified() || ElementlessForeignFile(S()), "a reopened storage is modified");
  }

  // --- Typed writes and reads ---------------------------------------------------------------

  // Writes with a random Append; with Append clear, a key the path leads to reads back the
  // value; with Append set, the key gains one slot.
  template <class Write, class ReadsBack>
  void WriteChecked(const WideString& path, Write write, ReadsBack readsBack, const char* what) {
    const bool append = In.Flag();
    const TXMLItem* before = S().ResolvePath(path, false);
    const std::int32_t slots = before ? TStorageCore::ValueCount(before) : 0;
    write(append);
    const TXMLItem* after = S().ResolvePath(path, false);
    if (!after || (before && before != after)) return;
    if (append && before) {
      Check(TStorageCore::ValueCount(after) == slots + 1, "an appending write added no slot");
    } else if (!append) {
      Check(readsBack(), what);
    }
  }

  void WriteScalars(const WideString& path) {
    IArbel& s = *Storage;
    switch (In.Below(6)) {
      case 0: {
        const bool v = In.Flag();
        WriteChecked(
            path, [&](bool a) { s.WriteBool(path, v, a); },
            [&] { return s.ReadBool(path, !v) == v; }, "Boolean");
        break;
      }
      case 1: {
        const auto v = In.Raw<std::int32_t>();
        WriteChecked(
            path, [&](bool a) { s.WriteInteger(path, v, a); },
            [&] { return s.ReadInteger(path, ~v) == v; }, "integer");
        break;
      }
      case 2: {
        const auto v = In.Raw<std::int64_t>();
        WriteChecked(
            path, [&](bool a) { s.WriteInt64(path, v, a); },
            [&] { return s.ReadInt64(path, ~v) == v; }, "64-bit integer");
        break;
      }
      case 3: {
        const auto v = In.Raw<double>();
        WriteChecked(
            path, [&](bool a) { s.WriteFloat(path, v, a); },
            [&] {
              const double back = s.ReadFloat(path, 1.5);
              return std::isnan(v) ? std::isnan(back) : back == v;
            },
            "floating-point number");
        break;
      }
      case 4: {
        const Currency v = Currency::FromRaw(In.Raw<std::int64_t>());
        // The only 8-bit path: the one read back is the path the write widened.
        const AnsiString ansiPath = Utf8ToAnsi(WideStringToUTF8(path));
        const WideString widened = AnsiToWide(ansiPath);
        WriteChecked(
            widened, [&](bool a) { s.WriteCurrency(ansiPath, v, a); },
            [&] { return s.ReadCurrency(widened, Currency::FromRaw(~v.Value)) == v; },
            "currency amount");
        break;
      }
      default: {
        const TDateTime v = MakeDateTime();
        WriteChecked(
            path, [&](bool a) { s.WriteDateTime(path, v, a); },
            [&] { return std::abs(s.ReadDateTime(path, v + 7) - v) * 86400000.0 < 0.5; },
            "date-time");
        break;
      }
    }
  }

  // A date-time of whole milliseconds between the years 1 and 9999; a negative value holds its
  // time of day in the fraction after its (negative) day.
  TDateTime MakeDateTime() {
    constexpr std::int32_t FirstDay = -693593;  // 0001-01-01
    constexpr std::int32_t LastDay = 2958465;   // 9999-12-31
    const std::int32_t day =
        FirstDay + static_cast<std::int32_t>(In.Raw<std::uint32_t>() % (LastDay - FirstDay + 1));
    const double time = (In.Raw<std::uint32_t>() % 86400000u) / 86400000.0;
    return day >= 0 ? day + time : day - time;
  }

  void WriteTexts(const WideString& path) {
    IArbel& s = *Storage;
    switch (In.Below(3)) {
      case 0: {
        const AnsiString v = In.Bytes(64);
        WriteChecked(
            path, [&](bool a) { s.WriteString(path, v, a); },
            [&] { return s.ReadString(path, v + "?") == v; }, "string");
        break;
      }
      case 1: {
        const WideString v = MakeWide(In);
        WriteChecked(
            path, [&](bool a) { s.WriteWideString(path, v, a); },
            [&] { return s.ReadWideString(path, v + u"?") == v; }, "wide string");
        break;
      }
      default: {
        const auto v = In.Raw<TColor>();
        WriteChecked(
            path, [&](bool a) { s.WriteColor(path, v, a); },
            [&] { return s.ReadColor(path, ~v) == v; }, "colour");
        break;
      }
    }
  }

  void WriteBinary(const WideString& path) {
    IArbel& s = *Storage;
    const std::string bytes = In.Bytes(96);
    if (In.Flag()) {
      WriteChecked(
          path,
          [&](bool a) {
            s.WriteBuffer(path, bytes.data(), static_cast<std::int32_t>(bytes.size()), a);
          },
          [&] {
            std::string back(bytes.size() + 1, '\0');
            const std::int32_t n =
                s.ReadBuffer(path, back.data(), static_cast<std::int32_t>(back.size()));
            back.resize(static_cast<std::size_t>(std::max(n, 0)));
            return back == bytes;
          },
          "buffer");
      return;
    }
    TMemoryStream source;
    source.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    source.SetPosition(In.Below(static_cast<std::uint32_t>(bytes.size() + 1)));
    WriteChecked(
        path, [&](bool a) { s.WriteStream(path, &source, a); },
        [&] {
          TMemoryStream back;
          const std::int32_t n = s.ReadStream(path, &back);
          return n == static_cast<std::int32_t>(bytes.size()) && back.Size() == n &&
                 std::string_view(reinterpret_cast<const char*>(back.Memory()),
                                  static_cast<std::size_t>(n)) == bytes;
        },
        "stream");
  }

  void WriteGeometry(const WideString& path) {
    IArbel& s = *Storage;
    if (In.Flag()) {
      const TPoint v{In.Raw<std::int32_t>(), In.Raw<std::int32_t>()};
      WriteChecked(
          path, [&](bool a) { s.WritePoint(path, v, a); }, [&] { return s.ReadPoint(path) == v; },
          "point");
      return;
    }
    const TRect v{In.Raw<std::int32_t>(), In.Raw<std::int32_t>(), In.Raw<std::int32_t>(),
                  In.Raw<std::int32_t>()};
    WriteChecked(
        path, [&](bool a) { s.WriteRect(path, v, a); }, [&] { return s.ReadRect(path) == v; },
        "rectangle");
  }

  // A list replaces all the key's slots; with Append set its lines follow them.
  void WriteStrings(const WideString& path) {
    TStringList lines;
    for (std::uint32_t i = In.Below(5); i > 0; --i) lines.Add(In.Bytes(24));
    const bool append = In.Flag();
    const TXMLItem* before = S().ResolvePath(path, false);
    const std::int32_t slots = before ? TStorageCore::ValueCount(before) : 0;
    Storage->WriteStrings(path, &lines, append);
    const TXMLItem* after = S().ResolvePath(path, false);
    if (!after || (before && before != after)) return;
    TStringList back;
    const std::int32_t count = Storage->ReadStrings(path, &back, true);
    if (append) {
      // Without a key at the path before, the lines may still have gone to an existing key.
      Check(!before || count == slots + lines.Count(), "appended lines");
      return;
    }
    Check(count == lines.Count(), "the number of lines read back");
    for (std::int32_t i = 0; i < count; ++i) Check(back.Get(i) == lines.Get(i), "a line");
  }

  void WriteEnumsAndSets(const WideString& path) {
    IArbel& s = *Storage;
    if (In.Flag()) {
      const std::uint8_t ordinal = In.Byte() % 12;
      if (ordinal > static_cast<std::uint8_t>(TShade::Grey)) {
        const std::size_t before = CheckTree();
        try {
          s.WriteEnum(path, TypeInfo<TShade>(), &ordinal, false);
          Check(false, "an ordinal outside the enumeration was stored");
        } catch (const EArbelvault&) {
        }
        Check(CheckTree() == before, "a refused enumeration value changed the tree");
        return;
      }
      const auto v = static_cast<TShade>(ordinal);
      WriteChecked(
          path, [&](bool a) { WriteEnumValue(s, path, v, a); },
          [&] {
            TShade back = v == TShade::Red ? TShade::Grey : TShade::Red;
            ReadEnumValue(s, path, back);
            return back == v;
          },
          "enumeration");
      return;
    }
    TShades v;
    const std::uint16_t bits = In.Raw<std::uint16_t>();
    for (int e = 0; e <= static_cast<int>(TShade::Grey); ++e) {
      if (bits >> e & 1) v.Include(static_cast<TShade>(e));
    }
    WriteChecked(
        path, [&](bool a) { WriteSetValue(s, path, v, a); },
        [&] {
          TShades back{TShade::Black};
          ReadSetValue(s, path, back);
          return back == v;
        },
        "set");
  }

  // Any read of any path: whatever the slot holds, the read gives a value or the one error it
  // raises for such a text (EIntOverflow for bytes that are no UTF-8, EArbelvault for a set
  // element the type lacks), and changes nothing.
  void ReadAnything(const WideString& path) {
    Reading();
    IArbel& s = *Storage;
    switch (In.Below(12)) {
      case 0:
        s.ReadBool(path, false);
        break;
      case 1:
        s.ReadInteger(path, 0);
        break;
      case 2:
        s.ReadInt64(path, 0);
        break;
      case 3:
        s.ReadFloat(path, 0);
        break;
      case 4:
        s.ReadCurrency(path, Currency{});
        break;
      case 5:
        s.ReadDateTime(path, 0);
        break;
      case 6:
        s.ReadString(path, "");
        break;
      case 7:
        try {
          s.ReadWideString(path, u"");
        } catch (const EIntOverflow&) {
          // The stored bytes are no UTF-8 the decoder takes.
        }
        break;
      case 8:
        s.ReadColor(path, 0);
        break;
      case 9: {
        char buffer[16];
        const auto size = static_cast<std::int32_t>(In.Below(sizeof buffer + 1));
        Check(s.ReadBuffer(path, buffer, size) <= 16, "ReadBuffer");
        break;
      }
      case 10:
        s.ReadPoint(path);
        s.ReadRect(path);
        break;
      default: {
        TShades set;
        try {
          ReadSetValue(s, path, set);
        } catch (const EArbelvault&) {
          // The stored text names no element of the set's type.
        }
        TShade shade = TShade::Red;
        ReadEnumValue(s, path, shade);
        break;
      }
    }
  }

  TFuzzInput& In;
  const TFolder& Folder;
  const std::string FileName;
  const bool Foreign;
  IArbelPtr Storage;
  // The tree is the one read from the file, which the storage has not written since.
  bool FTreeAsRead = true;
  std::size_t FElements = 0;
  bool FReading = false;
  bool FModifiedBefore = false;
  std::size_t FElementsBefore = 0;
};

// The steps in the order of their draws, which the corpus's inputs were made with: a new step
// goes at the end.
const TSession::TStep TSession::Steps[] = {
    {"CreateKey", [](TSession& t, const WideString& p) { t.Storage->CreateKey(p); }},
    {"DeleteKey", [](TSession& t, const WideString& p) { t.Storage->DeleteKey(p, t.In.Flag()); }},
    {"KeyExists",
     [](TSession& t, const WideString& p) {
       t.Reading();
       Check(t.Storage->KeyExists(p) == (t.S().ResolvePath(p, false) != nullptr), "KeyExists");
     }},
    {"OpenKey", [](TSession& t, const WideString& p) { t.OpenKey(p); }},
    {"GetCurrentPath", [](TSession& t, const WideString&) { t.CurrentPathOpensTheCurrentKey(); }},
    {"GetKeyNames", [](TSession& t, const WideString& p) { t.ListedNamesOpenTheirKeys(p); }},
    {"a move", [](TSession& t, const WideString&) { t.Move(); }},
    {"ValueExists", [](TSession& t, const WideString& p) { t.ValueExists(p); }},
    {"a cursor move", [](TSession& t, const WideString&) { t.CursorMove(); }},
    {"DeleteValue",
     [](TSession& t, const WideString& p) { t.Storage->DeleteValue(p, t.In.Flag()); }},
    {"GetValueType",
     [](TSession& t, const WideString& p) {
       t.Reading();
       Check(t.Storage->GetValueType(p) == dtBuffer || t.Foreign,
             "a value type without a type attribute");
     }},
    {"ReadValue",
     [](TSession& t, const WideString& p) {
       t.Reading();
       Check(t.Storage->ReadValue(p) == Variant(t.S().ReadRawValue(p)), "ReadValue");
     }},
    {"Flush", [](TSession& t, const WideString&) { t.Flush(); }},
    {"Reload", [](TSession& t, const WideString&) { t.Reload(); }},
    {"a reopening", [](TSession& t, const WideString&) { t.Reopen(); }},
    {"a scalar write", [](TSession& t, const WideString& p) { t.WriteScalars(p); }},
    {"a text write", [](TSession& t, const WideString& p) { t.WriteTexts(p); }},
    {"a binary write", [](TSession& t, const WideString& p) { t.WriteBinary(p); }},
    {"a geometry write", [](TSession& t, const WideString& p) { t.WriteGeometry(p); }},
    {"WriteStrings", [](TSession& t, const WideString& p) { t.WriteStrings(p); }},
    {"an enumeration or set write",
     [](TSession& t, const WideString& p) { t.WriteEnumsAndSets(p); }},
};

const TSession::TStep TSession::ReadStep = {
    "a read", [](TSession& t, const WideString& p) { t.ReadAnything(p); }};

std::uint32_t TSession::StepCount() { return static_cast<std::uint32_t>(std::size(Steps)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput in(std::string_view(reinterpret_cast<const char*>(data), size));
  const TFolder folder;
  const std::uint8_t start = in.Byte();
  TSession(in, folder, start & 1 ? "settings.xsl" : "settings.xml", start & 2).Run();
  return 0;
}
