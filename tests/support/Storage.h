// Test helpers for storage objects: make a TXMLArbel held by the smart pointer, reach its core
// and its merging interface, read its tree, and the texts of the files and messages it writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ArbelImp/XMLArbel.h"
#include "support/Trees.h"
#include "xml/XMLSaveOrder.h"

namespace arbel::test {

// A storage on the file (an empty name keeps it in memory), with one reference held; its file
// operations go through files, which must outlive it.
inline IArbelPtr OpenStorage(const std::string& fileName = "",
                             TFileSystem& files = TFileSystem::Default()) {
  IArbel* storage = new TXMLArbel(fileName, files);
  storage->AddRef();
  return IArbelPtr::Adopt(storage);
}

// The storage's core: its tree, current key and cursor, and the bookkeeping of its changes.
inline TStorageCore& Impl(const IArbelPtr& storage) {
  return static_cast<TXMLArbel*>(storage.Get())->Core();
}

// The storage's merging interface, as a host gets it from QueryInterface.
inline IArbelMerge& MergeOf(const IArbelPtr& storage) {
  return *static_cast<TXMLArbel*>(storage.Get());
}

// The storage's interface I (of identifier iid), as a host gets it from QueryInterface; the test
// fails when the storage does not give it.
template <typename I>
TInterfacePtr<I> InterfaceOf(const IArbelPtr& storage, const TGUID& iid) {
  void* found = nullptr;
  EXPECT_EQ(storage->QueryInterface(iid, &found), S_OK);
  return TInterfacePtr<I>::Adopt(static_cast<I*>(found));
}

// The names of the sub-keys of the key at path, as GetKeyNames lists them.
inline std::vector<std::string> KeyNames(IArbel& storage, const WideString& path) {
  TStringList names;
  storage.GetKeyNames(&names, path);
  std::vector<std::string> result;
  for (std::int32_t i = 0; i < names.Count(); ++i) result.push_back(names.Get(i));
  return result;
}

// How the read-file error of a storage on the file begins; its details follow.
inline std::string ReadFileMessage(const std::string& file) {
  return "Occur an error while read xml file:\"" + file + "\",\r\n Error details:\"";
}

// Takes the flush lock of the file and releases it, as every flush of a storage with a file does
// first (for the benchmarks, which time it).
void TakeAndReleaseLock(const std::string& file);

// The tree of a document in a compact, comparable text: every element with its tag, attributes
// and text, children indented.
std::string DescribeTree(const TXMLItem& root);

}  // namespace arbel::test
