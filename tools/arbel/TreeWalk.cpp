// The walk keeps, per key on the way down, the names of its sub-keys (one GetKeyNames each) and
// how many of them have been walked; it moves with OpenFirstChildKey, OpenNextSiblingKey and
// OpenParentKey, which visit the sub-keys in the order the names come in.
#include "TreeWalk.h"

#include <string>
#include <vector>

#include "Messages.h"

namespace arbel::tool {

namespace {

struct Level {
  std::vector<std::string> Names;  // the sub-keys of the key at this level
  std::size_t Walked = 0;          // how many of them have been entered
};

}  // namespace

void WalkKeys(Settings& settings, KeyVisitor& visitor) {
  IArbel& storage = settings.storage();
  std::vector<Level> levels;
  visitor.Enter({}, 0);
  levels.push_back(Level{settings.keys(), 0});
  while (!levels.empty()) {
    Level& level = levels.back();
    const std::size_t depth = levels.size() - 1;
    if (level.Walked == level.Names.size()) {
      // The last sub-key walked is current; the key of this level becomes current again.
      if (level.Walked > 0) storage.OpenParentKey();
      visitor.Leave(depth);
      levels.pop_back();
      continue;
    }
    const bool moved =
        level.Walked == 0 ? storage.OpenFirstChildKey() : storage.OpenNextSiblingKey();
    if (!moved) throw Exception(AnsiString(messages::KeysOutOfStep));
    const std::string name = level.Names[level.Walked++];
    visitor.Enter(name, depth + 1);
    levels.push_back(Level{settings.keys(), 0});
  }
}

}  // namespace arbel::tool
