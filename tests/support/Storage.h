// Test helpers for storage objects: make a TXMLArbel held by the smart pointer, reach its
// internals, and read its tree.
#pragma once

#include <string>

#include "ArbelImp.h"

namespace arbel::test {

// A storage on the file (an empty name keeps it in memory), with one reference held.
inline IArbelPtr OpenStorage(const std::string& fileName = "") {
  IArbel* storage = new TXMLArbel(fileName);
  storage->AddRef();
  return IArbelPtr::Adopt(storage);
}

inline TXMLArbel& Impl(const IArbelPtr& storage) { return *static_cast<TXMLArbel*>(storage.Get()); }

// The tree of a document in a compact, comparable text: every element with its tag, attributes
// and text, children indented.
std::string DescribeTree(const TXMLItem& root);

}  // namespace arbel::test
