// Tests of the persistent-object copy protocol, the string lists (sorting, duplicates, case,
// text with line breaks, name=value lines, objects, bulk adds) and the pointer list.
#include "arbel/rtl/Classes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arbel/rtl/Components.h"
#include "arbel/rtl/Exceptions.h"
#include "support/Errors.h"

namespace arbel {
namespace {

using Lines = std::vector<std::string>;
using test::ErrorOf;

// Reads through Count and Get alone, so the same comparison works for TStringList and for
// PlainStrings, whatever order or storage each one uses.
Lines LinesOf(const TStrings& strings) {
  Lines lines;
  for (std::int32_t i = 0; i < strings.Count(); ++i) lines.push_back(strings.Get(i));
  return lines;
}

// A TStrings with nothing but the primitives, so that the shared operations run on their own.
class PlainStrings : public TStrings {
 public:
  std::int32_t Count() const override { return static_cast<std::int32_t>(FLines.size()); }
  // The cast turns a negative index into a huge one, so at() throws std::out_of_range for it just
  // as for an index past the end; this is not the EStringListError that TStringList raises.
  AnsiString Get(std::int32_t index) const override {
    return FLines.at(static_cast<std::size_t>(index));
  }
  void Clear() override { FLines.clear(); }
  // The index is not checked: it must lie in 0..Count, where Count appends. Delete below needs one
  // less, 0..Count-1.
  void Insert(std::int32_t index, const AnsiString& s) override {
    FLines.insert(FLines.begin() + index, s);
  }
  void Delete(std::int32_t index) override { FLines.erase(FLines.begin() + index); }

 private:
  // Only lines are stored, with no place for an object beside them, which is why GetObject gives
  // null for a PlainStrings even after AddObject.
  std::vector<AnsiString> FLines;
};

// One row: the settings, the lines added in order, and the result. Indexes holds positions at the
// moment of each Add, which later insertions may shift; for an ignored duplicate it is the
// position of the line already there.
struct SortCase {
  bool Sorted;
  TDuplicates Duplicates;
  bool CaseSensitive;
  Lines Added;
  Lines Expected;
  std::vector<std::int32_t> Indexes;  // what each Add returned
};

TEST(StringListTest, AddPlacesLinesBySortingDuplicatesAndCase) {
  // In the third row b goes to 0, a to 0 before it, then B to 2 and the last b to 3: an accepted
  // duplicate lands after its equals. The first row shows that the duplicates setting has no
  // effect on an unsorted list. Case-sensitive order is not byte order: alpha comes before Beta,
  // and b before B.
  const SortCase cases[] = {
      {false, dupError, false, {"b", "a", "b"}, {"b", "a", "b"}, {0, 1, 2}},
      {true, dupIgnore, false, {"b", "a", "B", "c"}, {"a", "b", "c"}, {0, 0, 1, 2}},
      {true, dupAccept, false, {"b", "a", "B", "b"}, {"a", "b", "B", "b"}, {0, 0, 2, 3}},
      {true, dupIgnore, true, {"B", "a", "b", "B"}, {"a", "b", "B"}, {0, 0, 1, 2}},
      {true, dupAccept, true, {"Zeta", "alpha", "Beta"}, {"alpha", "Beta", "Zeta"}, {0, 0, 1}},
      {true, dupIgnore, false, {"", "x", ""}, {"", "x"}, {0, 1, 0}},
  };
  for (const SortCase& c : cases) {
    TStringList list;
    list.SetSorted(c.Sorted);
    list.SetDuplicates(c.Duplicates);
    list.SetCaseSensitive(c.CaseSensitive);
    std::vector<std::int32_t> indexes;
    for (const std::string& s : c.Added) indexes.push_back(list.Add(s));
    EXPECT_EQ(LinesOf(list), c.Expected) << testing::PrintToString(c.Added);
    EXPECT_EQ(indexes, c.Indexes) << testing::PrintToString(c.Added);
  }
}

TEST(StringListTest, BulkAddsGiveWhatAddingOneByOneGives) {
  // SetText and AddStrings sort and merge instead of adding line by line; the result must be
  // the same, including the order of equal lines and which duplicate is kept.
  const Lines existing = {"m", "B", "x"};
  // Ignoring case with dupIgnore, the existing B, m, x become a, B, m, x, z: b and M give way to
  // the spellings already there. With dupAccept, b and the later B follow the existing B in the
  // order they were added.
  const Lines added = {"b", "a", "M", "a", "z", "B"};
  // dupError is left out because these lines hold duplicates under either case setting (a comes
  // twice), so both ways of adding would raise.
  for (const TDuplicates dup : {dupIgnore, dupAccept}) {
    for (const bool caseSensitive : {false, true}) {
      // source stays unsorted, so AddStrings receives the lines in the same order in which they
      // were added one by one.
      TStringList one, bulk, source;
      for (TStringList* list : {&one, &bulk}) {
        list->SetSorted(true);
        list->SetDuplicates(dup);
        list->SetCaseSensitive(caseSensitive);
        for (const std::string& s : existing) list->Add(s);
      }
      for (const std::string& s : added) {
        one.Add(s);
        source.Add(s);
      }
      bulk.AddStrings(source);
      EXPECT_EQ(LinesOf(bulk), LinesOf(one)) << dup << caseSensitive;
    }
  }
}

TEST(StringListTest, DuplicateErrorRaisesAndKeepsTheList) {
  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupError);
  list.Add("a");
  list.Add("b");
  // The list ignores case unless told otherwise, so A is a duplicate of a.
  EXPECT_EQ(ErrorOf<EStringListError>([&] { list.Add("A"); }),
            "String list does not allow duplicates");
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b"}));

  TStringList source;
  // The duplicate B stands last, after two lines that could be added, so the check below would
  // show c or d if the bulk add stored lines before finding the clash.
  source.SetText("c\nd\nB\n");
  EXPECT_EQ(ErrorOf<EStringListError>([&] { list.AddStrings(source); }),
            "String list does not allow duplicates");
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b"}));  // nothing of the failed bulk add
  // Here the clash lies within the new text itself, not with a line already in the list.
  EXPECT_EQ(ErrorOf<EStringListError>([&] { list.SetText("q\nq"); }),
            "String list does not allow duplicates");
}

TEST(StringListTest, FindAndIndexOfFollowCaseSensitivity) {
  TStringList list;
  list.SetSorted(true);
  list.SetText("e\r\na\r\nc\r\n");
  struct Case {
    bool CaseSensitive;
    const char* Text;
    bool Found;
    std::int32_t Index;
  };
  // The list is a, c, e. On a miss, Index is where the line would be inserted: d gives 2, between
  // c and e, and z gives 3, the count. With case counted, C sorts just after c, so it is missing
  // at 2.
  const Case cases[] = {
      {false, "a", true, 0},  {false, "C", true, 1}, {false, "d", false, 2}, {false, "", false, 0},
      {false, "z", false, 3}, {true, "C", false, 2}, {true, "c", true, 1},
  };
  for (const Case& c : cases) {
    list.SetCaseSensitive(c.CaseSensitive);
    // No search can give -7, so a Find that left the index unset on a miss would fail the check.
    std::int32_t index = -7;
    EXPECT_EQ(list.Find(c.Text, index), c.Found) << c.Text;
    EXPECT_EQ(index, c.Index) << c.Text;
    // IndexOf hides the insertion place that Find reports and gives -1 for every miss.
    EXPECT_EQ(list.IndexOf(c.Text), c.Found ? c.Index : -1) << c.Text;
  }

  TStringList unsorted;
  unsorted.SetText("x\nY\ny");
  EXPECT_EQ(unsorted.IndexOf("y"), 1);  // the first, ignoring case
  unsorted.SetCaseSensitive(true);
  EXPECT_EQ(unsorted.IndexOf("y"), 2);
  EXPECT_EQ(unsorted.IndexOf("z"), -1);
}

TEST(StringListTest, SortingAnExistingListAndChangingCaseResorts) {
  TStringList list;
  // Equal lines keep their order when sorted, so b, B, a, A becomes a, A, b, B. Counting case then
  // changes nothing, since lower case already stands before upper.
  list.SetText("b\nB\na\nA");
  list.SetSorted(true);  // sorts what is there, keeping the duplicates
  EXPECT_EQ(LinesOf(list), (Lines{"a", "A", "b", "B"}));
  list.SetCaseSensitive(true);
  EXPECT_EQ(LinesOf(list), (Lines{"a", "A", "b", "B"}));

  TStringList words;
  words.SetText("Zeta\nBeta\nalpha");
  words.SetCaseSensitive(true);
  // Sort orders the lines once without switching the list to sorted mode, so later adds are not
  // placed by order.
  words.Sort();
  EXPECT_FALSE(words.Sorted());
  EXPECT_EQ(LinesOf(words), (Lines{"alpha", "Beta", "Zeta"}));
}

TEST(StringListTest, IndexErrorsAndSortedListRestrictions) {
  TStringList list;
  list.SetText("a\nb");
  struct Case {
    const char* What;
    std::function<void()> Op;
    const char* Message;
  };
  // Each call is wrapped so that it runs only inside ErrorOf. The rows share one list and rely on
  // failed calls leaving it at two lines; Insert is tried at 3 because 2, the count, is allowed.
  const Case cases[] = {
      {"Get(-1)", [&] { list.Get(-1); }, "List index out of bounds (-1)"},
      {"Get(2)", [&] { list.Get(2); }, "List index out of bounds (2)"},
      {"Put(2)", [&] { list.Put(2, "x"); }, "List index out of bounds (2)"},
      {"Delete(5)", [&] { list.Delete(5); }, "List index out of bounds (5)"},
      {"GetObject(2)", [&] { list.GetObject(2); }, "List index out of bounds (2)"},
      {"PutObject(-3)", [&] { list.PutObject(-3, nullptr); }, "List index out of bounds (-3)"},
      {"Insert(3)", [&] { list.Insert(3, "x"); }, "List index out of bounds (3)"},
      {"Names(9)", [&] { list.Names(9); }, "List index out of bounds (9)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf<EStringListError>(c.Op), c.Message) << c.What;
  list.Insert(2, "c");  // at the end is in bounds
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b", "c"}));

  list.SetSorted(true);
  // Index 0 is in bounds, so the refusal comes from the sorted mode alone: a caller choosing the
  // position could break the order.
  EXPECT_EQ(ErrorOf<EStringListError>([&] { list.Insert(0, "x"); }),
            "Operation not allowed on sorted list");
  EXPECT_EQ(ErrorOf<EStringListError>([&] { list.Put(0, "x"); }),
            "Operation not allowed on sorted list");
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b", "c"}));
}

TEST(StringsTest, SetTextSplitsAtEveryKindOfLineBreak) {
  struct Case {
    std::string Text;
    Lines Expected;
  };
  // A break ends a line rather than starting another, so a final one adds no empty line, while a
  // lone CR LF gives one empty line. The last row passes its length, 5, because a plain C string
  // would stop at the zero byte.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR: two breaks
      {"a\r\r\nb", {"a", "", "b"}},
      {"  x  \r\n\tb ", {"  x  ", "\tb "}},  // no trimming
      {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const Case& c : cases) {
    TStringList list;
    // This line must be gone afterwards, which shows that SetText replaces the contents, even for
    // an empty text.
    list.Add("old");
    list.SetText(c.Text);
    EXPECT_EQ(LinesOf(list), c.Expected) << testing::PrintToString(c.Text);
    // The inherited SetText, working through the primitives, must split exactly as TStringList
    // does.
    PlainStrings plain;
    plain.SetText(c.Text);
    EXPECT_EQ(LinesOf(plain), c.Expected) << testing::PrintToString(c.Text);
  }
}

TEST(StringsTest, GetTextEndsEveryLineWithCrLfAndReadsBack) {
  // Paired by index with texts. An empty list gives an empty text and one empty line gives a
  // single CR LF, so the two stay distinct when read back.
  const Lines samples[] = {{}, {""}, {"a"}, {"a", "", "b"}, {"", ""}};
  const char* texts[] = {"", "\r\n", "a\r\n", "a\r\n\r\nb\r\n", "\r\n\r\n"};
  for (std::size_t i = 0; i < std::size(samples); ++i) {
    TStringList list;
    for (const std::string& s : samples[i]) list.Add(s);
    EXPECT_EQ(list.GetText(), texts[i]);
    TStringList back;
    back.SetText(list.GetText());
    EXPECT_EQ(LinesOf(back), samples[i]);
  }
}

TEST(StringsTest, NamesAndValues) {
  TStringList list;
  // The name ends at the first equals sign, so d==x has the value =x, and =e has an empty name. A
  // line without the sign has no name: Names gives an empty string for plain, yet looking up the
  // empty name finds =e instead.
  list.SetText("a=1\nB=2\nplain\nd==x\n=e\nb=shadowed");
  EXPECT_EQ(list.Names(0), "a");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.Names(3), "d");
  EXPECT_EQ(list.Values("b"), "2");  // the first line of that name, ignoring case
  EXPECT_EQ(list.Values("d"), "=x");
  EXPECT_EQ(list.Values("plain"), "");
  EXPECT_EQ(list.Values(""), "e");
  EXPECT_EQ(list.IndexOfName("B"), 1);
  EXPECT_EQ(list.IndexOfName("missing"), -1);

  list.SetValue("b", "3");      // replaces in place
  list.SetValue("new", "4");    // appends
  list.SetValue("a", "");       // an empty value removes the line
  list.SetValue("absent", "");  // and does nothing when there is none
  // Setting b replaced B=2, the first match ignoring case, and took the new spelling; the shadowed
  // line stayed. That is why B is no longer found once case counts.
  EXPECT_EQ(LinesOf(list), (Lines{"b=3", "plain", "d==x", "=e", "b=shadowed", "new=4"}));

  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOfName("B"), -1);
}

TEST(StringsTest, AssignCopiesLinesAndObjects) {
  TObject first, second;
  TStringList source;
  source.AddObject("b", &first);
  source.AddObject("a", &second);
  source.Add("c");

  TStringList copy;
  copy.Add("old");
  copy.Assign(&source);
  EXPECT_EQ(LinesOf(copy), (Lines{"b", "a", "c"}));
  EXPECT_EQ(copy.GetObject(0), &first);
  EXPECT_EQ(copy.GetObject(1), &second);
  EXPECT_EQ(copy.GetObject(2), nullptr);

  TStringList sorted;  // the destination's own rules still apply
  sorted.SetSorted(true);
  sorted.Assign(&source);
  EXPECT_EQ(LinesOf(sorted), (Lines{"a", "b", "c"}));
  // The object moves with its line: a was second in the source and is first here.
  EXPECT_EQ(sorted.GetObject(0), &second);

  // Assigning a list to itself must not clear the lines before they are read.
  copy.Assign(&copy);
  EXPECT_EQ(LinesOf(copy), (Lines{"b", "a", "c"}));
  // Only the three lines present at the start are added; reading up to a growing count would never
  // end.
  copy.AddStrings(copy);
  EXPECT_EQ(LinesOf(copy), (Lines{"b", "a", "c", "b", "a", "c"}));

  PlainStrings plain;  // a TStrings without objects takes the lines only
  plain.Assign(&source);
  EXPECT_EQ(LinesOf(plain), (Lines{"b", "a", "c"}));
  EXPECT_EQ(plain.GetObject(0), nullptr);
}

TEST(StringsTest, AssignBetweenUnrelatedClassesRaises) {
  TStringList list;
  list.Add("kept");
  TComponent component;
  // The message names the source first and the destination second, with nil for a null source.
  EXPECT_EQ(ErrorOf<EConvertError>([&] { list.Assign(&component); }),
            "Cannot assign a TComponent to a TStringList");
  EXPECT_EQ(ErrorOf<EConvertError>([&] { component.Assign(&list); }),
            "Cannot assign a TStringList to a TComponent");
  EXPECT_EQ(ErrorOf<EConvertError>([&] { list.Assign(nullptr); }),
            "Cannot assign a nil to a TStringList");
  // The failed assignments must raise before clearing anything.
  EXPECT_EQ(LinesOf(list), (Lines{"kept"}));
}

TEST(StringsTest, SharedOperationsWorkOnThePrimitivesAlone) {
  PlainStrings plain;
  EXPECT_EQ(plain.Add("one"), 0);
  EXPECT_EQ(plain.AddObject("Two", &plain), 1);
  EXPECT_EQ(plain.GetObject(1), nullptr);  // it keeps no objects
  // PlainStrings defines no Put, so the inherited one has to replace the line through the
  // primitives.
  plain.Put(0, "zero");
  plain.SetValue("k", "v");
  EXPECT_EQ(LinesOf(plain), (Lines{"zero", "Two", "k=v"}));
  EXPECT_EQ(plain.IndexOf("two"), 1);
  EXPECT_EQ(plain.Values("K"), "v");
  EXPECT_EQ(plain.GetText(), "zero\r\nTwo\r\nk=v\r\n");
}

// Gets the stored pointers and orders by the ints behind them: for 30 and 10 it returns 20, which
// puts 30 later. Both pointers must be non-null.
int CompareInts(void* a, void* b) { return *static_cast<int*>(a) - *static_cast<int*>(b); }

TEST(ListTest, HoldsPointersInOrderAndChecksIndexes) {
  int values[] = {30, 10, 20};
  TList list;
  // The loop variable is a reference, so the list gets the addresses of the array's elements, not
  // that of a copy.
  for (int& v : values) list.Add(&v);
  // The list now points to 20, 30, 10, 20. Removing the first 20 leaves 30, 10, 20, so the other
  // one is found at 2.
  list.Insert(0, &values[2]);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.IndexOf(&values[2]), 0);
  EXPECT_EQ(list.Remove(&values[2]), 0);  // the first occurrence
  EXPECT_EQ(list.IndexOf(&values[2]), 2);
  EXPECT_EQ(list.Remove(nullptr), -1);
  list.Sort(CompareInts);
  EXPECT_EQ(list.Get(0), &values[1]);
  EXPECT_EQ(list.Get(2), &values[0]);
  // The null goes in only after the sort, since CompareInts reads through every pointer. Deleting
  // index 0 then leaves the null and 30, so the bounds checked below are those of a two-item list.
  list.Put(1, nullptr);
  list.Delete(0);
  EXPECT_EQ(list.Get(0), nullptr);

  const std::pair<std::function<void()>, const char*> errors[] = {
      {[&] { list.Get(2); }, "List index out of bounds (2)"},
      {[&] { list.Put(-1, nullptr); }, "List index out of bounds (-1)"},
      {[&] { list.Delete(2); }, "List index out of bounds (2)"},
      {[&] { list.Insert(3, nullptr); }, "List index out of bounds (3)"},
  };
  for (const auto& [op, message] : errors) EXPECT_EQ(ErrorOf<EListError>(op), message);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace arbel
