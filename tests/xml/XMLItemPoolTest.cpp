// Tests of the slab pool the elements live in: every slot handed out is handed out once, slots
// freed on another thread than the one that made them come back, a thread's cache comes back
// when the thread ends (also for elements freed after that, while the thread ends), and blocks
// go back to the heap once their elements are freed. Builds with AddressSanitizer take elements
// from the heap, where the pool counts nothing; the checks on its counts then hold trivially.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "xml/XMLDocument.h"
#include "xml/XMLItemPool.h"

namespace arbel {
namespace {

constexpr int Threads = 4;
constexpr int ChildrenPerTree = 20000;  // some 55 slabs, of 2 blocks

std::unique_ptr<TXMLItem> NumberedTree(int first, int count) {
  auto root = std::make_unique<TXMLItem>();
  for (int i = 0; i < count; ++i) root->AddChild()->TagName = std::to_string(first + i);
  return root;
}

// Every child still holds the name it was given: no slot was handed out twice.
bool Intact(const TXMLItem& root, int first) {
  for (std::int32_t i = 0; i < root.ChildCount(); ++i) {
    if (root.Child(i)->TagName != std::to_string(first + i)) return false;
  }
  return true;
}

TEST(XMLItemPoolTest, TreesMadeOnSomeThreadsAndFreedOnOthersGiveEverySlotBack) {
  const std::size_t inUse = xmlpool::SlotsInUse();
  std::vector<std::unique_ptr<TXMLItem>> trees(Threads);
  std::vector<std::thread> makers;
  for (int t = 0; t < Threads; ++t) {
    makers.emplace_back(
        [&trees, t] { trees[t] = NumberedTree(t * ChildrenPerTree, ChildrenPerTree); });
  }
  for (std::thread& maker : makers) maker.join();
  for (int t = 0; t < Threads; ++t) EXPECT_TRUE(Intact(*trees[t], t * ChildrenPerTree)) << t;

  // Each tree is freed on another thread than the one that made it, while new trees are made.
  std::vector<std::thread> freers;
  for (int t = 0; t < Threads; ++t) {
    freers.emplace_back([&trees, t] {
      std::unique_ptr<TXMLItem> fresh = NumberedTree(0, ChildrenPerTree / 4);
      trees[(t + 1) % Threads].reset();
      EXPECT_TRUE(Intact(*fresh, 0));
    });
  }
  for (std::thread& freer : freers) freer.join();
  EXPECT_EQ(xmlpool::SlotsInUse(), inUse);
}

TEST(XMLItemPoolTest, BlocksGoBackOnceTheirElementsAreFreed) {
  const std::size_t held = xmlpool::HeldBytes();
  std::unique_ptr<TXMLItem> tree = NumberedTree(0, 10 * ChildrenPerTree);
  EXPECT_TRUE(Intact(*tree, 0));
  if (xmlpool::HeldBytes() == 0) GTEST_SKIP() << "elements come from the heap in this build";
  EXPECT_GT(xmlpool::HeldBytes(), held + 10 * xmlpool::BlockSize);
  tree.reset();
  // One empty block is kept, and the slots in the thread's cache keep at most two more.
  EXPECT_LE(xmlpool::HeldBytes(), held + 3 * xmlpool::BlockSize);
}

// An element freed by a thread-local object destroyed after the thread's cache went back.
struct TLateHolder {
  std::unique_ptr<TXMLItem> Item;
};

TEST(XMLItemPoolTest, ElementsFreedWhileTheirThreadEndsGoBack) {
  const std::size_t inUse = xmlpool::SlotsInUse();
  std::thread([] {
    // Constructed before the thread's first element, so destroyed after the thread's cache.
    thread_local TLateHolder holder;
    holder.Item = NumberedTree(0, 100);
    EXPECT_TRUE(Intact(*holder.Item, 0));
  }).join();
  EXPECT_EQ(xmlpool::SlotsInUse(), inUse);
}

}  // namespace
}  // namespace arbel
