// Tests of the reading and writing of other programs' files against an XML parser (expat): the
// syntax XML allows, each form in keys and in other elements, and a corpus of the files other
// programs write (tests/xml/corpus: a configuration with a document type declaration and mixed
// content, a schema with CDATA and namespaces, a file indented with tabs and attributes on their
// own lines, a Latin-1 file, comments and instructions everywhere). Each is read as the parser
// reads it, under the format's own rules (ExpatTree.h), and written as XML that the parser reads
// back alike, element for element, also after a storage has set a key in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ExpatTree.h"
#include "support/Storage.h"
#include "support/TempDir.h"
#include "xml/XMLDocument.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

using test::Printable;

void Read(TXMLDocument& document, std::string_view bytes) {
  TMemoryStream stream;
  test::FillStream(stream, bytes);
  document.LoadFromStream(stream);
}

// The input is XML; the storage reads it as the parser does, and writes what the parser reads
// alike.
void ExpectReadAndWrittenAsXML(std::string_view input, const std::string& what) {
  const test::TExpatReading parsed = test::ReadWithExpat(input);
  ASSERT_TRUE(parsed.WellFormed) << what << ": " << parsed.Error;
  TXMLDocument document;
  Read(document, input);
  EXPECT_EQ(document.Fault(), nullptr) << what << ": " << document.Fault()->Describe();
  EXPECT_EQ(test::CanonOf(*document.Root()), parsed.Canon) << what;
  const std::string written = document.GetXMLText(false);
  const test::TExpatReading reread = test::ReadWithExpat(written);
  ASSERT_TRUE(reread.WellFormed) << what << ": " << reread.Error << "\n" << written;
  EXPECT_EQ(reread.Canon, parsed.Canon) << what << "\n" << written;
}

TEST(XMLCorpusTest, EverySyntaxFormInKeysAndOtherElements) {
  const std::string forms[] = {
      "<k n=\"A\" >x</k >",
      "<k n=\"A\" />",
      "<k n = \"A\"\ttype= 'dtString'\r\n   z =\"1\"/>",
      "<k n='it\"s'/>",
      "<k n=\"\" type=\"\"/>",
      "<k n=\"Tom &amp; Jerry\"/>",
      "<k n=\"w&gt;x\"><k n=\"a&lt;b\"/><k n='q\"'/></k>",
      "<k n=\"it&apos;s &#65;&#x263A;\"/>",
      "<v>it&apos;s &#65;&#x1F600; &lt;&amp;&gt;&quot;</v>",
      "<v><![CDATA[a<b> & ]]]]><![CDATA[> c]]></v>",
      "<k n=\"a\"><v>1</v><!-- c --><v>2</v></k>",
      "<k n=\"a\">t1<v>1</v>t2</k>",
  };
  for (const std::string& form : forms) {
    ExpectReadAndWrittenAsXML(form, form);
    std::string foreign = form;
    for (const char* tag : {"<k", "</k", "<v", "</v"}) {
      for (std::size_t at = foreign.find(tag); at != std::string::npos;
           at = foreign.find(tag, at + 1)) {
        foreign.insert(at + std::string_view(tag).size(), "x");
      }
    }
    ExpectReadAndWrittenAsXML("<r xmlns=\"\">" + foreign + "</r>", foreign);
    ExpectReadAndWrittenAsXML("<r>a<b/>" + foreign + "c<!-- d -->e</r>", "mixed " + foreign);
  }
}

std::string CorpusFile(const std::string& name) {
  return test::ReadFile(std::string(ARBEL_SOURCE_DIR) + "/tests/xml/corpus/" + name);
}

TEST(XMLCorpusTest, OtherProgramsFilesReadAsXMLReadsThem) {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ARBEL_SOURCE_DIR) + "/tests/xml/corpus")) {
    const std::string name = entry.path().filename();
    std::string input = CorpusFile(name);
    ExpectReadAndWrittenAsXML(input, name);
  }
}

// A storage that sets a key in such a file writes it back with every element, attribute, text,
// comment and instruction the parser read, the key added.
TEST(XMLCorpusTest, OtherProgramsFilesKeepEveryElementThroughASet) {
  const std::string added = "<k n=Test>\n<k n=Added>\n<v>\nt 1\n</>\n</>\n</>\n";
  test::TempDir dir;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ARBEL_SOURCE_DIR) + "/tests/xml/corpus")) {
    const std::string name = entry.path().filename();
    const std::string file = dir.File(name);
    const std::string input = CorpusFile(name);
    test::WriteFile(file, input);
    {
      IArbelPtr storage = test::OpenStorage(file);
      storage->WriteInteger(u"\\Test\\Added", 1, false);
      storage->Flush();
    }
    const std::string written = test::ReadFile(file);
    const test::TExpatReading reread = test::ReadWithExpat(written);
    ASSERT_TRUE(reread.WellFormed) << name << ": " << reread.Error << "\n" << written;
    std::string canon = reread.Canon;
    const std::size_t at = canon.find(added);
    ASSERT_NE(at, std::string::npos) << name << "\n" << canon;
    canon.erase(at, added.size());
    EXPECT_EQ(canon, test::ReadWithExpat(input).Canon) << name << "\n" << written;
  }
}

}  // namespace
}  // namespace arbel
