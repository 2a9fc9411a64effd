// Test helpers for storage objects.
#include "support/Storage.h"

#include <utility>
#include <vector>

#include "file/FileSystem.h"

namespace arbel::test {

void TakeAndReleaseLock(const std::string& file) {
  TFileSystem::Default().Lock(file, DefaultLockWait);
}

std::string DescribeTree(const TXMLItem& root) {
  std::string out;
  std::vector<std::pair<const TXMLItem*, int>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [item, depth] = pending.back();
    pending.pop_back();
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out.append("<").append(item->TagName());
    for (std::int32_t i = 0; i < item->Attributes().Count(); ++i) {
      out.append(" [").append(item->Attributes().Line(i)).append("]");
    }
    out.append("> {").append(item->Text()).append("}\n");
    // Pushed last to first because the stack pops from the back: of children A and B, A and all
    // its descendants are printed before B.
    for (std::int32_t i = item->ChildCount() - 1; i >= 0; --i) {
      pending.emplace_back(item->Child(i), depth + 1);
    }
  }
  return out;
}

}  // namespace arbel::test
