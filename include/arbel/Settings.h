// arbel::Settings: a C++ handle on one storage, for hosts that would rather write
// `settings.get<int>("\\Window\\Left", 0)` than spell out the interface's calls. Paths are UTF-8
// std::string_view, reads come back as std::optional<T> or with a fallback, key names as
// std::vector<std::string>, a key's value slots as an input range.
//
// Header-only and non-virtual: it never changes the interface's vtable. Every member is one or a
// few calls of IArbel and adds no behaviour of its own but the checks of the conversions it
// makes (integers, buffer sizes, the currency's 8-bit path); how each C++ type maps onto the
// interface is in arbel/detail/SettingsKinds.h. Otherwise what a call does (which slot it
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
//
// arbel::DateTime and arbel::Color are declared in arbel/SettingsTypes.h, included here.
//
// Watching for other programs' changes (arbel/ArbelWatch.h) calls back with each changed key
// below a prefix, from the program's own event loop or from a thread:
//
//   settings.watch("\\Theme", [&](const arbel::Settings::Change& change) { ... });
//   loop.add_reader(settings.watch_handle(), [&] { settings.poll(); });   // an event loop
//   std::jthread watcher = settings.start_watching();                     // or a thread
#pragma once

#include "arbel/rtl/Config.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "arbel/Arbel.h"
#include "arbel/ArbelMerge.h"
#include "arbel/ArbelReading.h"
#include "arbel/ArbelWatch.h"
#include "arbel/SettingsTypes.h"
#include "arbel/detail/SettingsKinds.h"
#include "arbel/detail/SettingsWatch.h"
#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

// A handle on one storage. Holds one counted reference: copies share the storage, like the smart
// pointer they hold, and the watches of watch(). The last reference released flushes unsaved
// changes; a failure of that final flush reaches the code that destroys the handle, unless
// another exception is already unwinding the stack (it is swallowed then: call flush() first to
// see it). Used from one thread at a time, like the storage; while a thread runs the watch loop
// (run, start_watching), every other use takes lock() first.
//
// Paths are UTF-8 (Utf8ToWide of arbel/rtl/Strings.h: a byte that starts no valid sequence
// becomes U+FFFD): "\\Window\\Left" from the root, "Left" from the current key, with the special
// segments of Arbel.h. Every member but the constructors requires a handle that holds a storage:
// one that has been moved from may only be destroyed or assigned to.
//
// The current key and the value cursor are the storage's (Arbel.h). No member moves either but
// open() and walking values() (the current key and the cursor), the removals and reload() (as
// DeleteKey, DeleteValue and Reload move them), set() of a string list on the current key (as
// WriteStrings resets the cursor), and flush() with merging on, which may move the current key to
// the root and resets the cursor. Reads and writes on the current key use the slot at the cursor,
// as the interface's do. Every member passes the interface's exceptions through unchanged, and
// std::bad_alloc when memory runs out.
class Settings {
 public:
  // The storage of the file, a new document when the file does not exist (written at the first
  // flush); an empty name keeps it in memory only. The name's bytes are used as they are. The
  // root is the current key, cursor 0. Merging on flush is on unless merge is false: a flush
  // then applies this handle's changes to what other programs wrote to the file meanwhile,
  // instead of writing its whole tree over theirs (arbel/ArbelMerge.h). A flush refuses to write
  // over a file that is not XML (broken()) unless refuseBroken is false. EArbelvault when an
  // existing file cannot be read.
  static Settings Open(std::string_view fileName, bool merge = true, bool refuseBroken = true) {
    Settings settings(CreateArbel(AnsiString(fileName)));
    settings.set_merging(merge);
    settings.set_refuse_broken(refuseBroken);
    return settings;
  }

  // Shares the reference the pointer holds, which must be a storage (not null), with no watches:
  // handles made from one pointer this way do not share their watches, as copies do. Changes
  // nothing.
  explicit Settings(IArbelPtr storage)
      : FStorage(std::move(storage)), FWatches(std::make_shared<detail::WatchList>()) {}

  // The interface itself, for the calls this handle does not wrap (forms, objects, the moves).
  IArbel& storage() const noexcept { return *FStorage; }
  // The smart pointer that holds the storage, to share it with code that takes one.
  const IArbelPtr& handle() const noexcept { return FStorage; }

  // The value at path, or nothing when the key holds no value (ValueExists) or its text is no
  // value of T. A string list is there, possibly empty, whenever the key exists. An integer
  // type other than std::int32_t and std::int64_t raises EIntOverflow for a stored number it
  // cannot hold. Creates nothing.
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
  // missing, enumerations when the text names no identifier. Raises as get(path). Creates
  // nothing.
  template <detail::Storable T>
  T get(std::string_view path, const T& fallback) const {
    using Stored = detail::StoredType<T>;
    return static_cast<T>(detail::Kind<Stored>::Read(*FStorage, Path(path), Stored(fallback)));
  }

  // Stores value at path, replacing the addressed slot (the cursor's slot on the current key,
  // the first slot of any other key; the slot is added when the key has none), and creates the
  // missing keys. A string list replaces all the key's slots (an empty list deletes them). Raises
  // EIntOverflow for an integer beyond the 64-bit range or a buffer of 2 GiB or more, EConvertError
  // for a currency whose path holds a character the ANSI code page lacks (the interface takes
  // that path in 8 bits), and the interface's errors for enumerations, sets and long buffers;
  // nothing is stored then.
  template <detail::Storable T>
  void set(std::string_view path, const T& value) {
    detail::Kind<detail::StoredType<T>>::Write(*FStorage, Path(path), value, false);
  }

  // Stores value in a new slot after the key's last slot (a string list: one slot per line),
  // creating the missing keys. Raises as set().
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

  // Whether the key at path exists (KeyExists).
  bool exists(std::string_view path) const { return FStorage->KeyExists(Path(path)); }
  // Whether the key at path holds at least one value slot (ValueExists).
  bool has_value(std::string_view path) const { return FStorage->ValueExists(Path(path)); }

  // The names of the key's sub-keys in their order, UTF-8 (the interface hands them out in the
  // ANSI code page); empty when the key is missing. Each name opens its key again as a path.
  std::vector<std::string> keys(std::string_view path = {}) const {
    TStringList names;
    FStorage->GetKeyNames(&names, Path(path));
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(names.Count()));
    for (std::int32_t i = 0; i < names.Count(); ++i) {
      result.push_back(WideToUtf8(AnsiToWide(names.Get(i))));
    }
    return result;
  }

  // The three removals do nothing where the path leads nowhere. When the current key lies at or
  // below a key that loses children, that key becomes the current key (cursor 0).
  // Deletes the key with everything below it (the root: all its sub-keys).
  void remove(std::string_view path) { FStorage->DeleteKey(Path(path), true); }
  // Deletes the key's sub-keys and keeps its values.
  void remove_subkeys(std::string_view path) { FStorage->DeleteKey(Path(path), false); }
  // Deletes all the key's values and keeps its sub-keys; on the current key the cursor goes
  // back to 0.
  void remove_values(std::string_view path) { FStorage->DeleteValue(Path(path), true); }

  // Makes the key the current key, cursor 0, creating it and the keys above when create is set.
  // False, with the current key and the cursor unchanged, when it does not exist (or a special
  // segment leads nowhere).
  bool open(std::string_view path, bool create = false) {
    return FStorage->OpenKey(Path(path), create);
  }
  // The current key's full path, UTF-8, "\\" for the root; it opens the key again.
  std::string current_path() const { return WideToUtf8(FStorage->GetCurrentPath()); }

  // Writes the file if anything changed (Flush). With merging on and the file changed on disk,
  // the storage then holds the merged tree: the current key stays where its path still leads
  // (else the root is current) and the cursor is 0. EArbelvault when the file cannot be
  // written: the old file stays intact and the changes stay unsaved.
  void flush() { FStorage->Flush(); }

  // Merging on flush (IArbelMerge of arbel/ArbelMerge.h): on for a handle made by Open unless it
  // was asked not to. A storage that does not offer merging ignores set_merging, reports
  // merging() false, file_changed() false and no conflicts. None of them moves anything.
  void set_merging(bool on) {
    if (const IArbelMergePtr merge = Merge()) merge->SetMerging(on);
  }
  bool merging() const {
    const IArbelMergePtr merge = Merge();
    return merge && merge->GetMerging();
  }
  // Whether the file on disk is another version than the one this handle's storage last read or
  // wrote; false for a storage without a file.
  bool file_changed() const {
    const IArbelMergePtr merge = Merge();
    return merge && merge->FileChanged();
  }
  // The number of keys both sides changed in the last flush that merged, where this handle's
  // state won; 0 when the last flush did not merge.
  std::int32_t conflicts() const {
    const IArbelMergePtr merge = Merge();
    return merge ? merge->GetConflictCount() : 0;
  }

  // Where the file as last read is not XML (arbel/ArbelReading.h): the first such place, what is
  // wrong there and what the lenient reading made of it, and the paths (UTF-8) of the keys whose
  // place that reading decided, the first 20 of key_count.
  struct BrokenFile {
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::string text;
    std::vector<std::string> keys;
    std::int32_t key_count = 0;
  };
  // Nothing when the file was read as XML, or has been written since; also for a storage that
  // does not tell (an IArbel without IArbelReading).
  std::optional<BrokenFile> broken() const {
    const IArbelReadingPtr reading = Reading();
    if (!reading || !reading->HasFault()) return std::nullopt;
    BrokenFile fault;
    fault.line = reading->GetFaultLine();
    fault.column = reading->GetFaultColumn();
    fault.text = WideToUtf8(reading->GetFaultText());
    TStringList paths;
    fault.key_count = reading->GetFaultKeys(&paths);
    for (std::int32_t i = 0; i < paths.Count(); ++i) {
      fault.keys.push_back(WideToUtf8(AnsiToWide(paths.Get(i))));
    }
    return fault;
  }
  // Whether a flush refuses to write over a file that broken() finds not to be XML (raising
  // EArbelvault, the file and the changes kept): on for a handle made by Open unless it was asked
  // not to, off for a storage made otherwise. A storage that does not tell ignores it.
  void set_refuse_broken(bool on) {
    if (const IArbelReadingPtr reading = Reading()) reading->SetRefuseBroken(on);
  }
  bool refuses_broken() const {
    const IArbelReadingPtr reading = Reading();
    return reading && reading->GetRefuseBroken();
  }

  // Gives up unsaved changes and reads the file again (Reload); the root becomes the current
  // key, cursor 0. EArbelvault when the file cannot be read: the storage keeps what it held,
  // unsaved changes included, with the root current. The watches are not called for what the
  // file read holds.
  void reload() { FStorage->Reload(); }

  // --- Watching the file for other programs' changes (IArbelWatch of arbel/ArbelWatch.h) ---
  //
  // An update brings the storage up to date with the file when another program's flush (or an
  // editor) changed it, keeping this handle's unsaved changes, and calls every watch whose
  // prefix the changed key lies at or below, once per key: with the key's full path, whether it
  // appeared, changed or went, and the texts of its slots as the update left them. A burst of
  // flushes that lands before an update is seen as one: the callbacks get each key's final
  // value, read from one whole version of the file, never a state between two flushes; all the
  // values of one update are read before its first callback runs. Keys this handle's storage
  // changed itself, and a reload(), call nothing. Callbacks run inside poll(), run() or the
  // thread of start_watching(), holding lock(), and may use the handle freely (also watch and
  // unwatch; a watch removed gets no later call); an exception of a callback ends the update's
  // delivery and leaves the call that ran it. A storage without a file, or one that does not
  // offer watching, never calls back.
  using ChangeKind = detail::SettingsChangeKind;
  using Change = detail::SettingsChange;

  // Adds a watch of the keys at or below prefix, a full path of names ("\\Theme"; "" or "\\"
  // for every key) matched ignoring case, and starts watching the file (its descriptor is made
  // now, so that no change after this call is missed). Returns the watch's number for unwatch.
  // EArbelvault when the system gives no descriptor.
  std::size_t watch(std::string_view prefix, std::function<void(const Change&)> callback) {
    const std::size_t id = FWatches->Add(prefix, std::move(callback));
    try {
      (void)watch_handle();
    } catch (...) {
      FWatches->Remove(id);
      throw;
    }
    return id;
  }
  // Removes the watch (nothing when there is no such watch). From another thread than the loop's,
  // waits until a delivery that is running has ended.
  void unwatch(std::size_t id) {
    const std::lock_guard<std::recursive_mutex> guard(FWatches->Lock);
    FWatches->Remove(id);
  }

  // The descriptor an event loop waits on for reading, then calls poll() (IArbelWatch::
  // GetWatchHandle: it wakes on changes, or every WatchPollIntervalMs where the file system does
  // not tell of changes). Owned by the storage; -1 for a storage without a file. Takes lock(),
  // as watch() does, so that both may be called while a thread runs the loop.
  int watch_handle() const {
    const std::lock_guard<std::recursive_mutex> guard(FWatches->Lock);
    const IArbelWatchPtr watcher = Watcher();
    return watcher ? watcher->GetWatchHandle() : -1;
  }
  // Waits up to timeout for the descriptor to become readable (0: not at all), then updates the
  // storage and calls the watches. Returns the number of callbacks made. Raises what the update
  // raises (EArbelvault when the file cannot be read or its folder is gone: nothing changed then)
  // and what a callback raises.
  std::size_t poll(std::chrono::milliseconds timeout = std::chrono::milliseconds::zero()) {
    const int handle = watch_handle();
    if (handle < 0) return 0;
    if (timeout > std::chrono::milliseconds::zero()) detail::WaitForEvent(handle, -1, timeout);
    const IArbelWatchPtr watcher = Watcher();
    return Deliver(*watcher);
  }
  // The watch loop on the calling thread: an update at once, then one each time the descriptor
  // becomes readable, until stop is requested (which ends a wait at once). Returns at once for a
  // storage without a file. Raises what poll() raises, which ends the loop.
  void run(std::stop_token stop) { Loop(stop, nullptr); }
  // Starts a thread that runs the watch loop on a handle of its own (a copy of this one) until
  // the returned thread is destroyed or asked to stop, which ends the loop and joins it. The
  // callbacks run on that thread, so every other use of the storage takes lock() meanwhile. An
  // error of an update or a callback goes to on_error, which must not raise (without one it is
  // dropped), and the loop goes on at the next change: a file that could not be read is tried
  // again, a folder that is gone is looked for every WatchPollIntervalMs. When the thread holds
  // the last handle on the storage at its end, it flushes it, and a failure of that flush is
  // dropped (flush() before to see it).
  std::jthread start_watching(std::function<void(std::exception_ptr)> on_error = {});
  // The lock the watch loop holds while it updates the storage and calls back. While a thread
  // runs the loop, take it around every other use of the storage. Recursive: a callback that
  // takes it again does not wait for itself.
  std::unique_lock<std::recursive_mutex> lock() const {
    return std::unique_lock<std::recursive_mutex>(FWatches->Lock);
  }

  class ValueIterator;
  class ValueRange;
  // The strings of all the key's value slots as stored (ReadString: a&b, where text() gives the
  // held a&amp;b), from the first to the last. Walking the range moves the storage: begin()
  // makes the key the current key (OpenKey) and its first slot the cursor's (FirstValue), each
  // step moves the cursor on (NextValue), and the key stays current afterwards. A missing key
  // gives an empty range and moves nothing. An input range: walk it once (a relative path is
  // resolved by begin() from the key current then). It refers to this handle's storage and must
  // not outlive it.
  ValueRange values(std::string_view path) const;

 private:
  static WideString Path(std::string_view path) { return Utf8ToWide(path); }
  IArbelMergePtr Merge() const {
    void* merge = nullptr;
    if (FStorage->QueryInterface(IID_IArbelMerge, &merge) != S_OK) return {};
    return IArbelMergePtr::Adopt(static_cast<IArbelMerge*>(merge));
  }
  IArbelReadingPtr Reading() const {
    void* reading = nullptr;
    if (FStorage->QueryInterface(IID_IArbelReading, &reading) != S_OK) return {};
    return IArbelReadingPtr::Adopt(static_cast<IArbelReading*>(reading));
  }
  IArbelWatchPtr Watcher() const {
    void* watcher = nullptr;
    if (FStorage->QueryInterface(IID_IArbelWatch, &watcher) != S_OK) return {};
    return IArbelWatchPtr::Adopt(static_cast<IArbelWatch*>(watcher));
  }
  std::size_t Deliver(IArbelWatch& watcher);
  // The copy of a handle that the loop's thread holds.
  class LoopHandle;
  // The watch loop; with report, errors go there and the loop goes on, else they leave it.
  void Loop(std::stop_token stop, std::function<void(std::exception_ptr)>* report);

  IArbelPtr FStorage;
  std::shared_ptr<detail::WatchList> FWatches;
};

// An input iterator over the slot texts of the current key; equal to std::default_sentinel at
// the end. A default-made iterator is at the end.
class Settings::ValueIterator {
 public:
  using value_type = std::string;
  using difference_type = std::ptrdiff_t;
  using iterator_concept = std::input_iterator_tag;

  ValueIterator() = default;
  // Moves the cursor to the current key's first slot (FirstValue); at the end when the key has
  // none. The storage must outlive the iterator.
  explicit ValueIterator(IArbel* storage) : FStorage(storage) {
    FStorage->FirstValue();
    if (!FStorage->ValueExists(WideString())) FStorage = nullptr;
  }

  // The string of the slot at the cursor as stored (ReadString), like get<std::string>. Not at
  // the end.
  std::string operator*() const { return FStorage->ReadString(WideString(), AnsiString()); }
  // Moves the cursor to the next slot (NextValue); past the last slot, the iterator is at the end
  // and the cursor stays on the last slot. Not at the end.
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

// The range values() gives: the storage and the path, resolved when the walk begins.
class Settings::ValueRange {
 public:
  ValueRange(IArbel* storage, WideString path) : FStorage(storage), FPath(std::move(path)) {}
  // Opens the key at the path (the current key and cursor move there) and starts at its first
  // slot; the end, with nothing moved, when the key does not exist.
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

// Released at the thread's end without raising, since nothing could catch the error of a final
// flush there.
class Settings::LoopHandle {
 public:
  explicit LoopHandle(const Settings& settings) : FSettings(settings) {}
  LoopHandle(LoopHandle&&) = default;
  LoopHandle& operator=(LoopHandle&&) = delete;
  ~LoopHandle() noexcept {
    try {
      FSettings.reset();
    } catch (...) {  // NOLINT(bugprone-empty-catch): see above
    }
  }
  Settings& operator*() { return *FSettings; }

 private:
  std::optional<Settings> FSettings;
};

inline std::jthread Settings::start_watching(std::function<void(std::exception_ptr)> on_error) {
  return std::jthread(
      [handle = LoopHandle(*this), report = std::move(on_error)](std::stop_token stop) mutable {
        (*handle).Loop(stop, report ? &report : nullptr);
      });
}

// The changes are taken from the interface, and the values read, before the first callback, which
// may use the storage and so change what the interface's list and the tree hold.
inline std::size_t Settings::Deliver(IArbelWatch& watcher) {
  const std::lock_guard<std::recursive_mutex> guard(FWatches->Lock);
  const std::int32_t count = watcher.Update();
  const auto entries = FWatches->Entries();
  std::vector<std::pair<Change, std::vector<const detail::WatchList::Entry*>>> calls;
  for (std::int32_t i = 0; i < count; ++i) {
    Change change{WideToUtf8(watcher.GetChangePath(i)), ChangeKind::changed, {}};
    const TArbelChange kind = watcher.GetChangeKind(i);
    change.kind = kind == chAppeared ? ChangeKind::appeared
                  : kind == chGone   ? ChangeKind::gone
                                     : ChangeKind::changed;
    std::vector<const detail::WatchList::Entry*> called;
    for (const auto& entry : entries) {
      if (detail::PathAtOrBelow(change.path, entry->Prefix)) called.push_back(entry.get());
    }
    if (called.empty()) continue;
    if (change.kind != ChangeKind::gone) {
      change.values =
          get<std::vector<std::string>>(change.path).value_or(std::vector<std::string>());
    }
    calls.emplace_back(std::move(change), std::move(called));
  }
  std::size_t made = 0;
  for (const auto& [change, called] : calls) {
    for (const detail::WatchList::Entry* entry : called) {
      if (!FWatches->Holds(entry->Id)) continue;
      entry->Call(change);
      ++made;
    }
  }
  return made;
}

inline void Settings::Loop(std::stop_token stop, std::function<void(std::exception_ptr)>* report) {
  const int handle = watch_handle();
  if (handle < 0) return;
  const IArbelWatchPtr watcher = Watcher();
  const detail::StopWake wake(stop);
  while (!stop.stop_requested()) {
    try {
      Deliver(*watcher);
    } catch (...) {
      if (!report) throw;
      (*report)(std::current_exception());
    }
    detail::WaitForEvent(handle, wake.Handle(), std::nullopt);
  }
}

}  // namespace arbel
