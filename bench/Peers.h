// The peers the storage is measured against, behind one small shape each: load a file into a DOM,
// save the DOM indented to a file (written to a temporary file, forced to the disk and renamed
// over the target, as the storage's flush does), and find a key by its path the way a user of
// that library would: pugixml and Boost.PropertyTree walk the "k" children of each level and
// compare their "n" attribute (Boost.PropertyTree has no selection by attribute, so its get<int>
// and put take the "v" child of the element found). The physical limits (read of the file from
// the page cache, memcpy, write plus fsync) are here too.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "BenchData.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace tinyxml2 {
class XMLDocument;
}  // namespace tinyxml2

namespace arbel::bench {

// pugixml.
std::unique_ptr<pugi::xml_document> PugiLoad(const std::string& fileName);
void PugiSave(const pugi::xml_document& document, const std::string& fileName);
// The "v" text of the key at the path as an integer, or def when there is none.
int PugiReadInteger(const pugi::xml_document& document, const TKeyPath& path, int def);

// tinyxml2.
std::unique_ptr<tinyxml2::XMLDocument> TinyLoad(const std::string& fileName);
void TinySave(tinyxml2::XMLDocument& document, const std::string& fileName);

// libxml2 (the document is an opaque pointer freed by the deleter).
struct TXml2Deleter {
  void operator()(void* document) const;
};
using TXml2Document = std::unique_ptr<void, TXml2Deleter>;
TXml2Document Xml2Load(const std::string& fileName);
void Xml2Save(const TXml2Document& document, const std::string& fileName);

// Boost.PropertyTree (an opaque tree freed by the deleter).
struct TBoostTree;
struct TBoostDeleter {
  void operator()(TBoostTree* tree) const;
};
using TBoostTreePtr = std::unique_ptr<TBoostTree, TBoostDeleter>;
TBoostTreePtr BoostLoad(const std::string& fileName);
void BoostSave(const TBoostTreePtr& tree, const std::string& fileName);
int BoostReadInteger(const TBoostTreePtr& tree, const TKeyPath& path, int def);
void BoostWriteInteger(const TBoostTreePtr& tree, const TKeyPath& path, int value);

// The physical limits: the whole file by read() (from the page cache once it has been read),
// and a buffer written with write() to a temporary file, fsync'ed and renamed over the target.
std::vector<char> ReadWholeFile(const std::string& fileName);
void WriteWholeFile(const std::vector<char>& bytes, const std::string& fileName);

// Forces an open file to the disk, renames it over the target and syncs the folder, as the
// storage's flush does; used by the peers' saves.
void SyncAndRename(int handle, const std::string& temporary, const std::string& target);

}  // namespace arbel::bench
