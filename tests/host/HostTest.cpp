// A host as a real program uses the library: libArbelDoc.so loaded with dlopen, the entry point
// found with dlsym, values written and read through IArbel, errors thrown inside the library
// caught here. This program links only the platform layer.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "arbel/Arbel.h"
#include "arbel/ArbelWatch.h"

namespace arbel {
namespace {

using CreateFunction = IArbel* (*)(const AnsiString&);

// Fixture that reaches the library only through its loaded handle. SetUp loads it, finds the
// factory and makes a fresh folder for each test; TearDown removes the folder and unloads.
// Storages must be released before TearDown, because their code lives in the library. Pointers
// local to a test body meet this, since the body ends first.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol here, so an undefined one fails the load instead of a later
    // call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards.
    library = dlopen(ARBEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // The lookup uses the plain, unmangled name and the cast is unchecked, so CreateFunction must
    // be kept equal to the exported signature by hand.
    create = reinterpret_cast<CreateFunction>(dlsym(library, "CreateArbelFromFile"));
    ASSERT_NE(create, nullptr) << dlerror();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/arbel-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    // TearDown runs even after a failed assertion in SetUp, so the handle may still be null here.
    if (library) dlclose(library);
  }
  IArbelPtr Open(const std::string& name) { return IArbelPtr::Adopt(create(name)); }

  void* library = nullptr;
  // Points into the loaded library, so it is valid only until dlclose.
  CreateFunction create = nullptr;
  std::string dir;
};

TEST_F(HostTest, WritesFlushesAndReadsBackThroughTheLoadedLibrary) {
  const std::string file = dir + "/host.xml";
  {
    IArbelPtr storage = Open(file);
    storage->WriteInteger(u"\\Window\\Left", 10, false);
    storage->WriteString(u"\\Window\\Title", "Main & <only>", false);
    storage->WriteWideString(u"\\User", u"\u00e9t\u00e9", false);
    // Written as \Window\Left and read in lower case: lookup ignores case. The default 0 differs
    // from 10, so a missed lookup cannot pass.
    EXPECT_EQ(storage->ReadInteger(u"\\window\\left", 0), 10);
    storage->Flush();
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // The file keeps the case the name was written with.
  EXPECT_NE(content.str().find("<k n=\"Window\">"), std::string::npos);
  IArbelPtr again = Open(file);
  // The ampersand and angle brackets are markup in XML, so this checks that they survive the trip
  // through the file.
  EXPECT_EQ(again->ReadString(u"\\Window\\Title", ""), "Main & <only>");
  EXPECT_EQ(again->ReadWideString(u"\\User", u""), u"\u00e9t\u00e9");
}

TEST_F(HostTest, CatchesTheStoragesExceptionsThrownInsideTheLibrary) {
  // Opening succeeds although the folder is missing; the error appears only when the storage is
  // flushed.
  IArbelPtr storage = Open(dir + "/no-such-folder/host.xml");
  storage->WriteInteger(u"\\A", 1, false);
  // The handler names the type as this program knows it, so the test also shows that exception
  // types match across the library boundary.
  try {
    storage->Flush();
    FAIL() << "flushing into a missing folder must fail";
  } catch (const EArbelvault& e) {
    EXPECT_NE(e.Message.find("Occur an error while flush storage."), std::string::npos);
  }
  EXPECT_THROW(storage.Reset(), Exception);  // the final flush fails too, and reaches us
}

// The position of a virtual function in its class's vtable, from its member pointer (the
// Itanium C++ ABI stores 1 + the byte offset of the slot).
template <class M>
std::ptrdiff_t SlotOf(M method) {
  struct Representation {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  } rep;
  static_assert(sizeof(M) == sizeof(Representation));
  // A member pointer cannot be cast to an integer, so its bytes are copied out; the assertion
  // above guarantees that the sizes agree.
  std::memcpy(&rep, &method, sizeof rep);
  // With 8-byte pointers, the fourth function has ptr = 1 + 24 = 25, and (25 - 1) / 8 gives slot
  // 3.
  return static_cast<std::ptrdiff_t>((rep.ptr - 1) / sizeof(void*));
}

// The place in this list is the expected slot. A function inserted in the middle of the interface
// shifts all later ones by one and fails here, while one added at the end leaves these slots
// alone.
TEST(VtableTest, TheInterfacesFunctionsStayInTheirPublishedOrder) {
  const std::ptrdiff_t slots[] = {
      SlotOf(&IArbel::QueryInterface),
      SlotOf(&IArbel::AddRef),
      SlotOf(&IArbel::Release),
      SlotOf(&IArbel::CreateKey),
      SlotOf(&IArbel::DeleteKey),
      SlotOf(&IArbel::KeyExists),
      SlotOf(&IArbel::OpenKey),
      SlotOf(&IArbel::GetCurrentPath),
      SlotOf(&IArbel::HasSubKeys),
      SlotOf(&IArbel::GetKeyNames),
      SlotOf(&IArbel::GetSubKeyCount),
      SlotOf(&IArbel::OpenParentKey),
      SlotOf(&IArbel::OpenPrevSiblingKey),
      SlotOf(&IArbel::OpenNextSiblingKey),
      SlotOf(&IArbel::OpenLastChildKey),
      SlotOf(&IArbel::OpenFirstChildKey),
      SlotOf(&IArbel::ValueExists),
      SlotOf(&IArbel::NextValue),
      SlotOf(&IArbel::FirstValue),
      SlotOf(&IArbel::DeleteValue),
      SlotOf(&IArbel::GetValueType),
      SlotOf(&IArbel::ReadValue),
      SlotOf(&IArbel::Flush),
      SlotOf(&IArbel::Reload),
      SlotOf(&IArbel::ReadBool),
      SlotOf(&IArbel::WriteBool),
      SlotOf(&IArbel::ReadDateTime),
      SlotOf(&IArbel::WriteDateTime),
      SlotOf(&IArbel::ReadFloat),
      SlotOf(&IArbel::WriteFloat),
      SlotOf(&IArbel::ReadInteger),
      SlotOf(&IArbel::WriteInteger),
      SlotOf(&IArbel::ReadInt64),
      SlotOf(&IArbel::WriteInt64),
      SlotOf(&IArbel::ReadString),
      SlotOf(&IArbel::WriteString),
      SlotOf(&IArbel::ReadWideString),
      SlotOf(&IArbel::WriteWideString),
      SlotOf(&IArbel::ReadCurrency),
      SlotOf(&IArbel::WriteCurrency),
      SlotOf(&IArbel::ReadBuffer),
      SlotOf(&IArbel::WriteBuffer),
      SlotOf(&IArbel::ReadStream),
      SlotOf(&IArbel::WriteStream),
      SlotOf(&IArbel::ReadPoint),
      SlotOf(&IArbel::WritePoint),
      SlotOf(&IArbel::ReadRect),
      SlotOf(&IArbel::WriteRect),
      SlotOf(&IArbel::ReadFormState),
      SlotOf(&IArbel::WriteFormState),
      SlotOf(&IArbel::ReadPersistent),
      SlotOf(&IArbel::WritePersistent),
      SlotOf(&IArbel::ReadEnum),
      SlotOf(&IArbel::WriteEnum),
      SlotOf(&IArbel::ReadSet),
      SlotOf(&IArbel::WriteSet),
      SlotOf(&IArbel::ReadStrings),
      SlotOf(&IArbel::WriteStrings),
      SlotOf(&IArbel::ReadColor),
      SlotOf(&IArbel::WriteColor),
  };
  // Three functions for queries and reference counting come first, then the 57 of the storage
  // itself.
  ASSERT_EQ(std::size(slots), 3u + 57u);
  for (std::size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], std::ptrdiff_t(i));
}

TEST(VtableTest, TheWatchInterfacesFunctionsStayInTheirPublishedOrder) {
  const std::ptrdiff_t slots[] = {
      SlotOf(&IArbelWatch::QueryInterface),  SlotOf(&IArbelWatch::AddRef),
      SlotOf(&IArbelWatch::Release),         SlotOf(&IArbelWatch::GetWatchHandle),
      SlotOf(&IArbelWatch::Update),          SlotOf(&IArbelWatch::GetChangeCount),
      SlotOf(&IArbelWatch::GetChangePath),   SlotOf(&IArbelWatch::GetChangeKind),
      SlotOf(&IArbelWatch::GetWatchPolling),
  };
  for (std::size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], std::ptrdiff_t(i));
}

// The loaded library's storage hands out IArbelWatch, whose update sees another storage's flush.
TEST_F(HostTest, TheWatchInterfaceComesFromTheLoadedLibrary) {
  const std::string file = dir + "/watched.xml";
  IArbelPtr storage = Open(file);
  void* found = nullptr;
  ASSERT_EQ(storage->QueryInterface(IID_IArbelWatch, &found), S_OK);
  IArbelWatchPtr watch = IArbelWatchPtr::Adopt(static_cast<IArbelWatch*>(found));
  EXPECT_GE(watch->GetWatchHandle(), 0);
  {
    // There is no explicit Flush: the write reaches the file when the block releases this storage.
    IArbelPtr other = Open(file);
    other->WriteInteger(u"\\Theme\\Size", 12, false);
  }
  // One written value under a new key counts as two changes. Indexes start at 0, so the value is
  // change 1 and index 2 is already out of range.
  ASSERT_EQ(watch->Update(), 2);
  EXPECT_EQ(watch->GetChangePath(1), u"\\Theme\\Size");
  EXPECT_EQ(watch->GetChangeKind(1), chAppeared);
  // The first storage sees the new value after Update alone, without a Reload.
  EXPECT_EQ(storage->ReadInteger(u"\\Theme\\Size", 0), 12);
  EXPECT_THROW(watch->GetChangeKind(2), EListError);
}

// Calls slots of the loaded library's object by their number, as a host compiled against an
// older copy of the header would: the library's answers match the published order.
TEST_F(HostTest, SlotsAnswerByTheirNumber) {
  IArbelPtr storage = Open("");
  // In this ABI the object begins with its vtable pointer, and a member function takes the object
  // as its first argument, hence the plain function types below.
  void** vtable = *reinterpret_cast<void***>(storage.Get());
  using WriteInteger = void (*)(IArbel*, const WideString&, std::int32_t, bool);
  using ReadInteger = std::int32_t (*)(IArbel*, const WideString&, std::int32_t);
  using SubKeyCount = std::int32_t (*)(IArbel*, const WideString&);
  using KeyExists = bool (*)(IArbel*, const WideString&);
  // Published numbers count from 1 after the three leading functions, so number 29 is at index 3 +
  // 29 - 1 = 31, where the list in VtableTest has WriteInteger.
  reinterpret_cast<WriteInteger>(vtable[3 + 29 - 1])(storage.Get(), u"\\A\\B", 5, false);
  EXPECT_EQ(reinterpret_cast<ReadInteger>(vtable[3 + 28 - 1])(storage.Get(), u"\\A\\B", 0), 5);
  EXPECT_EQ(reinterpret_cast<SubKeyCount>(vtable[3 + 8 - 1])(storage.Get(), u"\\A"), 1);
  // B was only written as an integer, yet it counts as a subkey of A and exists as a key.
  EXPECT_TRUE(reinterpret_cast<KeyExists>(vtable[3 + 3 - 1])(storage.Get(), u"\\A\\B"));
}

}  // namespace
}  // namespace arbel
