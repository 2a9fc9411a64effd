// Persistent objects, string lists and pointer lists.
//
// TPersistent copies objects through Assign/AssignTo. TStrings holds the operations every string
// list shares (text with line breaks, name=value lines, copying) on top of a few abstract
// primitives; TStringList stores its lines in a vector and, when sorted, keeps them in the order
// of CompareStrings, finding places by binary search. TList is a checked vector of pointers.
#include "arbel/rtl/Classes.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "ObjectMessages.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

// Bulk string operations collect their lines first and pass them to AddLines, which adds them one
// by one in TStrings and merges them in one step in TStringList. Text lookups compare through the
// virtual CompareStrings, so a list's case rule also governs its name=value lines. While FSorted
// is set, FLines must stay in that order, because Find relies on it; calls that would place a line
// at a chosen index therefore throw. Attached objects and TList items are plain pointers that are
// never freed here.
ARBEL_DEFINE_CLASS_INFO(TPersistent, TObject)
ARBEL_DEFINE_CLASS_INFO(TStrings, TPersistent)
ARBEL_DEFINE_CLASS_INFO(TStringList, TStrings)
ARBEL_DEFINE_CLASS_INFO(TList, TObject)

// --- TPersistent ---

TPersistent::~TPersistent() = default;

// The copying is left to the source's AssignTo, so a descendant can support a pair of classes from
// either side: by overriding Assign in the target or AssignTo in the source.
void TPersistent::Assign(const TPersistent* source) {
  if (source == nullptr) {
    throw EConvertError(Format(objmsg::AssignError, {objmsg::AssignNil, ClassName()}));
  }
  source->AssignTo(this);
}

// Reaching this base version means neither class knows the other, so it throws. dest must not be
// null, since its class name goes into the message.
void TPersistent::AssignTo(TPersistent* dest) const {
  throw EConvertError(Format(objmsg::AssignError, {ClassName(), dest->ClassName()}));
}

// --- TStrings ---

namespace {

constexpr std::string_view LineBreak = "\r\n";

// The position of the "=" that ends the name of a name=value line, npos when there is none.
std::size_t NameEnd(std::string_view line) { return line.find('='); }

}  // namespace

TStrings::~TStrings() = default;

// Replaces a line using only the primitives. The object is fetched first because deleting the line
// loses it. For the last line, Insert then receives an index equal to Count, so an implementation
// must accept that as appending.
void TStrings::Put(std::int32_t index, const AnsiString& s) {
  TObject* object = GetObject(index);
  Delete(index);
  Insert(index, s);
  PutObject(index, object);
}

TObject* TStrings::GetObject(std::int32_t) const { return nullptr; }

// Drops the object silently. A list that keeps objects must override this together with GetObject.
void TStrings::PutObject(std::int32_t, TObject*) {}

std::int32_t TStrings::Add(const AnsiString& s) {
  const std::int32_t index = Count();
  Insert(index, s);
  return index;
}

// Uses the index Add returns rather than the last one, since a descendant may place the line
// elsewhere.
std::int32_t TStrings::AddObject(const AnsiString& s, TObject* object) {
  const std::int32_t index = Add(s);
  PutObject(index, object);
  return index;
}

std::int32_t TStrings::IndexOf(std::string_view s) const {
  const std::int32_t count = Count();
  for (std::int32_t i = 0; i < count; ++i) {
    if (CompareStrings(Get(i), s) == 0) return i;
  }
  return -1;
}

// The last line gets a break too: "a" and "b" give "a\r\nb\r\n", six bytes. An empty list gives an
// empty text.
AnsiString TStrings::GetText() const {
  const std::int32_t count = Count();
  std::vector<AnsiString> lines;
  lines.reserve(static_cast<std::size_t>(count));
  std::size_t length = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    lines.push_back(Get(i));
    length += lines.back().size() + LineBreak.size();
  }
  AnsiString text;
  text.reserve(length);
  for (const AnsiString& line : lines) {
    text += line;
    text += LineBreak;
  }
  return text;
}

// CR, LF and the pair CR LF each end one line. "a\r\n\nb" gives "a", an empty line and "b"; a
// break at the very end adds no empty line after it.
void TStrings::SetText(std::string_view text) {
  std::vector<LineEntry> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    lines.push_back({AnsiString(text.substr(start, end - start)), nullptr});
    const bool crLf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
    start = end + (crLf ? 2 : 1);
  }
  Clear();
  AddLines(std::move(lines));
}

AnsiString TStrings::Names(std::int32_t index) const {
  const AnsiString line = Get(index);
  const std::size_t end = NameEnd(line);
  return end == std::string_view::npos ? AnsiString() : line.substr(0, end);
}

// Splits at the first "=", so "a=b=c" yields "b=c" for "a". IndexOfName returns only lines holding
// a "=", which keeps the offset valid. A missing name and an empty value both give the empty text.
AnsiString TStrings::Values(std::string_view name) const {
  const std::int32_t index = IndexOfName(name);
  if (index < 0) return AnsiString();
  const AnsiString line = Get(index);
  return line.substr(NameEnd(line) + 1);
}

// An empty value deletes the line instead of storing "name=". Changing an existing name goes
// through Put, which a sorted TStringList refuses with an exception, while a new name goes through
// Add and is accepted.
void TStrings::SetValue(std::string_view name, std::string_view value) {
  const std::int32_t index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  AnsiString line(name);
  line += '=';
  line += value;
  if (index < 0) {
    Add(line);
  } else {
    Put(index, line);
  }
}

// Returns the first match; lines without "=" are skipped even when their whole text equals the
// name.
std::int32_t TStrings::IndexOfName(std::string_view name) const {
  const std::int32_t count = Count();
  for (std::int32_t i = 0; i < count; ++i) {
    const AnsiString line = Get(i);
    const std::size_t end = NameEnd(line);
    if (end != std::string_view::npos &&
        CompareStrings(std::string_view(line).substr(0, end), name) == 0) {
      return i;
    }
  }
  return -1;
}

void TStrings::Assign(const TPersistent* source) {
  const auto* strings = dynamic_cast<const TStrings*>(source);
  if (strings == nullptr) {
    // A null source also arrives here, as the cast yields null for it, and the base method throws.
    // Any other class gets its chance through AssignTo.
    TPersistent::Assign(source);
    return;
  }
  // Without this return, Clear would empty the source before it is read.
  if (strings == this) return;
  Clear();
  AddStrings(*strings);
}

void TStrings::AddStrings(const TStrings& strings) {
  // Every line is read before any is added: strings may be this list.
  const std::int32_t count = strings.Count();
  std::vector<LineEntry> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) lines.push_back({strings.Get(i), strings.GetObject(i)});
  AddLines(std::move(lines));
}

// The lines are taken by value on purpose: callers move them in, and TStringList's override keeps
// them.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void TStrings::AddLines(std::vector<LineEntry> lines) {
  for (const LineEntry& line : lines) AddObject(line.Text, line.Object);
}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const {
  return AnsiCompareText(a, b);
}

// --- TStringList ---

TStringList::TStringList() = default;
TStringList::~TStringList() = default;

void TStringList::CheckIndex(std::int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw EStringListError(Format(objmsg::ListIndexError, {index}));
  }
}

// Only the text counts: lines with equal text and different objects rank as equal.
bool TStringList::LineLess(const Line& a, const Line& b) const {
  return CompareStrings(a.Text, b.Text) < 0;
}

bool TStringList::LineEqual(const Line& a, const Line& b) const {
  return CompareStrings(a.Text, b.Text) == 0;
}

std::int32_t TStringList::Count() const { return static_cast<std::int32_t>(FLines.size()); }

AnsiString TStringList::Get(std::int32_t index) const {
  CheckIndex(index);
  return FLines[static_cast<std::size_t>(index)].Text;
}

void TStringList::Put(std::int32_t index, const AnsiString& s) {
  if (FSorted) throw EStringListError(objmsg::SortedListError);
  CheckIndex(index);
  FLines[static_cast<std::size_t>(index)].Text = s;
}

TObject* TStringList::GetObject(std::int32_t index) const {
  CheckIndex(index);
  return FLines[static_cast<std::size_t>(index)].Object;
}

void TStringList::PutObject(std::int32_t index, TObject* object) {
  CheckIndex(index);
  FLines[static_cast<std::size_t>(index)].Object = object;
}

void TStringList::Clear() { FLines.clear(); }

std::int32_t TStringList::Add(const AnsiString& s) { return AddObject(s, nullptr); }

// Unsorted lists append at Count and ignore FDuplicates. In a sorted list Find sets index even
// when it fails: adding "b" to "a", "c" gives 1, the place to insert. With dupIgnore the existing
// line keeps its own object and the new one is not stored.
std::int32_t TStringList::AddObject(const AnsiString& s, TObject* object) {
  std::int32_t index = Count();
  if (FSorted && Find(s, index)) {
    switch (FDuplicates) {
      case dupIgnore:
        return index;
      case dupError:
        throw EStringListError(objmsg::DuplicateString);
      case dupAccept:
        // After the equal lines already present, so that equal lines keep the order of adding.
        index = static_cast<std::int32_t>(
            std::upper_bound(FLines.begin(), FLines.end(), s,
                             [this](std::string_view value, const Line& line) {
                               return CompareStrings(value, line.Text) < 0;
                             }) -
            FLines.begin());
        break;
    }
  }
  FLines.insert(FLines.begin() + index, Line{s, object});
  return index;
}

void TStringList::Insert(std::int32_t index, const AnsiString& s) {
  if (FSorted) throw EStringListError(objmsg::SortedListError);
  if (index < 0 || index > Count()) {
    throw EStringListError(Format(objmsg::ListIndexError, {index}));
  }
  FLines.insert(FLines.begin() + index, Line{s, nullptr});
}

void TStringList::Delete(std::int32_t index) {
  CheckIndex(index);
  FLines.erase(FLines.begin() + index);
}

std::int32_t TStringList::IndexOf(std::string_view s) const {
  if (!FSorted) return TStrings::IndexOf(s);
  std::int32_t index = 0;
  return Find(s, index) ? index : -1;
}

// Needs the lines in CompareStrings order. index receives the first line not less than s, or Count
// when all are less, so it is a valid insertion point on failure.
bool TStringList::Find(std::string_view s, std::int32_t& index) const {
  const auto it = std::lower_bound(FLines.begin(), FLines.end(), s,
                                   [this](const Line& line, std::string_view value) {
                                     return CompareStrings(line.Text, value) < 0;
                                   });
  index = static_cast<std::int32_t>(it - FLines.begin());
  return it != FLines.end() && CompareStrings(it->Text, s) == 0;
}

// Leaves FSorted alone, so lines added later to an unsorted list still go to the end.
void TStringList::Sort() {
  std::stable_sort(FLines.begin(), FLines.end(),
                   [this](const Line& a, const Line& b) { return LineLess(a, b); });
}

void TStringList::AddLines(std::vector<LineEntry> lines) {
  FLines.reserve(FLines.size() + lines.size());
  if (!FSorted) {
    std::move(lines.begin(), lines.end(), std::back_inserter(FLines));
    return;
  }
  // Sorting the new lines and merging them in costs n log n, where a binary search and an
  // insertion per line would move the whole list for each one. The stable sort and merge put
  // equal lines in the order of adding, as one Add after the other would.
  const auto less = [this](const Line& a, const Line& b) { return LineLess(a, b); };
  std::stable_sort(lines.begin(), lines.end(), less);
  if (FDuplicates != dupAccept) {
    const auto present = [this](const Line& line) {
      std::int32_t index = 0;
      return Find(line.Text, index);
    };
    const auto equal = [this](const Line& a, const Line& b) { return LineEqual(a, b); };
    const bool duplicates = std::adjacent_find(lines.begin(), lines.end(), equal) != lines.end() ||
                            std::any_of(lines.begin(), lines.end(), present);
    // Thrown before any line is added, so the list keeps its contents.
    if (duplicates && FDuplicates == dupError) throw EStringListError(objmsg::DuplicateString);
    if (duplicates) {
      // Since equal lines are adjacent after the sort, unique keeps the earliest added. Ignoring
      // case, adding "c", "a", "b", "A" to a list holding "b" sorts to "a", "A", "b", "c", shrinks
      // to "a", "b", "c", and loses "b" as already present.
      lines.erase(std::unique(lines.begin(), lines.end(), equal), lines.end());
      lines.erase(std::remove_if(lines.begin(), lines.end(), present), lines.end());
    }
  }
  // Marks where the old lines end; inplace_merge needs both parts sorted, and puts old lines
  // before equal new ones.
  const auto middle = static_cast<std::ptrdiff_t>(FLines.size());
  std::move(lines.begin(), lines.end(), std::back_inserter(FLines));
  std::inplace_merge(FLines.begin(), FLines.begin() + middle, FLines.end(), less);
}

// Sorting comes before the flag is set, so Find never meets unsorted lines. Duplicates already in
// the list stay, whatever FDuplicates says.
void TStringList::SetSorted(bool value) {
  if (value && !FSorted) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  // The two comparisons order lines differently, so a sorted list must be sorted again before the
  // next binary search.
  if (FSorted) Sort();
}

// With case counted, the folded texts still decide first and case only breaks ties: "b", "A", "a"
// sorts to "a", "A", "b".
int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return FCaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// --- TList ---

TList::~TList() = default;

void TList::CheckIndex(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(objmsg::ListIndexError, {index}));
}

void* TList::Get(std::int32_t index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)];
}

void TList::Put(std::int32_t index, void* item) {
  CheckIndex(index);
  FItems[static_cast<std::size_t>(index)] = item;
}

std::int32_t TList::Add(void* item) {
  FItems.push_back(item);
  return Count() - 1;
}

void TList::Insert(std::int32_t index, void* item) {
  if (index < 0 || index > Count()) throw EListError(Format(objmsg::ListIndexError, {index}));
  FItems.insert(FItems.begin() + index, item);
}

void TList::Delete(std::int32_t index) {
  CheckIndex(index);
  FItems.erase(FItems.begin() + index);
}

// Compares addresses, not what they point to, and returns the first match.
std::int32_t TList::IndexOf(const void* item) const {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<std::int32_t>(it - FItems.begin());
}

// Removes only the first occurrence and returns the index it had, or -1 when the item is absent.
std::int32_t TList::Remove(const void* item) {
  const std::int32_t index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

// compare must return a negative number when a belongs before b; items that compare equal keep
// their order.
void TList::Sort(int (*compare)(void* a, void* b)) {
  // A merge sort stays within the vector even when compare is not a consistent ordering.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [compare](void* a, void* b) { return compare(a, b) < 0; });
}

}  // namespace arbel
