// Tests of reference counting: the count, QueryInterface, the last Release with a
// BeforeDestruction that throws, and the smart pointer that holds the references.
#include "arbel/rtl/Interfaces.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "arbel/Arbel.h"

namespace arbel {
namespace {

// Notes its destruction; its BeforeDestruction throws when asked to, like a failing flush.
class Counted : public TInterfacedObject {
 public:
  // Keeps a reference to the caller's counter, so that variable must outlive the object.
  explicit Counted(int& destroyed, bool failOnRelease = false)
      : FDestroyed(destroyed), FFail(failOnRelease) {}
  // Converts to the interface without adding a reference.
  IInterface* Intf() { return this; }

 protected:
  // Being protected, the destructor keeps test code from deleting the object directly; it has to
  // go through Release.
  ~Counted() override { ++FDestroyed; }
  void BeforeDestruction() override {
    // Counted before the throw, so failing runs are included.
    ++BeforeDestructionRuns;
    if (FFail) throw EArbelvault("final flush failed");
  }

 public:
  // Shared by the instances of all tests, so set it to 0 just before the step being measured.
  static inline int BeforeDestructionRuns = 0;

 private:
  int& FDestroyed;
  bool FFail;
};

using IntfPtr = TInterfacePtr<IInterface>;

TEST(InterfacesTest, CountStartsAtZeroAndTheLastReleaseFrees) {
  int destroyed = 0;
  auto* object = new Counted(destroyed);
  EXPECT_EQ(object->RefCount(), 0);
  EXPECT_EQ(object->AddRef(), 1);
  EXPECT_EQ(object->AddRef(), 2);
  EXPECT_EQ(object->Release(), 1);
  EXPECT_EQ(destroyed, 0);
  Counted::BeforeDestructionRuns = 0;
  EXPECT_EQ(object->Release(), 0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Counted::BeforeDestructionRuns, 1);
}

TEST(InterfacesTest, QueryInterfaceAnswersOnlyTheBaseInterface) {
  int destroyed = 0;
  IntfPtr held(new Counted(destroyed));
  auto* object = static_cast<Counted*>(held.Get());
  void* out = &destroyed;
  EXPECT_EQ(held->QueryInterface(IID_IInterface, &out), S_OK);
  EXPECT_EQ(out, object->Intf());
  // One reference belongs to held and the other to out.
  EXPECT_EQ(object->RefCount(), 2);
  IntfPtr::Adopt(static_cast<IInterface*>(out));  // gives the counted reference back

  // Starting from a non-null value shows that the failed query really writes null.
  out = &destroyed;
  EXPECT_EQ(held->QueryInterface(IID_IArbel, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(object->RefCount(), 1);
}

TEST(InterfacesTest, SmartPointerCountsCopiesAndReleasesOnDestructionAndAssignment) {
  int destroyed = 0;
  auto* object = new Counted(destroyed);
  {
    IntfPtr first(object->Intf());
    EXPECT_EQ(object->RefCount(), 1);
    IntfPtr copy = first;
    EXPECT_EQ(object->RefCount(), 2);
    // A move hands the reference over, so the count stays at 2 and copy ends up empty.
    IntfPtr moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(object->RefCount(), 2);
    moved = first;  // the same object: one reference released, one added
    EXPECT_EQ(object->RefCount(), 2);
    int otherDestroyed = 0;
    moved = IntfPtr(new Counted(otherDestroyed));
    EXPECT_EQ(object->RefCount(), 1);
    // The release has to happen here: at the end of the block otherDestroyed goes away before
    // moved does, and the object's destructor still writes to that counter.
    moved = nullptr;
    EXPECT_EQ(otherDestroyed, 1);
  }
  EXPECT_EQ(destroyed, 1);

  auto* adopted = new Counted(destroyed);
  adopted->AddRef();
  // Adopt takes over the reference from AddRef without adding another.
  IntfPtr holder = IntfPtr::Adopt(adopted->Intf());
  EXPECT_EQ(adopted->RefCount(), 1);
  // Detach empties the holder without releasing, so the reference must now be released by hand.
  IInterface* detached = holder.Detach();
  EXPECT_FALSE(holder);
  EXPECT_EQ(detached->Release(), 0);
  EXPECT_EQ(destroyed, 2);
}

TEST(InterfacesTest, ThrowingBeforeDestructionStillFreesAndReachesTheReleasingCode) {
  int destroyed = 0;
  auto* object = new Counted(destroyed, true);
  object->AddRef();
  EXPECT_THROW(object->Release(), EArbelvault);
  EXPECT_EQ(destroyed, 1);

  bool caught = false;
  try {
    // The pointer's destructor must allow exceptions, because destructors are noexcept by default
    // and a throw would end the program.
    IntfPtr held(new Counted(destroyed, true));
  } catch (const EArbelvault& e) {  // from the smart pointer's destructor
    caught = e.Message == "final flush failed";
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(destroyed, 2);

  IntfPtr held(new Counted(destroyed, true));
  EXPECT_THROW(held.Reset(), EArbelvault);
  // The pointer is empty although Reset threw, so its destructor does not release a second time.
  EXPECT_FALSE(held);
  EXPECT_EQ(destroyed, 3);
}

TEST(InterfacesTest, SmartPointerSwallowsTheReleaseErrorWhileAnotherUnwinds) {
  int destroyed = 0;
  try {
    IntfPtr held(new Counted(destroyed, true));
    // Unwinding destroys held, whose release fails too. An exception leaving a destructor at that
    // point would call std::terminate, so only the first may reach the handler.
    throw std::runtime_error("first");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(InterfacesTest, CountIsAtomicAcrossThreads) {
  int destroyed = 0;
  IntfPtr held(new Counted(destroyed));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&held] {
      // Each pass makes one AddRef and one Release, 80000 pairs over four threads. A lost update
      // would leave the count off 1 or free the object early.
      for (int i = 0; i < 20000; ++i) IntfPtr copy = held;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(static_cast<Counted*>(held.Get())->RefCount(), 1);
  held.Reset();
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace arbel
