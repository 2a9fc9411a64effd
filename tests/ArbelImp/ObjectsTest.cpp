// Tests of persistent objects in value slots: a graph of every kind written, flushed, read by a
// new storage object from the file and applied to a fresh object; what the file holds; texts
// that lack the object's element (a missing key, another component's name) or some of its
// properties; texts that do not convert; values holding markup and deep nesting through the file;
// several slots; no object; and errors of the object's own getters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ArbelImp/XMLArbel.h"
#include "rtti/SimpleXMLRTTI.h"
#include "support/ObjectFixtures.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace objects_test {

// An object whose getter fails, as a host's property may.
class TFaultyInfo : public arbel::TPersistent {
  ARBEL_CLASS_INFO()
 public:
  arbel::AnsiString Broken() const { throw arbel::EConvertError("broken getter"); }
  void SetBroken(const arbel::AnsiString&) {}
};
inline ARBEL_PUBLISHED(TFaultyInfo, arbel::TPersistent, ARBEL_PROP(Broken, Broken, SetBroken))

}  // namespace objects_test

namespace arbel {
namespace {

using namespace fixtures;

IArbelPtr Open(const std::string& fileName) {
  return IArbelPtr(static_cast<IArbel*>(new TXMLArbel(fileName)));
}

class ObjectsTest : public ::testing::Test {
 protected:
  ObjectsTest() { RegisterClass<TStarItem>(); }
  ~ObjectsTest() noexcept override { UnRegisterClass(TypeInfo<TStarItem>()); }

  test::TempDir Dir;
  const std::string File = Dir.File("objects.xml");
};

TEST_F(ObjectsTest, RoundTripThroughTheFileRestoresEveryPublishedProperty) {
  TSettingsInfo written;
  FillSettings(written);
  bool writtenHandlerCalled = false;
  written.OnChange = [&writtenHandlerCalled] { writtenHandlerCalled = true; };
  {
    IArbelPtr storage = Open(File);
    storage->WritePersistent(u"\\Objects\\Settings", &written, false);
    storage->Flush();
  }
  const std::string file = test::ReadFile(File);
  EXPECT_NE(file.find("&lt;SettingsInfo TYPE=&quot;TSettingsInfo&quot;&gt;"), std::string::npos);
  EXPECT_EQ(file.find("ONCHANGE"), std::string::npos);

  TSettingsInfo read;
  bool readHandlerCalled = false;
  read.OnChange = [&readHandlerCalled] { readHandlerCalled = true; };
  IArbelPtr storage = Open(File);
  EXPECT_TRUE(storage->ReadPersistent(u"\\Objects\\Settings", &read));
  EXPECT_EQ(Describe(&read), Describe(&written));
  EXPECT_EQ(read.Title, "a<b> & \"quoted\"");
  EXPECT_EQ(read.Created, written.Created);
  EXPECT_EQ(read.Total, 9007199254740993);
  EXPECT_EQ(read.Owner, written.Owner);
  ASSERT_EQ(read.Shapes()->Count(), 2);
  EXPECT_EQ(read.Shapes()->Items(1)->ClassInfo(), TypeInfo<TStarItem>());
  ASSERT_TRUE(read.OnChange);
  read.OnChange();
  EXPECT_TRUE(readHandlerCalled);
  EXPECT_FALSE(writtenHandlerCalled);

  // The slot holds the object text exactly as the serializer gave it.
  TSimpleXMLRTTI rtti;
  rtti.SetFindTypes(0x37EFE);
  rtti.SetRTTIObject(&written);
  EXPECT_EQ(storage->ReadValue(u"\\Objects\\Settings").AsString(), rtti.GetXML());
}

TEST_F(ObjectsTest, WhatTheTextLacksKeepsItsValue) {
  IArbelPtr storage = Open(File);
  TPanelInfo main;
  main.SetName("Main");
  main.Caption = "m";
  storage->WritePersistent(u"\\Panel", &main, false);

  // A component of another name does not find its element: nothing changes.
  TPanelInfo other;
  other.SetName("Other");
  other.Caption = "x";
  EXPECT_TRUE(storage->ReadPersistent(u"\\Panel", &other));
  EXPECT_EQ(other.Caption, "x");
  TPanelInfo same;
  same.SetName("Main");
  EXPECT_TRUE(storage->ReadPersistent(u"\\Panel", &same));
  EXPECT_EQ(same.Caption, "m");

  // A missing key gives the empty text, read like any other.
  TShapeInfo shape;
  shape.Caption = "Box";
  shape.Width = 40;
  EXPECT_TRUE(storage->ReadPersistent(u"\\Missing\\Key", &shape));
  EXPECT_EQ(shape.Caption, "Box");
  EXPECT_EQ(shape.Width, 40);
  EXPECT_FALSE(storage->KeyExists(u"\\Missing"));

  // A text written before the class gained properties: the new ones keep the program's values.
  test::Impl(storage).WriteRawValue(u"\\Kinds",
                                    "<KindsInfo TYPE=\"TKindsInfo\">\r\n <TEXT>old</TEXT>\r\n"
                                    "</KindsInfo>\r\n",
                                    false);
  TKindsInfo kinds;
  FillKinds(kinds);
  EXPECT_TRUE(storage->ReadPersistent(u"\\Kinds", &kinds));
  TKindsInfo expected;
  FillKinds(expected);
  expected.Text = "old";
  EXPECT_EQ(Describe(&kinds), Describe(&expected));
}

TEST_F(ObjectsTest, ATextThatDoesNotConvertNamesThePropertyAndATooLongShortStringIsNotStored) {
  IArbelPtr storage = Open(File);
  test::Impl(storage).WriteRawValue(u"\\Shape",
                                    "<ShapeInfo TYPE=\"TShapeInfo\"><CAPTION>new</CAPTION>"
                                    "<WIDTH>wide</WIDTH></ShapeInfo>",
                                    false);
  TShapeInfo shape;
  try {
    storage->ReadPersistent(u"\\Shape", &shape);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message.rfind("Cannot read property Width of TShapeInfo: ", 0), 0u) << e.Message;
  }
  EXPECT_EQ(shape.Caption, "new");

  TKindsInfo kinds;
  kinds.Short.Text.assign(300, 's');
  EXPECT_THROW(storage->WritePersistent(u"\\Kinds", &kinds, false), EPropertyConvertError);
  EXPECT_FALSE(storage->KeyExists(u"\\Kinds"));
}

// Values holding markup and a chain ten thousand objects deep, through the file and back.
TEST_F(ObjectsTest, MarkupAndDeepNestingSurviveTheFile) {
  TKindsInfo kinds;
  FillKinds(kinds);
  kinds.Text = "</TEXT><INTEGER>1</INTEGER> &amp; </KindsInfo>";
  kinds.Wide = u"</WIDE>\u00e9";
  kinds.Lines()->Add("</LINES><LINE INDEX=\"9\">x</LINE>");
  std::vector<std::unique_ptr<TNodeInfo>> chain;
  for (int i = 0; i < 10000; ++i) {
    chain.push_back(std::make_unique<TNodeInfo>());
    chain.back()->Label = "<NEXT TYPE=\"TNodeInfo\">" + std::to_string(i);
    if (i > 0) chain[chain.size() - 2]->Next = chain.back().get();
  }
  {
    IArbelPtr storage = Open(File);
    storage->WritePersistent(u"\\Kinds", &kinds, false);
    storage->WritePersistent(u"\\Chain", chain.front().get(), false);
  }
  IArbelPtr storage = Open(File);
  TKindsInfo readKinds;
  EXPECT_TRUE(storage->ReadPersistent(u"\\Kinds", &readKinds));
  EXPECT_EQ(Describe(&readKinds), Describe(&kinds));
  std::vector<std::unique_ptr<TNodeInfo>> readChain;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    readChain.push_back(std::make_unique<TNodeInfo>());
    if (i > 0) readChain[i - 1]->Next = readChain[i].get();
  }
  EXPECT_TRUE(storage->ReadPersistent(u"\\Chain", readChain.front().get()));
  for (std::size_t i = 0; i < chain.size(); ++i) ASSERT_EQ(readChain[i]->Label, chain[i]->Label);
}

TEST_F(ObjectsTest, AppendedObjectsTakeSlotsAndTheFirstIsRead) {
  IArbelPtr storage = Open(File);
  TBorderInfo first;
  first.Color = 1;
  TBorderInfo second;
  second.Color = 2;
  storage->WritePersistent(u"\\Borders", &first, true);
  storage->WritePersistent(u"\\Borders", &second, true);
  EXPECT_EQ(TStorageCore::ValueCount(test::Impl(storage).ResolvePath(u"\\Borders", false)), 2);
  TBorderInfo read;
  EXPECT_TRUE(storage->ReadPersistent(u"\\Borders", &read));
  EXPECT_EQ(read.Color, 1);
}

TEST_F(ObjectsTest, NoObjectWritesTheNilElementAndReadsNothing) {
  IArbelPtr storage = Open(File);
  storage->WritePersistent(u"\\None", nullptr, false);
  EXPECT_EQ(storage->ReadValue(u"\\None").AsString(), "<NULL TYPE=\"nil\">\r\n</NULL>\r\n");
  EXPECT_FALSE(storage->ReadPersistent(u"\\None", nullptr));
}

TEST_F(ObjectsTest, ErrorsOfTheObjectReachTheCallerAndStoreNothing) {
  IArbelPtr storage = Open(File);
  objects_test::TFaultyInfo faulty;
  EXPECT_THROW(storage->WritePersistent(u"\\Faulty", &faulty, false), EConvertError);
  EXPECT_FALSE(storage->ValueExists(u"\\Faulty"));
}

}  // namespace
}  // namespace arbel
