// Test helpers for storage objects: make a TXMLArbel held by the smart pointer, reach its core
// and its merging interface, read its tree, and the texts of the files and messages it writes.
#pragma once

#include <string>
#include <string_view>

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
