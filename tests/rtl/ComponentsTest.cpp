// Tests of component ownership: registration with the owner, freeing the owned components with
// their owner (last made first, each once), and finding owned components by name.
#include "arbel/rtl/Components.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arbel/rtl/Exceptions.h"

namespace arbel {
namespace {

// A component that notes its name in a log when it is freed.
class LoggedComponent : public TComponent {
 public:
  LoggedComponent(TComponent* owner, const char* name, std::vector<std::string>& log)
      : TComponent(owner), FLog(log) {
    SetName(name);
  }
  ~LoggedComponent() override { FLog.push_back(Name()); }

 private:
  std::vector<std::string>& FLog;
};

TEST(ComponentsTest, OwnerKeepsItsComponentsInOrderOfMaking) {
  std::vector<std::string> log;
  TComponent owner;
  auto* a = new LoggedComponent(&owner, "A", log);
  auto* b = new LoggedComponent(&owner, "B", log);
  EXPECT_EQ(a->Owner(), &owner);
  EXPECT_EQ(owner.Owner(), nullptr);
  ASSERT_EQ(owner.ComponentCount(), 2);
  EXPECT_EQ(owner.Components(0), a);
  EXPECT_EQ(owner.Components(1), b);
  for (const std::int32_t index : {-1, 2}) {
    try {
      owner.Components(index);
      ADD_FAILURE() << "no error for " << index;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message, "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

TEST(ComponentsTest, FreeingTheOwnerFreesWhatItOwnsLastFirst) {
  std::vector<std::string> log;
  auto* owner = new LoggedComponent(nullptr, "Owner", log);
  new LoggedComponent(owner, "A", log);
  auto* b = new LoggedComponent(owner, "B", log);
  new LoggedComponent(b, "B1", log);
  new LoggedComponent(b, "B2", log);
  new LoggedComponent(owner, "C", log);
  delete owner;
  // Each component is freed exactly once (AddressSanitizer reports a second free). A class's
  // own destructor runs before TComponent's, which then frees the owned components.
  EXPECT_EQ(log, (std::vector<std::string>{"Owner", "C", "B", "B2", "B1", "A"}));
}

TEST(ComponentsTest, FreeingAnOwnedComponentRemovesItFromItsOwner) {
  std::vector<std::string> log;
  {
    TComponent owner;
    new LoggedComponent(&owner, "A", log);
    auto* b = new LoggedComponent(&owner, "B", log);
    new LoggedComponent(&owner, "C", log);
    delete b;
    ASSERT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.Components(1)->Name(), "C");
  }
  EXPECT_EQ(log, (std::vector<std::string>{"B", "C", "A"}));
}

// A component that frees another component of the same owner when it is freed itself.
class SiblingFreeing : public TComponent {
 public:
  SiblingFreeing(TComponent* owner, TComponent* sibling) : TComponent(owner), FSibling(sibling) {}
  ~SiblingFreeing() override { delete FSibling; }

 private:
  TComponent* FSibling;
};

TEST(ComponentsTest, OwnerCopesWithComponentsThatFreeTheirSiblings) {
  std::vector<std::string> log;
  {
    TComponent owner;
    auto* a = new LoggedComponent(&owner, "A", log);
    new SiblingFreeing(&owner, a);
    new LoggedComponent(&owner, "C", log);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"C", "A"}));
}

TEST(ComponentsTest, FindComponentIgnoresAsciiCaseAmongTheDirectlyOwned) {
  std::vector<std::string> log;
  TComponent owner;
  auto* panel = new LoggedComponent(&owner, "MainPanel", log);
  new LoggedComponent(panel, "Button", log);
  auto* unnamed = new TComponent(&owner);
  struct Case {
    const char* Name;
    TComponent* Found;
  };
  const Case cases[] = {
      {"MainPanel", panel}, {"mainpanel", panel}, {"MAINPANEL", panel},
      {"Main", nullptr},    {"Button", nullptr},  {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(owner.FindComponent(c.Name), c.Found) << c.Name;
  EXPECT_EQ(unnamed->Name(), "");
}

}  // namespace
}  // namespace arbel
