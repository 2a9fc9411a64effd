// The peers' load, save and lookup, each used as its documentation shows, and the physical
// limits. Every save goes to "<target>.tmp", which is then forced to the disk and renamed over the
// target, the same work the storage's flush does.
#include "Peers.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tinyxml2.h>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <cstdio>
#include <fstream>
#include <pugixml.hpp>
#include <stdexcept>

namespace arbel::bench {

namespace {

// The temporary sits beside its target, so both are on one file system and rename can replace the
// target in one step.
std::string TemporaryOf(const std::string& target) { return target + ".tmp"; }

// The folder part of a path, for the folder sync in SyncAndRename: "/tmp/a.xml" gives "/tmp",
// "a.xml" gives ".", and "/a.xml" gives "/", since a slash at position 0 is itself the folder and
// must be kept.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Declared noreturn because callers go on to use a handle or pointer right after their check,
// relying on this throw to stop them.
[[noreturn]] void Fail(const std::string& what, const std::string& fileName) {
  throw std::runtime_error(what + ": " + fileName);
}

// Closes the stdio file after its data has reached the disk, then renames it over the target.
void CloseSyncAndRename(std::FILE* file, const std::string& temporary, const std::string& target) {
  // fsync sees only what the kernel holds, so the bytes still in the stdio buffer must be handed
  // over first.
  if (std::fflush(file) != 0) Fail("cannot write", temporary);
  SyncAndRename(fileno(file), temporary, target);
  std::fclose(file);
}

// Mode "wb" empties a temporary left by an earlier run. The caller owns the stream and passes it
// to CloseSyncAndRename, which closes it.
std::FILE* CreateTemporary(const std::string& target) {
  std::FILE* file = std::fopen(TemporaryOf(target).c_str(), "wb");
  if (!file) Fail("cannot create", TemporaryOf(target));
  return file;
}

}  // namespace

// The handle stays the caller's to close; it remains valid across the rename, which changes only
// the name.
void SyncAndRename(int handle, const std::string& temporary, const std::string& target) {
  // The data must be on the disk before the name moves; in the other order a crash could leave the
  // target's name on a file whose content never arrived.
  if (fsync(handle) != 0) Fail("cannot sync", temporary);
  if (std::rename(temporary.c_str(), target.c_str()) != 0) Fail("cannot rename", temporary);
  // The rename is a change to the folder, so the folder is synced as well. This step is best
  // effort: a folder that cannot be opened is passed over, and the target is already in place by
  // then.
  const int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    (void)fsync(folder);
    close(folder);
  }
}

// --- pugixml ----------------------------------------------------------------------------------

std::unique_ptr<pugi::xml_document> PugiLoad(const std::string& fileName) {
  auto document = std::make_unique<pugi::xml_document>();
  if (!document->load_file(fileName.c_str())) Fail("pugixml cannot load", fileName);
  return document;
}

void PugiSave(const pugi::xml_document& document, const std::string& fileName) {
  std::FILE* file = CreateTemporary(fileName);
  pugi::xml_writer_file writer(file);
  document.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
  CloseSyncAndRename(file, TemporaryOf(fileName), fileName);
}

// Goes down one level for each name. The first match at a level is final, so a later key of the
// same name is not tried even if the rest of the path exists only there. An empty path reads the
// "v" of the document element itself.
int PugiReadInteger(const pugi::xml_document& document, const TKeyPath& path, int def) {
  pugi::xml_node node = document.document_element();
  for (const std::string& name : path) {
    pugi::xml_node found;
    for (pugi::xml_node key = node.child("k"); key; key = key.next_sibling("k")) {
      // A key without an "n" attribute gives an empty string here, not a null pointer, so the
      // comparison needs no check of its own.
      if (strcasecmp(key.attribute("n").value(), name.c_str()) == 0) {
        found = key;
        break;
      }
    }
    if (!found) return def;
    node = found;
  }
  // pugixml's null handles can be chained: without a "v" child, text() is empty and as_int returns
  // def.
  return node.child("v").text().as_int(def);
}

// --- tinyxml2 ---------------------------------------------------------------------------------

std::unique_ptr<tinyxml2::XMLDocument> TinyLoad(const std::string& fileName) {
  auto document = std::make_unique<tinyxml2::XMLDocument>();
  if (document->LoadFile(fileName.c_str()) != tinyxml2::XML_SUCCESS) {
    Fail("tinyxml2 cannot load", fileName);
  }
  return document;
}

void TinySave(tinyxml2::XMLDocument& document, const std::string& fileName) {
  std::FILE* file = CreateTemporary(fileName);
  // The false asks for indented output instead of the compact form. SaveFile leaves the stream
  // open, as the sync that follows needs it.
  if (document.SaveFile(file, false) != tinyxml2::XML_SUCCESS)
    Fail("tinyxml2 cannot save", fileName);
  CloseSyncAndRename(file, TemporaryOf(fileName), fileName);
}

// --- libxml2 ----------------------------------------------------------------------------------

void TXml2Deleter::operator()(void* document) const {
  xmlFreeDoc(static_cast<xmlDocPtr>(document));
}

// Blank text nodes are dropped, so that the saved document is indented by libxml2 itself.
TXml2Document Xml2Load(const std::string& fileName) {
  // The null encoding leaves libxml2 to detect it from the document; XML_PARSE_HUGE lifts the
  // parser's built-in size limits.
  xmlDocPtr document = xmlReadFile(fileName.c_str(), nullptr, XML_PARSE_NOBLANKS | XML_PARSE_HUGE);
  if (!document) Fail("libxml2 cannot load", fileName);
  return TXml2Document(document);
}

void Xml2Save(const TXml2Document& document, const std::string& fileName) {
  std::FILE* file = CreateTemporary(fileName);
  // The last argument turns indentation on; a negative result reports an error, any other is the
  // number of bytes written.
  if (xmlDocFormatDump(file, static_cast<xmlDocPtr>(document.get()), 1) < 0) {
    Fail("libxml2 cannot save", fileName);
  }
  CloseSyncAndRename(file, TemporaryOf(fileName), fileName);
}

// --- Boost.PropertyTree -----------------------------------------------------------------------

struct TBoostTree {
  boost::property_tree::ptree Tree;
};

// The header only declares TBoostTree, so the delete has to stand here, where the type is
// complete.
void TBoostDeleter::operator()(TBoostTree* tree) const { delete tree; }

TBoostTreePtr BoostLoad(const std::string& fileName) {
  TBoostTreePtr tree(new TBoostTree);
  // read_xml reports failure by throwing its own exception, so there is no result to test; the
  // tree is then freed by its pointer.
  boost::property_tree::read_xml(fileName, tree->Tree);
  return tree;
}

// A std::ofstream gives no descriptor to sync. The stream is therefore closed at the end of the
// inner block and the temporary reopened; fsync acts on the file, whichever descriptor wrote it.
void BoostSave(const TBoostTreePtr& tree, const std::string& fileName) {
  const std::string temporary = TemporaryOf(fileName);
  {
    std::ofstream out(temporary, std::ios::binary);
    boost::property_tree::write_xml(
        out, tree->Tree, boost::property_tree::xml_writer_make_settings<std::string>(' ', 2));
    if (!out.flush()) Fail("Boost.PropertyTree cannot save", fileName);
  }
  const int handle = open(temporary.c_str(), O_RDONLY);
  if (handle < 0) Fail("cannot reopen", temporary);
  SyncAndRename(handle, temporary, fileName);
  close(handle);
}

namespace {

// The element of the key at the path: the first "k" child of each level whose "n" attribute
// matches the name, ignoring case.
boost::property_tree::ptree* BoostFind(boost::property_tree::ptree& root, const TKeyPath& path) {
  // read_xml hangs the document element below the tree's own top node, so the walk starts one
  // level down.
  boost::property_tree::ptree* node = &root.begin()->second;
  for (const std::string& name : path) {
    boost::property_tree::ptree* found = nullptr;
    // Children named "k" come from the tree's index by name, which skips the "v" children.
    const auto range = node->equal_range("k");
    for (auto key = range.first; key != range.second && !found; ++key) {
      // Boost.PropertyTree keeps an element's attributes in a child named "<xmlattr>"; a key
      // without one has no name to match.
      const auto attributes = key->second.find("<xmlattr>");
      if (attributes == key->second.not_found()) continue;
      const auto n = attributes->second.find("n");
      if (n != attributes->second.not_found() &&
          strcasecmp(n->second.data().c_str(), name.c_str()) == 0) {
        found = &key->second;
      }
    }
    if (!found) return nullptr;
    node = found;
  }
  return node;
}

}  // namespace

int BoostReadInteger(const TBoostTreePtr& tree, const TKeyPath& path, int def) {
  const boost::property_tree::ptree* node = BoostFind(tree->Tree, path);
  // def also stands in for a "v" that is missing or whose text does not convert to int.
  return node ? node->get<int>("v", def) : def;
}

void BoostWriteInteger(const TBoostTreePtr& tree, const TKeyPath& path, int value) {
  boost::property_tree::ptree* node = BoostFind(tree->Tree, path);
  // put changes the "v" child or adds one if there is none. A path that leads to no key leaves the
  // tree as it was.
  if (node) node->put("v", value);
}

// --- The physical limits ----------------------------------------------------------------------

std::vector<char> ReadWholeFile(const std::string& fileName) {
  const int handle = open(fileName.c_str(), O_RDONLY);
  if (handle < 0) Fail("cannot open", fileName);
  struct stat info {};
  fstat(handle, &info);
  std::vector<char> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  // One read may return less than was asked. Of 10,000 bytes, a first read of 4,096 leaves done at
  // 4,096 and the next asks for 5,904 from there.
  while (done < bytes.size()) {
    const ssize_t n = read(handle, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(handle);
  // Cuts off the part that was not filled, as when the file became shorter after its size was
  // taken.
  bytes.resize(done);
  return bytes;
}

void WriteWholeFile(const std::vector<char>& bytes, const std::string& fileName) {
  const std::string temporary = TemporaryOf(fileName);
  // O_TRUNC matters when an old temporary is longer than the new data, whose end would otherwise
  // be followed by old bytes.
  const int handle = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (handle < 0) Fail("cannot create", temporary);
  std::size_t done = 0;
  // write may also take only part of the buffer, so each turn continues after the bytes already
  // accepted. An empty buffer skips the loop and gives an empty file.
  while (done < bytes.size()) {
    const ssize_t n = write(handle, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Fail("cannot write", temporary);
    done += static_cast<std::size_t>(n);
  }
  SyncAndRename(handle, temporary, fileName);
  close(handle);
}

}  // namespace arbel::bench
