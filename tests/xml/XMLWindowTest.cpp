// Tests of the reading of a whole file in place: LoadFromFile, which tokenizes the file in the
// document's arena through a window that slides over it, must give exactly what reading the same
// bytes through the stream tokenizer's 4096-byte buffer gives, where the two could differ: texts
// with line feeds at every place around a refill (a text split there comes in two pieces, joined
// by CR LF), tags across a refill, and lines of 4094 to 4097 bytes (the longest line the buffer
// holds, and the first it does not, which makes the file be read again with the large window).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Readings.h"
#include "support/TempDir.h"
#include "support/Trees.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

struct TCase {
  std::string Name;
  std::string Bytes;
};

// Texts whose line feeds stand at each offset around the first refill points, after a prefix of
// the given length.
std::vector<TCase> LineFeedsAroundRefills() {
  std::vector<TCase> cases;
  for (std::size_t prefix = 4080; prefix <= 4100; ++prefix) {
    for (const char* text : {"a\nb", "a\r\nb", "a \n b", "a\n\nb", "a&amp;\nb", "\nab\n"}) {
      std::string bytes = "<r>" + std::string(prefix - 3, 'x') + text + "</r>";
      cases.push_back(
          {"prefix " + std::to_string(prefix) + " text " + test::Printable(text), bytes});
    }
    // The same with blank lines before the text, and a second refill further on.
    std::string lines = "<r>\n";
    while (lines.size() < prefix) lines += "line of text\n";
    lines.resize(prefix);
    lines += "tail\nmore\n" + std::string(4100, 'z') + "\nend</r>";
    cases.push_back({"lines to " + std::to_string(prefix), lines});
  }
  return cases;
}

// Lines of 4094 to 4097 bytes: as a text, inside a tag, and with enough bytes after them to fill
// the buffer.
std::vector<TCase> LongLines() {
  std::vector<TCase> cases;
  for (std::size_t length = 4092; length <= 4099; ++length) {
    const std::string line(length, 'q');
    cases.push_back({"text line " + std::to_string(length), "<r>" + line + "\n<v>1</v></r>"});
    cases.push_back({"text line then more " + std::to_string(length),
                     "<r>\n" + line + "\n" + std::string(5000, 'w') + "\n</r>"});
    cases.push_back({"tag line " + std::to_string(length),
                     "<r>\n<k n=\"" + line.substr(0, length - 8) + "\"/>\n<v>2</v>\n</r>"});
    cases.push_back({"line at the start " + std::to_string(length),
                     line.substr(0, length - 4) + "<a>\n</a>\n" + std::string(4096, ' ')});
  }
  return cases;
}

// Tags across a refill, with and without line breaks in them, and the constructs that end after
// their first ">".
std::vector<TCase> TagsAcrossRefills() {
  std::vector<TCase> cases;
  for (std::size_t prefix = 4070; prefix <= 4100; prefix += 3) {
    const std::string before = "<r>\n" + std::string(prefix - 4, ' ');
    for (const char* tag :
         {"<k n=\"a b\">t</k>", "<k n=\"a\nb\">t</k>", "<!-- c > d -->", "<?pi x > y ?>",
          "<k n=\"x>y\">t</k>", "<!DOCTYPE r [<!ENTITY a \"b\">]>"}) {
      cases.push_back({"prefix " + std::to_string(prefix) + " " + test::Printable(tag),
                       before + tag + "\n</r>"});
    }
  }
  return cases;
}

class XMLWindowTest : public ::testing::Test {
 protected:
  void ExpectSameReading(const TCase& c) {
    ASSERT_EQ(test::FirstTokenDifference(c.Bytes, false), std::nullopt) << c.Name;
    ASSERT_EQ(test::FirstTokenDifference(c.Bytes, true), std::nullopt) << c.Name;
    TXMLDocument buffered;
    test::ReadBuffered(c.Bytes, buffered);
    TXMLDocument whole;
    ASSERT_EQ(test::ReadWhole(c.Bytes, File, whole), std::nullopt) << c.Name;
    ASSERT_TRUE(test::SameTree(*buffered.Root(), *whole.Root()))
        << c.Name << "\n"
        << test::Describe(*buffered.Root()) << "\n"
        << test::Describe(*whole.Root());
  }

  test::TempDir Folder;
  const std::string File = Folder.File("window.xml");
};

TEST_F(XMLWindowTest, LineFeedsAroundEveryRefill) {
  for (const TCase& c : LineFeedsAroundRefills()) ExpectSameReading(c);
}

TEST_F(XMLWindowTest, LinesOf4094To4097Bytes) {
  for (const TCase& c : LongLines()) ExpectSameReading(c);
}

TEST_F(XMLWindowTest, TagsAcrossRefills) {
  for (const TCase& c : TagsAcrossRefills()) ExpectSameReading(c);
}

// The split the buffer makes is kept: a text that reaches the refill point comes back in two
// pieces joined by CR LF, as the buffered reading gives it.
TEST_F(XMLWindowTest, ATextSplitByARefillIsJoinedAsTheBufferedReadingJoinsIt) {
  std::string bytes = "<r>\n";
  while (bytes.size() < 4090) bytes += "abc\n";
  bytes += "tail</r>";
  TXMLDocument whole;
  ASSERT_EQ(test::ReadWhole(bytes, File, whole), std::nullopt);
  EXPECT_NE(whole.Root()->Text().find("\r\n"), std::string_view::npos);
  TXMLDocument buffered;
  test::ReadBuffered(bytes, buffered);
  EXPECT_EQ(whole.Root()->Text(), buffered.Root()->Text());
}

}  // namespace
}  // namespace arbel
