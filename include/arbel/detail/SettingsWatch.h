// The machinery behind Settings::watch (arbel/Settings.h): the list of watches a storage's
// handles share, how a change's path is matched against a watch's prefix, and the waits of the
// watch loop on the storage's descriptor and on a stop request. Not for hosts to use directly:
// its names may change with any release. Settings.h includes it.
#pragma once

#include "arbel/rtl/Config.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"

namespace arbel::detail {

// The message of the error raised here.
inline constexpr const char* WatchLoopError = "Cannot make a descriptor for the watch loop: %s";

// What happened to a key (Settings::ChangeKind).
enum class SettingsChangeKind { appeared, changed, gone };

// One change as the callbacks see it (Settings::Change).
struct SettingsChange {
  std::string path;  // the key's full path, UTF-8: "\\Theme\\Name", "\\" for the root
  SettingsChangeKind kind;
  // The texts of the key's value slots after the change, in order, as get<std::vector<
  // std::string>> gives them; empty for a key that went (and for one without slots).
  std::vector<std::string> values;
};

// The names of a path, without the backslashes; a leading one, a trailing one and empty
// segments are passed over.
inline std::vector<std::string_view> PathNames(std::string_view path) {
  std::vector<std::string_view> names;
  while (!path.empty()) {
    const std::size_t end = path.find('\\');
    const std::string_view name = path.substr(0, end);
    if (!name.empty()) names.push_back(name);
    path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
  }
  return names;
}

// Whether the key of the path is the prefix's key or lies below it: name by name, ignoring case
// as paths do (\AB does not lie below \A; everything lies below the root).
inline bool PathAtOrBelow(std::string_view path, const std::vector<std::string>& prefix) {
  const std::vector<std::string_view> names = PathNames(path);
  if (names.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (!AnsiSameText(Utf8ToAnsi(names[i]), Utf8ToAnsi(prefix[i]))) return false;
  }
  return true;
}

// The watches of one storage, shared by its handles. The loop holds Lock while it updates the
// storage and calls back; it is recursive, so that a callback may use the handle, which takes it
// too.
class WatchList {
 public:
  using Callback = std::function<void(const SettingsChange&)>;
  struct Entry {
    std::vector<std::string> Prefix;  // the prefix's names
    Callback Call;
    std::size_t Id = 0;
  };

  std::size_t Add(std::string_view prefix, Callback call) {
    std::vector<std::string> names;
    for (const std::string_view name : PathNames(prefix)) names.emplace_back(name);
    const std::lock_guard<std::mutex> guard(FEntriesLock);
    FEntries.push_back(
        std::make_shared<const Entry>(Entry{std::move(names), std::move(call), ++FLastId}));
    return FLastId;
  }
  void Remove(std::size_t id) {
    const std::lock_guard<std::mutex> guard(FEntriesLock);
    std::erase_if(FEntries, [id](const auto& entry) { return entry->Id == id; });
  }
  // The watches as they are now: a delivery goes through these, whatever its callbacks add.
  std::vector<std::shared_ptr<const Entry>> Entries() const {
    const std::lock_guard<std::mutex> guard(FEntriesLock);
    return FEntries;
  }
  // Whether the watch is still there: one that a callback removed gets no later call.
  bool Holds(std::size_t id) const {
    const std::lock_guard<std::mutex> guard(FEntriesLock);
    return std::any_of(FEntries.begin(), FEntries.end(),
                       [id](const auto& entry) { return entry->Id == id; });
  }

  std::recursive_mutex Lock;

 private:
  mutable std::mutex FEntriesLock;
  std::vector<std::shared_ptr<const Entry>> FEntries;
  std::size_t FLastId = 0;
};

// An eventfd that becomes readable when a stop is requested, so that the loop's wait on the
// storage's descriptor ends at once. EArbelvault when the system gives no descriptor.
class StopWake {
 public:
  explicit StopWake(std::stop_token stop) : FHandle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (FHandle < 0) throw EArbelvault(Format(WatchLoopError, {std::strerror(errno)}));
    FWake.emplace(std::move(stop), Waker{FHandle});
  }
  // The stop callback goes first: its end waits for a wake that another thread is giving.
  ~StopWake() {
    FWake.reset();
    if (FHandle >= 0) close(FHandle);
  }
  StopWake(const StopWake&) = delete;
  StopWake& operator=(const StopWake&) = delete;
  int Handle() const { return FHandle; }

 private:
  struct Waker {
    int Handle;
    void operator()() const noexcept {
      const std::uint64_t one = 1;
      if (Handle >= 0) (void)!write(Handle, &one, sizeof one);
    }
  };
  int FHandle;
  std::optional<std::stop_callback<Waker>> FWake;
};

// Waits until the handle is readable, the wake descriptor is (when it is one, >= 0), or the
// timeout passes (none: no limit). A signal that interrupts the wait ends it early.
inline void WaitForEvent(int handle, int wake, std::optional<std::chrono::milliseconds> timeout) {
  pollfd waits[2] = {{handle, POLLIN, 0}, {wake, POLLIN, 0}};
  const int count = wake >= 0 ? 2 : 1;
  constexpr std::int64_t Longest = std::numeric_limits<int>::max();
  const int ms =
      timeout ? static_cast<int>(std::clamp<std::int64_t>(timeout->count(), 0, Longest)) : -1;
  (void)::poll(waits, static_cast<nfds_t>(count), ms);
}

}  // namespace arbel::detail
