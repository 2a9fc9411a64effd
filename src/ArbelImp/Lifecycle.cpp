// The life cycle of a storage: construction (a new document or the file read), reference
// counting, Flush with the save-time reordering of the tree, Reload, and the flush when the last
// reference is released.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <vector>

#include "ArbelImp.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

namespace {

constexpr std::string_view KeyTag = "k";
constexpr std::string_view SlotTag = "v";
constexpr const char* RootTag = "ArbelDoc";

// Whether anything is at the path, a folder included: a folder must fail to open as a file
// rather than pass for a missing one.
bool PathExists(const AnsiString& fileName) {
  if (fileName.empty()) return false;
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(fileName, ignored)) &&
         std::filesystem::exists(fileName, ignored);
}

// The message of any error, for the storage's wrapping messages.
AnsiString MessageOf(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message;
  return error.what();
}

}  // namespace

TXMLArbel::TXMLArbel(const AnsiString& fileName)
    : FFileName(fileName), FDocument(std::make_unique<TXMLDocument>()) {
  FModified = false;
  FCurrentKey = FDocument->Root();
  OpenDocument();
}

TXMLArbel::~TXMLArbel() = default;

void TXMLArbel::BeforeDestruction() { Flush(); }

HRESULT TXMLArbel::QueryInterface(const TGUID& iid, void** obj) {
  if (!obj) return E_NOINTERFACE;
  if (iid == IID_IArbel || iid == IID_IInterface) {
    *obj = static_cast<IArbel*>(this);
    AddRef();
    return S_OK;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

std::int32_t TXMLArbel::AddRef() { return TInterfacedObject::AddRef(); }

std::int32_t TXMLArbel::Release() { return TInterfacedObject::Release(); }

void TXMLArbel::NewDocument() {
  FDocument->Root()->TagName = RootTag;
  FModified = true;
}

// Reads the file when there is one. A file without any element has a nameless root, which would
// be written back as a nameless tag that no reader takes for the root: it opens as a new document.
void TXMLArbel::OpenDocument() {
  SetCurrentKey(FDocument->Root());
  try {
    if (PathExists(FFileName)) {
      FDocument->LoadFromFile(FFileName);
      if (FDocument->Root()->TagName.empty()) {
        FDocument->Clear();
        NewDocument();
      }
    } else {
      NewDocument();
    }
  } catch (const std::exception& error) {
    throw EArbelvault(Format(messages::ReadFileError, {FFileName, MessageOf(error)}));
  }
  SetCurrentKey(FDocument->Root());
}

void TXMLArbel::Flush() {
  if (!FModified) return;
  try {
    PrepareForSave(FDocument->Root());
    if (!FFileName.empty()) FDocument->SaveToFile(FFileName);
  } catch (const std::exception& error) {
    throw EArbelvault(Format(messages::FlushError, {MessageOf(error)}));
  }
  FModified = false;
}

void TXMLArbel::Reload() {
  FModified = false;
  if (FFileName.empty()) return;
  // The current key is the root from here on, so that it never refers to an element the
  // clearing destroyed, also when the reading fails.
  FDocument->Clear();
  OpenDocument();
}

int TXMLArbel::CompareKeys(const TXMLItem& x, const TXMLItem& y) {
  if (x.TagName != KeyTag || y.TagName != KeyTag) return 0;
  return AnsiCompareStr(x.Attributes.Value("n"), y.Attributes.Value("n"));
}

namespace {

// The new order of one element's children: its value slots first, in their order; then the other
// children, with the keys among them sorted by name into the places that keys held, so that
// children that are neither keys nor slots keep their places.
std::vector<std::int32_t> SaveOrder(const TXMLItem& element) {
  const std::int32_t count = element.ChildCount();
  std::vector<std::int32_t> order;
  std::vector<std::int32_t> keys;
  order.reserve(count);
  for (std::int32_t i = 0; i < count; ++i) {
    if (element.Child(i)->TagName == SlotTag) order.push_back(i);
    if (element.Child(i)->TagName == KeyTag) keys.push_back(i);
  }
  std::stable_sort(keys.begin(), keys.end(), [&](std::int32_t a, std::int32_t b) {
    return TXMLArbel::CompareKeys(*element.Child(a), *element.Child(b)) < 0;
  });
  auto nextKey = keys.begin();
  for (std::int32_t i = 0; i < count; ++i) {
    const AnsiString& tag = element.Child(i)->TagName;
    if (tag == KeyTag) {
      order.push_back(*nextKey++);
    } else if (tag != SlotTag) {
      order.push_back(i);
    }
  }
  return order;
}

}  // namespace

// Reorders the element and every key below it, walking the keys with an explicit stack.
// Elements are moved, never copied, so CurrentKey and slot numbers keep their meaning.
void TXMLArbel::PrepareForSave(TXMLItem* element) {
  std::vector<TXMLItem*> pending{element};
  while (!pending.empty()) {
    TXMLItem* item = pending.back();
    pending.pop_back();
    item->ReorderChildren(SaveOrder(*item));
    for (std::int32_t i = 0; i < item->ChildCount(); ++i) {
      if (item->Child(i)->TagName == KeyTag) pending.push_back(item->Child(i));
    }
  }
}

}  // namespace arbel
