// arbel::Settings: a C++ handle on one storage, for hosts that would rather write
// `settings.get<int>("\\Window\\Left", 0)` than spell out the interface's calls. Paths are UTF-8
// std::string_view, reads come back as std::optional<T> or with a fallback, key names as
// std::vector<std::string>, a key's value slots as an input range.
//
// Header-only and non-virtual: it never changes the interface's vtable. Every member is one or a
// few calls of IArbel and adds no behaviour of its own; what a call does (which slot it
// addresses, what a read of a missing key gives) is the interface's, and the library's
// exceptions (EArbelvault and the platform layer's) pass through unchanged.
//
//   arbel::Settings settings = arbel::Settings::Open("app.xml");
//   settings.set("\\Window\\Left", 10);
//   int left = settings.get<int>("\\Window\\Left", 0);
//   std::optional<std::string> file = settings.get<std::string>("\\Recent\\File");
//   for (const std::string& text : settings.values("\\Recent\\File")) { ... }
//
// Value kinds, the C++ type that get<T> and set use, and the interface methods behind them:
//
//   bool                                  ReadBool / WriteBool
//   std::int32_t                          ReadInteger / WriteInteger
//   std::int64_t                          ReadInt64 / WriteInt64
//   every other integer type              ReadInt64 / WriteInt64, checked: a value that does
//     (signed char, short, unsigned, ...)   not fit raises EIntOverflow
//   double (float converts)               ReadFloat / WriteFloat
//   arbel::Currency                       ReadCurrency / WriteCurrency
//   arbel::DateTime                       ReadDateTime / WriteDateTime
//   arbel::Color                          ReadColor / WriteColor
//   std::string (set: any string view)    ReadString / WriteString (bytes in the ANSI code page,
//                                         which is UTF-8 unless the host changed it)
//   std::u16string                        ReadWideString / WriteWideString
//   arbel::TPoint, arbel::TRect           ReadPoint / WritePoint, ReadRect / WriteRect
//   std::vector<std::byte> (set: any      ReadStream / WriteBuffer
//     std::span<const std::byte>)
//   std::vector<std::string>              ReadStrings / WriteStrings (one slot per line, all
//                                         the key's slots)
//   an enumeration E of ARBEL_DECLARE_ENUM ReadEnum / WriteEnum (by identifier)
//   arbel::TSet<E>                        ReadSet / WriteSet (by element identifiers)
#pragma once

#include "arbel/rtl/Config.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "arbel/Arbel.h"
#include "arbel/ArbelHelpers.h"
#include "arbel/ArbelMerge.h"
#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

// A date-time value for get<T> and set: TDateTime itself is a double, which means a number.
struct DateTime {
  TDateTime Value = 0;  // days since 1899-12-30, the time of day as the fraction
  friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
};

// A colour value for get<T> and set: TColor itself is a 32-bit integer, which means a number.
struct Color {
  TColor Value = 0;  // a COLORREF or one of the special and system colours of Colors.h
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

namespace detail {

// The length of the UTF-8 sequence that begins with lead, 0 when lead begins none.
constexpr std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 0;
}

// UTF-8 -> UTF-16. A byte that starts no valid sequence becomes U+FFFD; three-byte sequences
// of surrogates (which the UTF-16 -> UTF-8 direction makes of lone surrogates, and which the
// library stores for characters outside the Basic Multilingual Plane) give the code unit back,
// so no UTF-16 text is lost on the way there and back.
inline std::u16string Utf8ToUtf16(std::string_view s) {
  constexpr char32_t LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t length = Utf8SequenceLength(lead);
    bool valid = length != 0 && i + length <= s.size();
    char32_t cp = valid ? lead & LeadBits[length] : 0;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      valid = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!valid || cp < Smallest[length] || cp > 0x10FFFF) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += length;
  }
  return out;
}

// UTF-16 -> UTF-8; a lone surrogate is written as its three-byte sequence.
inline std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// The reads that take a Default cannot say whether they found a value. Reading twice with two
// different defaults can: a text that does not convert gives each read its own default back.
// Returns nothing when the key holds no value or its text does not convert.
template <class T, class Read>
std::optional<T> ProbeRead(IArbel& storage, const WideString& path, T first, T second, Read read) {
  if (!storage.ValueExists(path)) return std::nullopt;
  T value = read(path, first);
  if (!(value == first)) return value;
  if (read(path, second) == second) return std::nullopt;
  return value;
}

// How each kind of value maps onto the interface. Every Kind<T> has Read (with a fallback),
// Find (nothing when there is no usable value) and Write.
template <class T>
struct Kind;

// Kinds whose read takes a Default: Read is that read; Find probes it with the defaults 0 and 1
// (as integers, since not every compiler takes a double as a template argument).
template <class T, T (IArbel::*ReadMethod)(const WideString&, T),
          void (IArbel::*WriteMethod)(const WideString&, T, bool)>
struct DefaultedKind {
  static T Read(IArbel& s, const WideString& p, T fallback) { return (s.*ReadMethod)(p, fallback); }
  static std::optional<T> Find(IArbel& s, const WideString& p) {
    return ProbeRead<T>(s, p, static_cast<T>(0), static_cast<T>(1),
                        [&](const WideString& path, T d) { return (s.*ReadMethod)(path, d); });
  }
  static void Write(IArbel& s, const WideString& p, T value, bool append) {
    (s.*WriteMethod)(p, value, append);
  }
};

template <>
struct Kind<bool> : DefaultedKind<bool, &IArbel::ReadBool, &IArbel::WriteBool> {};
template <>
struct Kind<std::int32_t>
    : DefaultedKind<std::int32_t, &IArbel::ReadInteger, &IArbel::WriteInteger> {};
template <>
struct Kind<std::int64_t> : DefaultedKind<std::int64_t, &IArbel::ReadInt64, &IArbel::WriteInt64> {};
template <>
struct Kind<double> : DefaultedKind<double, &IArbel::ReadFloat, &IArbel::WriteFloat> {};

template <>
struct Kind<Currency> {
  static Currency Read(IArbel& s, const WideString& p, Currency fallback) {
    return s.ReadCurrency(p, fallback);
  }
  static std::optional<Currency> Find(IArbel& s, const WideString& p) {
    return ProbeRead<Currency>(
        s, p, Currency{0}, Currency{1},
        [&](const WideString& path, Currency d) { return s.ReadCurrency(path, d); });
  }
  // The interface's one 8-bit path: the UTF-8 path is handed over in the ANSI code page.
  static void Write(IArbel& s, const WideString& p, Currency value, bool append) {
    s.WriteCurrency(WideToAnsi(p), value, append);
  }
};

template <>
struct Kind<DateTime> {
  static DateTime Read(IArbel& s, const WideString& p, DateTime fallback) {
    return {s.ReadDateTime(p, fallback.Value)};
  }
  static std::optional<DateTime> Find(IArbel& s, const WideString& p) {
    return ProbeRead<DateTime>(s, p, DateTime{0}, DateTime{1},
                               [&](const WideString& path, DateTime d) {
                                 return DateTime{s.ReadDateTime(path, d.Value)};
                               });
  }
  static void Write(IArbel& s, const WideString& p, DateTime value, bool append) {
    s.WriteDateTime(p, value.Value, append);
  }
};

template <>
struct Kind<Color> {
  static Color Read(IArbel& s, const WideString& p, Color fallback) {
    return {s.ReadColor(p, fallback.Value)};
  }
  static std::optional<Color> Find(IArbel& s, const WideString& p) {
    return ProbeRead<Color>(s, p, Color{0}, Color{1}, [&](const WideString& path, Color d) {
      return Color{s.ReadColor(path, d.Value)};
    });
  }
  static void Write(IArbel& s, const WideString& p, Color value, bool append) {
    s.WriteColor(p, value.Value, append);
  }
};

// Strings never fail to convert: a key without the addressed slot reads as the empty text.
template <>
struct Kind<std::string> {
  static std::string Read(IArbel& s, const WideString& p, const std::string& fallback) {
    return s.ReadString(p, fallback);
  }
  static std::optional<std::string> Find(IArbel& s, const WideString& p) {
    if (!s.ValueExists(p)) return std::nullopt;
    return s.ReadString(p, {});
  }
  static void Write(IArbel& s, const WideString& p, std::string_view value, bool append) {
    s.WriteString(p, AnsiString(value), append);
  }
};

template <>
struct Kind<std::u16string> {
  static std::u16string Read(IArbel& s, const WideString& p, const std::u16string& fallback) {
    return s.ReadWideString(p, fallback);
  }
  static std::optional<std::u16string> Find(IArbel& s, const WideString& p) {
    if (!s.ValueExists(p)) return std::nullopt;
    return s.ReadWideString(p, {});
  }
  static void Write(IArbel& s, const WideString& p, std::u16string_view value, bool append) {
    s.WriteWideString(p, WideString(value), append);
  }
};

// Kinds whose read has no Default: the fallback (or nothing) stands for a key without value.
template <class T, class Derived>
struct UndefaultedKind {
  static T Read(IArbel& s, const WideString& p, const T& fallback) {
    return s.ValueExists(p) ? Derived::Get(s, p) : fallback;
  }
  static std::optional<T> Find(IArbel& s, const WideString& p) {
    if (!s.ValueExists(p)) return std::nullopt;
    return Derived::Get(s, p);
  }
};

template <>
struct Kind<TPoint> : UndefaultedKind<TPoint, Kind<TPoint>> {
  static TPoint Get(IArbel& s, const WideString& p) { return s.ReadPoint(p); }
  static void Write(IArbel& s, const WideString& p, const TPoint& value, bool append) {
    s.WritePoint(p, value, append);
  }
};

template <>
struct Kind<TRect> : UndefaultedKind<TRect, Kind<TRect>> {
  static TRect Get(IArbel& s, const WideString& p) { return s.ReadRect(p); }
  static void Write(IArbel& s, const WideString& p, const TRect& value, bool append) {
    s.WriteRect(p, value, append);
  }
};

// Buffers are read through a stream, which takes however many bytes are stored.
template <>
struct Kind<std::vector<std::byte>>
    : UndefaultedKind<std::vector<std::byte>, Kind<std::vector<std::byte>>> {
  static std::vector<std::byte> Get(IArbel& s, const WideString& p) {
    TMemoryStream stream;
    s.ReadStream(p, &stream);
    const auto* first = reinterpret_cast<const std::byte*>(stream.Memory());
    return std::vector<std::byte>(first, first + stream.Size());
  }
  static void Write(IArbel& s, const WideString& p, std::span<const std::byte> value, bool append) {
    s.WriteBuffer(p, value.data(), static_cast<std::int32_t>(value.size()), append);
  }
};

// A string list is all the slots of a key; it exists when the key does (an empty list when the
// key has no slot).
template <>
struct Kind<std::vector<std::string>> {
  static std::vector<std::string> Get(IArbel& s, const WideString& p) {
    TStringList list;
    s.ReadStrings(p, &list, true);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(list.Count()));
    for (std::int32_t i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
    return lines;
  }
  static std::vector<std::string> Read(IArbel& s, const WideString& p,
                                       const std::vector<std::string>& fallback) {
    return s.KeyExists(p) ? Get(s, p) : fallback;
  }
  static std::optional<std::vector<std::string>> Find(IArbel& s, const WideString& p) {
    if (!s.KeyExists(p)) return std::nullopt;
    return Get(s, p);
  }
  static void Write(IArbel& s, const WideString& p, const std::vector<std::string>& lines,
                    bool append) {
    TStringList list;
    for (const std::string& line : lines) list.Add(line);
    s.WriteStrings(p, &list, append);
  }
};

// Enumerations by identifier. ReadEnum leaves the variable as it is when the text names no
// identifier, which is the fallback; Find probes with two different ordinals.
template <class E>
requires(DeclaredEnumeration<E> && !std::is_same_v<E, bool>) struct Kind<E> {
  static E Read(IArbel& s, const WideString& p, E fallback) {
    ReadEnumValue(s, p, fallback);
    return fallback;
  }
  static std::optional<E> Find(IArbel& s, const WideString& p) {
    constexpr E First = static_cast<E>(0);
    constexpr E Second = static_cast<E>(TOrdinalTraits<E>::Max > 0 ? 1 : 0);
    return ProbeRead<E>(s, p, First, Second,
                        [&](const WideString& path, E d) { return Read(s, path, d); });
  }
  static void Write(IArbel& s, const WideString& p, E value, bool append) {
    WriteEnumValue(s, p, value, append);
  }
};

template <class E>
struct Kind<TSet<E>> : UndefaultedKind<TSet<E>, Kind<TSet<E>>> {
  static TSet<E> Get(IArbel& s, const WideString& p) {
    TSet<E> value;
    ReadSetValue(s, p, value);
    return value;
  }
  static void Write(IArbel& s, const WideString& p, const TSet<E>& value, bool append) {
    WriteSetValue(s, p, value, append);
  }
};

template <class T>
inline constexpr bool IsCharacter =
    std::is_same_v<T, char> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
    std::is_same_v<T, char32_t> || std::is_same_v<T, wchar_t>;

// An integer type other than the two the interface reads and writes (std::int32_t and
// std::int64_t): signed char, short, long long, and every unsigned type. bool and the character
// types are no such integers.
template <class T>
concept OtherInteger = std::integral<T> && !IsCharacter<T> && !std::is_same_v<T, bool> &&
                       !std::is_same_v<T, std::int32_t> && !std::is_same_v<T, std::int64_t>;

inline constexpr const char* ArithmeticOverflow = "Arithmetic overflow";

// Converts between integer types; EIntOverflow when the value does not fit the target.
template <class To, class From>
To CheckedInteger(From value) {
  if (!std::in_range<To>(value)) throw EIntOverflow(ArithmeticOverflow);
  return static_cast<To>(value);
}

// Other integers are stored through the 64-bit kind, whose decimal text is the same as the
// 32-bit kind's, so that every stored number outside the type's range is seen as such. Both
// conversions are checked: storing a std::uint64_t above the 64-bit range, or reading a number
// that the type cannot hold (300 as std::uint8_t, -1 as unsigned), raises EIntOverflow instead
// of cutting the value.
template <OtherInteger T>
struct Kind<T> {
  using Wide = std::int64_t;
  static T Read(IArbel& s, const WideString& p, T fallback) {
    const std::optional<T> found = Find(s, p);
    return found ? *found : fallback;
  }
  static std::optional<T> Find(IArbel& s, const WideString& p) {
    const std::optional<Wide> found = Kind<Wide>::Find(s, p);
    if (!found) return std::nullopt;
    return CheckedInteger<T>(*found);
  }
  static void Write(IArbel& s, const WideString& p, T value, bool append) {
    Kind<Wide>::Write(s, p, CheckedInteger<Wide>(value), append);
  }
};

// The kind a C++ type is stored as: float as double, string views and character pointers as
// strings, byte spans as buffers; every other type as itself.
template <class T>
struct StoredAs {
  using type = T;
};
template <>
struct StoredAs<float> {
  using type = double;
};
template <class T>
requires(std::is_convertible_v<const T&, std::string_view> &&
         !std::is_same_v<T, std::nullptr_t>) struct StoredAs<T> {
  using type = std::string;
};
template <class T>
requires(std::is_convertible_v<const T&, std::u16string_view> &&
         !std::is_same_v<T, std::nullptr_t>) struct StoredAs<T> {
  using type = std::u16string;
};
template <class T>
requires(std::is_convertible_v<const T&, std::span<const std::byte>>) struct StoredAs<T> {
  using type = std::vector<std::byte>;
};

template <class T>
using StoredType = typename StoredAs<std::remove_cvref_t<std::decay_t<T>>>::type;

// A type that get<T> and set accept.
template <class T>
concept Storable = requires {
  Kind<StoredType<T>>::Find;
};

}  // namespace detail

// A handle on one storage. Holds one counted reference (copies share the storage, like the smart
// pointer they hold); the last reference released flushes unsaved changes, and a failure of that
// final flush reaches the code that destroys the handle, unless another exception is already
// unwinding the stack (then it is swallowed; call flush() first to see it).
//
// Paths are UTF-8: "\\Window\\Left" from the root, "Left" from the current key, with the special
// segments of Arbel.h. A handle that has been moved from holds no storage and may only be
// destroyed or assigned to.
class Settings {
 public:
  // The storage of the file, a new document when the file does not exist (written at the first
  // flush); an empty name keeps it in memory only. The name's bytes are used as they are.
  // Merging on flush is on unless merge is false: a flush applies this handle's changes to what
  // other programs wrote to the file meanwhile, instead of writing its whole tree over theirs
  // (arbel/ArbelMerge.h). EArbelvault when an existing file cannot be read.
  static Settings Open(std::string_view fileName, bool merge = true) {
    Settings settings(CreateArbel(AnsiString(fileName)));
    settings.set_merging(merge);
    return settings;
  }

  // Shares the reference the pointer holds; the pointer must hold a storage.
  explicit Settings(IArbelPtr storage) noexcept : FStorage(std::move(storage)) {}

  // The interface itself, for the calls this handle does not wrap (forms, objects, the moves).
  IArbel& storage() const noexcept { return *FStorage; }
  const IArbelPtr& handle() const noexcept { return FStorage; }

  // The value at path, or nothing when the key holds no value (ValueExists) or its text does not
  // convert to T. A string list is there when the key exists.
  template <detail::Storable T>
  std::optional<T> get(std::string_view path) const {
    auto found = detail::Kind<detail::StoredType<T>>::Find(*FStorage, Path(path));
    if (!found) return std::nullopt;
    return static_cast<T>(*std::move(found));
  }

  // The value at path, or fallback. For the kinds whose interface read takes a Default this is
  // that read with fallback as the Default, so strings give the empty text for a key without the
  // addressed slot, numbers give fallback for a text that does not convert. Points, rectangles,
  // buffers and sets give fallback when the key holds no value, string lists when the key is
  // missing, enumerations when the text names no identifier.
  template <detail::Storable T>
  T get(std::string_view path, const T& fallback) const {
    using Stored = detail::StoredType<T>;
    return static_cast<T>(detail::Kind<Stored>::Read(*FStorage, Path(path), Stored(fallback)));
  }

  // Stores value at path, replacing the addressed slot (the cursor's slot on the current key,
  // the first slot of any other key); a string list replaces all the key's slots. Creates the
  // missing keys.
  template <detail::Storable T>
  void set(std::string_view path, const T& value) {
    detail::Kind<detail::StoredType<T>>::Write(*FStorage, Path(path), value, false);
  }

  // Stores value in a new slot after the key's last slot (a string list: one slot per line).
  template <detail::Storable T>
  void append(std::string_view path, const T& value) {
    detail::Kind<detail::StoredType<T>>::Write(*FStorage, Path(path), value, true);
  }

  // The addressed slot's text exactly as held (ReadValue): string values keep one level of
  // escaping (a&b is held as a&amp;b). Nothing when the key holds no value.
  std::optional<std::string> text(std::string_view path) const {
    const WideString p = Path(path);
    if (!FStorage->ValueExists(p)) return std::nullopt;
    return FStorage->ReadValue(p).AsString();
  }

  bool exists(std::string_view path) const { return FStorage->KeyExists(Path(path)); }
  bool has_value(std::string_view path) const { return FStorage->ValueExists(Path(path)); }

  // The names of the key's sub-keys in their order, UTF-8 (the interface hands them out in the
  // ANSI code page); empty when the key is missing. Each name opens its key again as a path.
  std::vector<std::string> keys(std::string_view path = {}) const {
    TStringList names;
    FStorage->GetKeyNames(&names, Path(path));
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(names.Count()));
    for (std::int32_t i = 0; i < names.Count(); ++i) {
      result.push_back(detail::Utf16ToUtf8(AnsiToWide(names.Get(i))));
    }
    return result;
  }

  // Deletes the key with everything below it (the root: all its sub-keys).
  void remove(std::string_view path) { FStorage->DeleteKey(Path(path), true); }
  // Deletes the key's sub-keys and keeps its values.
  void remove_subkeys(std::string_view path) { FStorage->DeleteKey(Path(path), false); }
  // Deletes all the key's values and keeps its sub-keys.
  void remove_values(std::string_view path) { FStorage->DeleteValue(Path(path), true); }

  // Makes the key the current key (creating it and the keys above when create is set); false,
  // with the current key unchanged, when it does not exist.
  bool open(std::string_view path, bool create = false) {
    return FStorage->OpenKey(Path(path), create);
  }
  // The current key's full path, UTF-8.
  std::string current_path() const { return detail::Utf16ToUtf8(FStorage->GetCurrentPath()); }

  // Writes the file if anything changed. EArbelvault when it cannot; the old file stays intact.
  void flush() { FStorage->Flush(); }

  // Merging on flush (IArbelMerge of arbel/ArbelMerge.h): on for a handle made by Open unless it
  // was asked not to. A storage that does not offer merging ignores set_merging, reports
  // merging() false, file_changed() false and no conflicts.
  void set_merging(bool on) {
    if (const IArbelMergePtr merge = Merge()) merge->SetMerging(on);
  }
  bool merging() const {
    const IArbelMergePtr merge = Merge();
    return merge && merge->GetMerging();
  }
  // Whether the file on disk is another version than the one this handle's storage last read or
  // wrote.
  bool file_changed() const {
    const IArbelMergePtr merge = Merge();
    return merge && merge->FileChanged();
  }
  // The keys both sides changed in the last flush that merged; this handle's state won for each.
  std::int32_t conflicts() const {
    const IArbelMergePtr merge = Merge();
    return merge ? merge->GetConflictCount() : 0;
  }
  // Reads the file again, giving up unsaved changes; the root becomes the current key.
  void reload() { FStorage->Reload(); }

  class ValueIterator;
  class ValueRange;
  // The strings of all the key's value slots as stored (ReadString: a&b, where text() gives the
  // held a&amp;b), from the first to the last.
  // Walking the range moves the storage: begin() makes the key the current key (OpenKey) and its
  // first slot the cursor's (FirstValue), each step moves the cursor on (NextValue). A missing key
  // gives an empty range. An input range: walk it once (a relative path is resolved by begin()
  // from the key current then). It refers to this handle's storage and must not outlive it.
  ValueRange values(std::string_view path) const;

 private:
  static WideString Path(std::string_view path) { return detail::Utf8ToUtf16(path); }
  IArbelMergePtr Merge() const {
    void* merge = nullptr;
    if (FStorage->QueryInterface(IID_IArbelMerge, &merge) != S_OK) return {};
    return IArbelMergePtr::Adopt(static_cast<IArbelMerge*>(merge));
  }

  IArbelPtr FStorage;
};

// An input iterator over the slot texts of the current key; equal to std::default_sentinel at
// the end.
class Settings::ValueIterator {
 public:
  using value_type = std::string;
  using difference_type = std::ptrdiff_t;
  using iterator_concept = std::input_iterator_tag;

  ValueIterator() = default;
  // Starts at the first slot of the current key, or at the end when it has none.
  explicit ValueIterator(IArbel* storage) : FStorage(storage) {
    FStorage->FirstValue();
    if (!FStorage->ValueExists(WideString())) FStorage = nullptr;
  }

  // The slot's string as stored (ReadString), like get<std::string>.
  std::string operator*() const { return FStorage->ReadString(WideString(), AnsiString()); }
  ValueIterator& operator++() {
    if (!FStorage->NextValue()) FStorage = nullptr;
    return *this;
  }
  void operator++(int) { ++*this; }
  friend bool operator==(const ValueIterator& it, std::default_sentinel_t) noexcept {
    return it.FStorage == nullptr;
  }

 private:
  IArbel* FStorage = nullptr;  // nothing at the end
};

class Settings::ValueRange {
 public:
  ValueRange(IArbel* storage, WideString path) : FStorage(storage), FPath(std::move(path)) {}
  ValueIterator begin() const {
    return FStorage->OpenKey(FPath, false) ? ValueIterator(FStorage) : ValueIterator();
  }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  IArbel* FStorage;
  WideString FPath;
};

inline Settings::ValueRange Settings::values(std::string_view path) const {
  return ValueRange(FStorage.Get(), Path(path));
}

}  // namespace arbel
