// Bad input: files cut short at every byte, binary garbage, JSON, UTF-16, invalid UTF-8,
// malformed markup, long lines, bytes 0, paths that name a folder or a FIFO, a file the process
// may not read, and a stylesheet file. Each opens with its expected result or fails with the
// read-file message, never crashes or hangs, and leaves the file as it was: its bytes and its
// modification time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "support/Privileges.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using namespace std::string_literals;
using test::FileStateOf;
using test::Impl;
using test::OpenStorage;
using test::ReadFile;
using test::ReadFileMessage;

constexpr auto HangLimit = std::chrono::seconds(10);
constexpr char ByteZeroFile[] = "<ArbelDoc><k n=\"a\"><v>1</v></k>\0<k n=\"b\"/></ArbelDoc>";

// Runs the check in a child process; the child's exit code, or -1 when it did not end within the
// limit (it is killed then) or died.
int RunWithin(const std::function<int()>& check) {
  const pid_t child = fork();
  if (child == 0) {
    int code = 100;
    try {
      code = check();
    } catch (...) {
    }
    _exit(code);
  }
  const auto deadline = std::chrono::steady_clock::now() + HangLimit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0 when opening fails with the read-file message, 1 when it opens, 2 for another error.
int OpenExpectingReadError(const std::string& file) {
  try {
    OpenStorage(file);
    return 1;
  } catch (const EArbelvault& error) {
    return error.Message.starts_with(ReadFileMessage(file)) ? 0 : 2;
  }
}

// --- A file cut short at every byte -----------------------------------------------------------

// The file a storage writes, with escaped names, several slots, sub-keys, and values the writer
// escapes and writes as references.
std::string SampleFile(const test::TempDir& dir) {
  const std::string file = dir.File("sample.xml");
  {
    IArbelPtr storage = OpenStorage(file);
    storage->WriteString(u"\\Window\\Title", "a<b & \"c\"  two  spaces\r\nline", false);
    storage->WriteInteger(u"\\Window\\Left", 10, false);
    storage->WriteInteger(u"\\Window\\Left", 11, true);
    storage->WriteString(u"\\Window\\Left", "", true);
    storage->WriteWideString(u"\\Names\\caf\u00e9 & bar", u"\u20ac \U0001F600", false);
    storage->WriteString(u"\\Names\\&lt;", " lead\ttab\x01 trail ", false);
    const char bytes[] = {0, 1, 2, '\xFF', 'x'};
    storage->WriteBuffer(u"\\Binary", bytes, sizeof bytes, false);
    storage->WriteString(u"\\", "root slot", false);
    storage->CreateKey(u"\\Empty\\Deeper\\Deepest");
  }
  return ReadFile(file);
}

// What reading a written text cut short gives: the text line cut anywhere, its trailing blanks
// dropped, its references and entities decoded as far as they stand whole.
bool IsCutText(const AnsiString& read, const AnsiString& held) {
  const AnsiString written = EscapeXMLForFile(held);
  for (std::size_t cut = 0; cut <= written.size(); ++cut) {
    std::string_view piece(written.data(), cut);
    while (!piece.empty() && static_cast<unsigned char>(piece.back()) <= ' ')
      piece.remove_suffix(1);
    if (DecodeXML(piece) == read) return true;
  }
  return false;
}

bool SameSubtree(const TXMLItem& a, const TXMLItem& b) {
  return test::DescribeTree(a) == test::DescribeTree(b);
}

// Whether the tree read from a cut file is a prefix of the full tree: along its last children
// every element has the full element's name and attributes, all its children but the last whole,
// and its text whole; only the last element of all may hold a text cut short.
std::string PrefixMismatch(const TXMLItem* cut, const TXMLItem* full) {
  for (;;) {
    if (cut->TagName() != full->TagName() || !(cut->Attributes() == full->Attributes())) {
      return "element <" + std::string(cut->TagName()) + "> differs";
    }
    const std::int32_t count = cut->ChildCount();
    if (count > full->ChildCount()) return "more children than the full element has";
    if (count == 0) {
      return IsCutText(AnsiString(cut->Text()), AnsiString(full->Text()))
                 ? ""
                 : "text \"" + std::string(cut->Text()) + "\" is no cut text";
    }
    if (cut->Text() != full->Text()) return "text before the children differs";
    for (std::int32_t i = 0; i + 1 < count; ++i) {
      if (!SameSubtree(*cut->Child(i), *full->Child(i))) return "a complete child differs";
    }
    cut = cut->Child(count - 1);
    full = full->Child(count - 1);
  }
}

TEST(BadInputTest, AFileCutShortAtEveryByteReadsAsAPrefix) {
  test::TempDir dir;
  const std::string sample = SampleFile(dir);
  IArbelPtr whole = OpenStorage(dir.File("sample.xml"));
  const TXMLItem* full = Impl(whole).Document()->Root();
  const std::string file = dir.File("cut.xml");
  for (std::size_t size = 0; size <= sample.size(); ++size) {
    const std::string cut = sample.substr(0, size);
    test::WriteFile(file, cut);
    const test::TFileState written = FileStateOf(file);
    // Cut inside the root's start tag (or after the "<" that could begin any tag): bytes but no
    // element, so the file is refused.
    const bool insideRootTag =
        size == 1 || (size > sample.find("<ArbelDoc>") && size < sample.find("<ArbelDoc>") + 10);
    {
      IArbelPtr storage;
      if (insideRootTag) {
        ASSERT_EQ(OpenExpectingReadError(file), 0) << "cut at " << size;
        ASSERT_EQ(ReadFile(file), cut) << "cut at " << size;
        continue;
      }
      ASSERT_NO_THROW(storage = OpenStorage(file)) << "cut at " << size;
      ASSERT_EQ(PrefixMismatch(Impl(storage).Document()->Root(), full), "") << "cut at " << size;
      if (Impl(storage).Modified()) {
        // Cut in the declaration or the blanks after it: no element, so a new document, written
        // at the release.
        EXPECT_EQ(Impl(storage).Document()->Root()->ChildCount(), 0) << "cut at " << size;
        continue;
      }
    }
    ASSERT_EQ(FileStateOf(file), written) << "cut at " << size;
  }
  std::cout << "cut files read: " << sample.size() + 1 << "\n";
}

// --- A table of bad files ---------------------------------------------------------------------

std::string Garbage(std::size_t size, std::string_view alphabet, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = alphabet.empty() ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
  }
  return bytes;
}

// A file whose value line (indentation included) is length bytes long, with lines of keys after
// it.
std::string LongLineFile(std::size_t length) {
  std::string text =
      std::string(test::Declaration) + "\r\n  <ArbelDoc>\r\n    <k n=\"Long\">\r\n      <v>\r\n";
  text += "        " + std::string(length - 8, 'x') + "\r\n      </v>\r\n    </k>\r\n";
  for (int i = 0; i < 200; ++i) text += "    <k n=\"K" + std::to_string(i) + "\"/>\r\n";
  return text + "  </ArbelDoc>\r\n";
}

std::string StyleSheetFile(std::string_view instruction) {
  return std::string(test::Declaration) + "\r\n" + std::string(instruction) +
         "\r\n  <ArbelDoc>\r\n    <k n=\"A\">\r\n      <v>\r\n        1\r\n      </v>\r\n    "
         "</k>\r\n"
         "  </ArbelDoc>\r\n";
}

// A file that holds only blanks, comments and declarations opens as a new document; one that
// holds other bytes but no element, or is UTF-16, is refused with the read-file message.
enum class TOpensAs { File, NewDocument, Refused, FileOrRefused };

struct Case {
  const char* What;
  std::string Content;
  // Checks what the storage opened on the file holds; "" when it holds what the case expects,
  // else what differs.
  std::function<std::string(IArbel&)> Holds;
  TOpensAs OpensAs = TOpensAs::File;
  const char* FileName = "settings.xml";
};

std::string Expect(bool condition, const char* what) { return condition ? "" : what; }

std::vector<Case> BadFiles() {
  auto nothing = [](IArbel&) { return std::string(); };
  auto holdsLong = [](std::size_t length) {
    return [length](IArbel& s) {
      return Expect(s.ReadString(u"\\Long", "") == std::string(length - 8, 'x') &&
                        s.GetSubKeyCount(u"\\") == 201,
                    "the long line or the keys after it");
    };
  };
  return {
      {"binary garbage", Garbage(8192, "", 1), nothing, TOpensAs::FileOrRefused},
      {"garbage made of markup", Garbage(8192, "<>/=\"' kvn&#;x\r\n?!-", 2), nothing,
       TOpensAs::FileOrRefused},
      {"JSON", "{\"json\": \"oops\"}", nothing, TOpensAs::Refused},
      {"UTF-16", "\xFF\xFE<\0A\0/\0>\0"s, nothing, TOpensAs::Refused},
      {"invalid UTF-8 in names and values",
       "<ArbelDoc><k n=\"\xFF\xFE\"><v>\xC0\xAF</v></k><k n=\"ok\"><v>\xE0</v></k></ArbelDoc>",
       [](IArbel& s) {
         TStringList names;
         s.GetKeyNames(&names, u"\\");
         std::string failures =
             Expect(names.Count() == 2 && names.Get(0) == "\xFF\xFE" && names.Get(1) == "ok",
                    "the key names as bytes");
         failures += Expect(s.ReadString(u"\\ok", "") == "\xE0", "the value as bytes");
         // Bytes that are no UTF-8 the decoder takes give its conversion error, nothing worse.
         try {
           s.ReadWideString(u"\\ok", u"");
           failures += "E0 at the end decodes";
         } catch (const EIntOverflow&) {
         }
         s.OpenFirstChildKey();
         try {
           s.GetCurrentPath();
         } catch (const EIntOverflow&) {
         }
         return failures;
       }},
      {"an attribute written x=",
       "<ArbelDoc><k x= n=\"a\"><v>1</v></k><k n= ><v>2</v></k><k n=\"b\" y=><v>3</v></k>"
       "</ArbelDoc>",
       [](IArbel& s) {
         return Expect(s.ReadInteger(u"\\a", 0) == 1 && s.ReadInteger(u"\\b", 0) == 3 &&
                           s.GetSubKeyCount(u"\\") == 3,
                       "the keys around x=");
       }},
      {"a tag without \">\" at the end", "<ArbelDoc><k n=\"a\"><v>1</v></k><k n=\"b\"",
       [](IArbel& s) {
         return Expect(s.ReadInteger(u"\\a", 0) == 1 && !s.KeyExists(u"\\b"), "the open tag");
       }},
      {"a tag without \">\" before another tag", "<ArbelDoc><k n=\"a\" <v>1</v></k></ArbelDoc>",
       nothing},
      {"elements without their closing tags", "<ArbelDoc><k n=\"a\"><v>1</v><k n=\"b\"><v>2",
       [](IArbel& s) {
         return Expect(s.ReadInteger(u"\\a", 0) == 1 && s.ReadInteger(u"\\a\\b", 0) == 2,
                       "the unclosed elements");
       }},
      {"a hundred thousand unclosed keys",
       [] {
         std::string text = "<ArbelDoc>";
         for (int i = 0; i < 100000; ++i) text += i % 50 ? "<k n=\"a\">" : "<k n=\"a\">\n";
         return text;
       }(),
       [](IArbel& s) { return Expect(s.KeyExists(u"\\a\\a\\a\\a"), "the nested keys"); }},
      {"a line of 4095 bytes", LongLineFile(4095), holdsLong(4095)},
      {"a line of 4096 bytes", LongLineFile(4096), holdsLong(4096)},
      {"a line of 4097 bytes", LongLineFile(4097), holdsLong(4097)},
      {"10000 bytes without a line feed",
       "<ArbelDoc><k n=\"a\"><v>" + std::string(10000, 'y') + "</v></k></ArbelDoc>",
       [](IArbel& s) {
         return Expect(s.ReadString(u"\\a", "") == std::string(10000, 'y'), "the long value");
       }},
      {"a byte 0 in the middle", std::string(ByteZeroFile, sizeof ByteZeroFile - 1),
       [](IArbel& s) {
         return Expect(s.ReadInteger(u"\\a", 0) == 1 && !s.KeyExists(u"\\b"), "the end at 0");
       }},
      {"references and entities",
       "<ArbelDoc><k n=\"&amp;amp;&#0;\"><v>&#x41;&#65;&#32;&#33;&amp;#10;&bogus;</v></k>"
       "</ArbelDoc>",
       [](IArbel& s) {
         // The name holds a byte 0 after the ampersand.
         const WideString path = WideString(u"\\&") + u'\0';
         return Expect(s.ReadValue(path).AsString() == "AA !&#10;&bogus;",
                       "references decoded, other entities kept");
       }},
      {"an empty file", "", nothing, TOpensAs::NewDocument},
      {"only a declaration and a comment", std::string(test::Declaration) + "\r\n<!-- nothing -->",
       nothing, TOpensAs::NewDocument},
      {"a stylesheet file",
       StyleSheetFile("<?xml-stylesheet type=\"text/xsl\" href=\"View.xsl\"?>"),
       [](IArbel& s) {
         return Expect(static_cast<TXMLArbel&>(s).Core().Document()->StyleSheet == "View.xsl" &&
                           s.ReadInteger(u"\\A", 0) == 1,
                       "the stylesheet");
       },
       TOpensAs::File, "view.xsl"},
      {"a stylesheet without its closing quote",
       StyleSheetFile("<?xml-stylesheet type=\"text/xsl\" href=\"View.xsl?>"),
       [](IArbel& s) {
         return Expect(static_cast<TXMLArbel&>(s).Core().Document()->StyleSheet == "View.xsl",
                       "the stylesheet without its quote");
       },
       TOpensAs::File, "view.xsl"},
  };
}

TEST(BadInputTest, BadFilesOpenOrAreRefusedAndStayUntouched) {
  const std::vector<Case> cases = BadFiles();
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string file = dir.File(c.FileName);
    test::WriteFile(file, c.Content);
    const test::TFileState written = FileStateOf(file);
    {
      IArbelPtr storage;
      try {
        storage = OpenStorage(file);
      } catch (const EArbelvault& error) {
        EXPECT_TRUE(c.OpensAs == TOpensAs::Refused || c.OpensAs == TOpensAs::FileOrRefused)
            << c.What << ": " << error.Message;
        EXPECT_TRUE(error.Message.starts_with(ReadFileMessage(file) + "Not a settings file: "))
            << c.What << ": " << error.Message;
        EXPECT_TRUE(FileStateOf(file) == written) << c.What << ": changed by the refusal";
        continue;
      }
      ASSERT_NE(c.OpensAs, TOpensAs::Refused) << c.What << ": opened";
      EXPECT_EQ(c.Holds(*storage), "") << c.What;
      const bool newDocument = Impl(storage).Modified();
      EXPECT_EQ(newDocument, c.OpensAs == TOpensAs::NewDocument) << c.What;
      EXPECT_TRUE(ReadFile(file) == c.Content) << c.What << ": changed by opening";
      if (newDocument) {
        // Written only when the storage is released, as for a missing file.
        const TXMLItem* root = Impl(storage).Document()->Root();
        EXPECT_TRUE(root->TagName() == "ArbelDoc" && root->ChildCount() == 0) << c.What;
        continue;
      }
    }
    EXPECT_TRUE(FileStateOf(file) == written) << c.What << ": changed by the release";
  }
  std::cout << "bad files opened: " << cases.size() << "\n";
}

// A stylesheet read from an .xsl file is written back with the file's next flush.
TEST(BadInputTest, AStylesheetFileKeepsItsStylesheetThroughAFlush) {
  test::TempDir dir;
  const std::string file = dir.File("view.xsl");
  test::WriteFile(file, StyleSheetFile("<?xml-stylesheet type=\"text/xsl\" href=\"View.xsl?>"));
  {
    IArbelPtr storage = OpenStorage(file);
    storage->WriteInteger(u"\\B", 2, false);
  }
  const std::string saved = ReadFile(file);
  EXPECT_NE(saved.find("\r\n<?xml-stylesheet type=\"text/xsl\" href=\"View.xsl\"?>\r\n"),
            std::string::npos);
  IArbelPtr storage = OpenStorage(file);
  EXPECT_EQ(storage->ReadInteger(u"\\A", 0), 1);
  EXPECT_EQ(storage->ReadInteger(u"\\B", 0), 2);
}

// --- Paths that name no readable regular file -------------------------------------------------

TEST(BadInputTest, AFolderFailsWithTheReadMessage) {
  test::TempDir dir;
  const std::string folder = dir.File("folder.xml");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(OpenExpectingReadError(folder), 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(BadInputTest, AFifoFailsWithTheReadMessageWithoutWaiting) {
  test::TempDir dir;
  const std::string fifo = dir.File("fifo.xml");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(RunWithin([&] { return OpenExpectingReadError(fifo); }), 0)
      << "-1: opening hung, 1: it opened, 2: another error";
}

TEST(BadInputTest, AFifoInPlaceOfTheFileFailsTheFlush) {
  test::TempDir dir;
  const std::string fifo = dir.File("settings.xml");
  const int result = RunWithin([&] {
    IArbelPtr storage = OpenStorage(fifo);
    storage->WriteInteger(u"\\A", 1, false);
    if (mkfifo(fifo.c_str(), 0600) != 0) return 3;
    try {
      storage->Flush();
      return 1;
    } catch (const EArbelvault& error) {
      if (!error.Message.starts_with("Occur an error while flush storage.")) return 2;
    }
    struct stat info {};
    const bool stillFifo = stat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    const bool modified = Impl(storage).Modified();
    storage.Detach();  // its release would try the flush once more
    return stillFifo && modified ? 0 : 4;
  });
  EXPECT_EQ(result, 0) << "-1: the flush hung, 1: it succeeded, 2: another error, "
                          "4: the FIFO was replaced or the storage is no longer modified";
}

TEST(BadInputTest, AFileWithoutReadPermissionFailsWithTheReadMessage) {
  test::TempDir dir;
  const std::string file = dir.File("settings.xml");
  const std::string content = std::string(test::Declaration) + "\r\n  <ArbelDoc/>\r\n";
  test::WriteFile(file, content);
  ASSERT_EQ(chmod(file.c_str(), 0200), 0);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0711), 0);
  const test::TFileState written = FileStateOf(file);
  const int result = test::RunUnprivileged([&] { return OpenExpectingReadError(file); });
  if (result == -1) GTEST_SKIP() << "cannot drop privileges to run the check";
  EXPECT_EQ(result, 0) << "1: it opened, 2: another error";
  EXPECT_EQ(FileStateOf(file), written);
}

}  // namespace
}  // namespace arbel
