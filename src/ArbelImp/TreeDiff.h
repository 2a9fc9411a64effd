// What changed between two trees of keys, key by key, as a watching storage reports it: the keys
// whose value differs, those that appeared and those that went, each once, in key order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "arbel/ArbelWatch.h"
#include "xml/XMLDocument.h"

namespace arbel {

// A set of changed keys, each once, with what happened to it. The keys are held as a tree of
// their names (every key's node refers to its parent's, the root's is node 0), so that a set of
// keys deep below each other costs their names once, not once per key below them.
class TKeyChanges {
 public:
  static constexpr std::int32_t RootNode = 0;

  TKeyChanges();

  // The node of the key of that held name below the parent's node, made when there is none:
  // names that differ only in case name one key, as paths find it.
  std::int32_t Node(std::int32_t parent, std::string_view heldName);
  // Records what happened to the node's key.
  void Mark(std::int32_t node, TArbelChange kind);
  // Takes the changes that followed these: each key once, with what happened to it from before
  // these to after the later ones (a key that appeared and went is left out, one that went and
  // appeared again is changed); the later name of a key is kept.
  void Combine(const TKeyChanges& later);
  // Lists the changed keys in key order (a key before the keys below it, sibling keys by name
  // as a flush orders them), for Count, Kind and Names. Any Mark or Combine lists them again.
  void Sort();

  std::int32_t Count() const { return static_cast<std::int32_t>(FOrder.size()); }
  TArbelChange Kind(std::int32_t index) const { return FNodes[Listed(index)].Kind; }
  // The held names of the key's path from the root (none for the root).
  std::vector<std::string_view> Names(std::int32_t index) const;

 private:
  struct TNode {
    std::int32_t Parent;
    AnsiString Name;
    bool Marked = false;
    TArbelChange Kind = chChanged;
  };
  std::size_t Listed(std::int32_t index) const {
    return static_cast<std::size_t>(FOrder[static_cast<std::size_t>(index)]);
  }

  std::vector<TNode> FNodes;
  // The node of each parent and folded name: the parent's number's bytes, then the folded name.
  std::unordered_map<std::string, std::int32_t> FIndex;
  std::vector<std::int32_t> FOrder;  // the marked nodes in key order
};

// The keys that a path reaches in either tree and that differ: a key of both whose value (the
// texts of its slots and its "type") differs is changed, a key of after alone appeared, one of
// before alone went; every key below one that appeared or went is reported too. Keys match as
// paths find them (names ignoring case); a key that no path reaches (a second key of the same
// name) is never reported. Sorted. Costs a comparison of names and texts per key of the trees,
// a look-up per key only at the levels where the two differ in their keys, and a look-up per
// key reported and per key above one.
// compared: when given, set to the number of pairs of keys whose children were compared.
TKeyChanges DiffTrees(const TXMLItem& before, const TXMLItem& after,
                      std::size_t* compared = nullptr);

// What the readings of two versions of a file hold alike: the buffers the trees before and
// after were read into (their attribute lines point into them), the bytes of the file as the
// reading of before found them (a reading changes its buffer in place), and how many bytes the
// two files share at their start and, apart from those, at their end. Both readings found the
// files to be XML, and neither converted them to UTF-8: offsets in the buffers are offsets in
// the files.
struct TReadingsAlike {
  std::string_view BeforeBuffer;
  std::string_view BeforeFile;
  std::string_view AfterBuffer;
  std::size_t Prefix = 0;
  std::size_t Suffix = 0;
};

// DiffTrees for the trees of two such readings, which gives the same changes without a walk
// below a pair of keys read from the same bytes: keys whose first lines stand at the same
// offset, with the key that follows the one before in the file (a later sibling of it or of a
// key above it) within the shared start, or at the same distance from the end, with the tag of
// the one before within the shared end. A reading is the same for the same bytes up to a place,
// so such keys hold the same subtree; and XML has no "<" inside a tag, so an element the
// shared end holds whole begins at the same place in both.
TKeyChanges DiffReadings(const TXMLItem& before, const TXMLItem& after, const TReadingsAlike& alike,
                         std::size_t* compared = nullptr);

}  // namespace arbel
