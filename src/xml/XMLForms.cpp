// The forms the writer writes elements in, and the copy of a tree as the writer writes it.
//
// An attribute line is written in one of two forms. The first line of each name (the one lookups
// find, and the only one reading finishes) is written name="value", its value escaped for the
// file. A later line of the same name, or a line without "=", is written as it is held: reading
// keeps such lines as they stand in the tag. A name whose first line has an empty value, which no
// written form keeps, is left out with all its lines.
//
// An element that is not plain is tried in stages, each stage with fewer lines, and each stage in
// a few variants of its tags (a space before the closing ">" keeps a name that holds "/" whole,
// and keeps an end tag from ending in "/>"): all its lines; the first lines of their names that
// are plain or read back on their own; the first lines whose names are plain; no lines. The
// first form that reads back, in a small document that holds it where a file holds an element
// (its text or a child between its tags, a sibling after it), is taken.
#include "xml/XMLForms.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLNameHash.h"

namespace arbel::xmlforms {

namespace {

constexpr std::string_view ReplacementRoot = "ArbelDoc";
// Up to this many attribute lines their names are compared pair by pair; beyond, through a table
// of the keyed hash.
constexpr std::int32_t PairwiseLimit = 8;

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The name characters of XML among ASCII; in element names any byte above ASCII too (such a
// byte means nothing to the reader).
bool IsNameChar(unsigned char c, bool first, bool ascii) {
  if (IsAsciiLetter(c) || c == '_' || c == ':') return true;
  if (c >= 0x80) return !ascii;
  return !first && (IsDigit(c) || c == '-' || c == '.');
}

bool IsPlainName(std::string_view name, bool ascii) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!IsNameChar(static_cast<unsigned char>(name[i]), i == 0, ascii)) return false;
  }
  return true;
}

bool SameAsciiName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;  // name characters: letters differ by case
  }
  return true;
}

// Whether every line is name=value with a plain name and a value, each name once (ignoring case).
// Whether line i is name=value with a plain name (a line without "=" has an empty name, which is
// not plain) and a value.
bool PlainLine(const TXMLAttributes& attributes, std::int32_t i) {
  const std::string_view name = attributes.Name(i);
  return name.size() + 1 < attributes.Line(i).size() && IsPlainName(name, true);
}

bool PlainAttributes(const TXMLAttributes& attributes) {
  const std::int32_t count = attributes.Count();
  // The usual key: one line, which no other name can repeat.
  if (count == 1) return PlainLine(attributes, 0);
  std::vector<std::string_view> names;
  names.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    if (!PlainLine(attributes, i)) return false;
    names.push_back(attributes.Name(i));
  }
  if (count <= PairwiseLimit) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (SameAsciiName(names[i], names[j])) return false;
      }
    }
    return true;
  }
  // Plain names are ASCII, which AnsiSameText compares as SameAsciiName does.
  return AllFoldedNamesDiffer(names);
}

// --- Attribute lines ------------------------------------------------------------------------

struct TLineForm {
  std::int32_t Index;
  AnsiString Text;  // as written, with the space before it
  bool Head;        // the first line of its name, written name="value"
  bool PlainName;
};

// The form of every line that has one, in order.
std::vector<TLineForm> LineForms(const TXMLAttributes& attributes) {
  enum class TGroup { Headed, Dropped };
  TFoldedNameMap<TGroup> groups;
  std::vector<TLineForm> forms;
  for (std::int32_t i = 0; i < attributes.Count(); ++i) {
    const std::string_view line = attributes.Line(i);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      forms.push_back({i, " " + AnsiString(line), false, false});
      continue;
    }
    const std::string_view name = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    const auto [group, first] =
        groups.try_emplace(name, value.empty() ? TGroup::Dropped : TGroup::Headed);
    if (group->second == TGroup::Dropped) continue;
    if (!first) {
      forms.push_back({i, " " + AnsiString(line), false, false});
      continue;
    }
    AnsiString text = " " + AnsiString(name) + "=\"";
    AppendEscapedForFile(text, value);
    text += '"';
    forms.push_back({i, std::move(text), true, IsPlainName(name, true)});
  }
  return forms;
}

// --- Reading a form back ----------------------------------------------------------------------

// What stands between an element's tags, as far as reading its tags is concerned.
struct TShape {
  bool Text = false;
  bool Child = false;
  bool OneLine() const { return !Text && !Child; }
};

struct TCandidate {
  AnsiString Name;
  AnsiString Open;
  AnsiString End;
  std::vector<std::int32_t> Lines;
};

TXMLItem* ReadText(std::string_view text, TXMLItem& scratch) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  stream.SetPosition(0);
  scratch.LoadFromLargeStream(stream);
  return &scratch;
}

bool IsBareLeaf(const TXMLItem& item, std::string_view name) {
  return item.TagName() == name && item.Attributes().Empty() && item.Text().empty() &&
         item.ChildCount() == 0;
}

// Whether the candidate, written between a parent and a sibling as the writer writes it, reads
// back as an element of its name with exactly its lines and its shape.
bool ReadsBack(const TCandidate& candidate, const TXMLAttributes& lines, TShape shape) {
  AnsiString text = "<r>\r\n<" + candidate.Open;
  if (shape.OneLine()) {
    text += "/>\r\n";
  } else {
    text += ">\r\n";
    if (shape.Text) text += "t\r\n";
    if (shape.Child) text += "<c/>\r\n";
    text += "</" + candidate.End + ">\r\n";
  }
  text += "<z/>\r\n</r>\r\n";
  TXMLItem scratch;
  try {
    ReadText(text, scratch);
  } catch (const std::exception&) {
    return false;
  }
  if (scratch.TagName() != "r" || !scratch.Attributes().Empty() || !scratch.Text().empty() ||
      scratch.ChildCount() != 2 || !IsBareLeaf(*scratch.Child(1), "z")) {
    return false;
  }
  const TXMLItem& element = *scratch.Child(0);
  if (element.TagName() != candidate.Name || element.Text() != (shape.Text ? "t" : "") ||
      element.ChildCount() != (shape.Child ? 1 : 0) ||
      (shape.Child && !IsBareLeaf(*element.Child(0), "c"))) {
    return false;
  }
  if (element.Attributes().Count() != static_cast<std::int32_t>(candidate.Lines.size()))
    return false;
  for (std::size_t i = 0; i < candidate.Lines.size(); ++i) {
    if (element.Attributes().Line(static_cast<std::int32_t>(i)) != lines.Line(candidate.Lines[i])) {
      return false;
    }
  }
  return true;
}

// The first variant of the tags that reads back: a space before the closing ">" is tried where it
// cannot join an attribute value (no lines) and where an end tag is written.
bool FindVariant(TCandidate& candidate, const std::vector<const TLineForm*>& forms,
                 const TXMLAttributes& lines, TShape shape) {
  AnsiString open = candidate.Name;
  candidate.Lines.clear();
  for (const TLineForm* form : forms) {
    open += form->Text;
    candidate.Lines.push_back(form->Index);
  }
  for (const bool spacedOpen : {false, true}) {
    if (spacedOpen && !forms.empty()) break;
    candidate.Open = spacedOpen ? open + " " : open;
    for (const bool spacedEnd : {false, true}) {
      if (spacedEnd && shape.OneLine()) break;
      candidate.End = spacedEnd ? candidate.Name + " " : candidate.Name;
      if (ReadsBack(candidate, lines, shape)) return true;
    }
  }
  return false;
}

// Whether the line reads back alone, as the first line of its name, in an element of a plain name.
bool LineReadsBack(const TLineForm& form, const TXMLAttributes& lines) {
  TXMLAttributes one;
  one.Add(AnsiString(lines.Line(form.Index)));
  TCandidate candidate{"a", {}, {}, {}};
  TLineForm alone = form;
  alone.Index = 0;
  const std::vector<const TLineForm*> aloneForms{&alone};
  return FindVariant(candidate, aloneForms, one, {});
}

// The stages of lines an element is tried with, from all its lines down to none.
std::vector<std::vector<const TLineForm*>> Stages(const std::vector<TLineForm>& forms,
                                                  const TXMLAttributes& lines) {
  std::vector<const TLineForm*> all;
  std::vector<const TLineForm*> checkedHeads;
  std::vector<const TLineForm*> plainHeads;
  for (const TLineForm& form : forms) {
    all.push_back(&form);
    if (!form.Head) continue;
    if (form.PlainName) plainHeads.push_back(&form);
    if (form.PlainName || LineReadsBack(form, lines)) checkedHeads.push_back(&form);
  }
  std::vector<std::vector<const TLineForm*>> stages;
  for (std::vector<const TLineForm*>* stage : {&all, &checkedHeads, &plainHeads}) {
    if (!stages.empty() && stages.back() == *stage) continue;
    stages.push_back(std::move(*stage));
  }
  if (!stages.back().empty()) stages.emplace_back();
  return stages;
}

TElementForm Decide(const TXMLItem& item, TShape shape, bool top) {
  const std::vector<TLineForm> forms = LineForms(item.Attributes());
  // The stages past the first are made only when the first fails: most foreign elements read
  // back with all their lines.
  TCandidate candidate{AnsiString(item.TagName()), {}, {}, {}};
  std::vector<const TLineForm*> all;
  all.reserve(forms.size());
  for (const TLineForm& form : forms) all.push_back(&form);
  bool found = FindVariant(candidate, all, item.Attributes(), shape);
  if (!found) {
    const auto stages = Stages(forms, item.Attributes());
    for (std::size_t i = 1; i < stages.size() && !found; ++i) {
      found = FindVariant(candidate, stages[i], item.Attributes(), shape);
    }
    if (!found && top) {
      candidate.Name = ReplacementRoot;
      for (std::size_t i = 0; i < stages.size() && !found; ++i) {
        found = FindVariant(candidate, stages[i], item.Attributes(), shape);
      }
    }
  }
  if (!found) return {false, {}, {}, {}, {}};
  return {true, std::move(candidate.Name), std::move(candidate.Open), std::move(candidate.End),
          std::move(candidate.Lines)};
}

}  // namespace

bool IsPlain(const TXMLItem& item) {
  return IsPlainName(item.TagName(), false) &&
         (item.Attributes().Empty() || PlainAttributes(item.Attributes()));
}

bool TWriteForms::HasWrittenChild(const TXMLItem& item) {
  for (const TXMLItem* child : item.Children()) {
    if (Written(*child)) return true;
  }
  return false;
}

// An element's form waits for the forms of its children up to the first that is written; those
// are decided first, depth first, with a stack of the elements waiting.
const TElementForm& TWriteForms::Form(const TXMLItem& item) {
  if (const auto found = FForms.find(&item); found != FForms.end()) return found->second;
  struct Frame {
    const TXMLItem* Item;
    const TXMLItem* Next;
  };
  std::vector<Frame> stack{{&item, item.FirstChild()}};
  while (!stack.empty()) {
    const TXMLItem& element = *stack.back().Item;
    const TXMLItem* next = stack.back().Next;
    const TXMLItem* waitFor = nullptr;
    bool child = false;
    for (; next; next = next->NextSibling()) {
      const TXMLItem& candidate = *next;
      if (IsPlain(candidate)) {
        child = true;
        break;
      }
      const auto decided = FForms.find(&candidate);
      if (decided == FForms.end()) {
        waitFor = &candidate;
        break;
      }
      if (decided->second.Written) {
        child = true;
        break;
      }
    }
    stack.back().Next = next;
    if (waitFor) {
      stack.push_back({waitFor, waitFor->FirstChild()});
      continue;
    }
    FForms.emplace(&element, Decide(element, {!element.Text().empty(), child}, &element == FTop));
    stack.pop_back();
  }
  return FForms.at(&item);
}

bool WritesStyleSheet(std::string_view href) {
  bool blank = true;
  bool plain = true;
  for (const char c : href) {
    const auto u = static_cast<unsigned char>(c);
    blank = blank && u <= ' ';
    plain = plain && u > ' ' && c != '"' && c != '<' && c != '>' && c != '?';
  }
  if (blank) return false;
  if (plain) return true;
  TXMLDocument document;
  const AnsiString text =
      "<?xml-stylesheet type=\"text/xsl\" href=\"" + AnsiString(href) + "\"?>\r\n<r/>\r\n";
  try {
    ReadText(text, *document.Root());
  } catch (const std::exception&) {
    return false;
  }
  return document.StyleSheet == href && IsBareLeaf(*document.Root(), "r");
}

// A copy made as the writer walks: each element written gets its name and lines as written, its
// text, and its written children.
std::unique_ptr<TXMLItem> WrittenTree(const TXMLItem& top) {
  TWriteForms forms(top);
  auto copy = std::make_unique<TXMLItem>();
  std::vector<std::pair<const TXMLItem*, TXMLItem*>> work{{&top, copy.get()}};
  while (!work.empty()) {
    const auto [source, target] = work.back();
    work.pop_back();
    if (IsPlain(*source)) {
      target->SetTagName(source->TagName());
      target->Attributes() = source->Attributes();
    } else {
      const TElementForm& form = forms.Form(*source);
      target->SetTagName(form.Name);
      for (std::int32_t line : form.Lines) {
        target->Attributes().Add(AnsiString(source->Attributes().Line(line)));
      }
    }
    target->SetText(source->Text());
    for (const TXMLItem* child : source->Children()) {
      if (forms.Written(*child)) work.push_back({child, target->AddChild()});
    }
  }
  return copy;
}

}  // namespace arbel::xmlforms
