// The forms the writer writes elements and notes in (XMLForms.h), and the copy of a tree as the
// writer writes it.
#include "xml/XMLForms.h"

#include <algorithm>
#include <unordered_set>

#include "arbel/rtl/Strings.h"
#include "xml/XMLNameHash.h"
#include "xml/XMLSyntax.h"
#include "xml/XMLTokenizer.h"
#include "xml/XMLVocabulary.h"

namespace arbel::xmlforms {

namespace {

constexpr std::string_view ReplacementRoot = vocabulary::RootTag;
// Up to this many attribute lines their names are compared pair by pair; beyond, through a table
// of the keyed hash.
constexpr std::int32_t PairwiseLimit = 8;

// The lines written, by index: those with "=" and an XML name, each name the first time.
std::vector<std::int32_t> WrittenLines(const TXMLAttributes& attributes) {
  std::vector<std::int32_t> lines;
  std::unordered_set<std::string_view, TNameHash, TSameName> names;
  std::int32_t i = 0;
  for (const TXMLAttributes::TLine& line : attributes.Lines()) {
    const std::string_view name = line.Name();
    if (IsXMLName(name) && names.insert(name).second) lines.push_back(i);
    ++i;
  }
  return lines;
}

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// A space between each two hyphens in a row, and after a hyphen at the end.
AnsiString SpacedHyphens(std::string_view bytes) {
  AnsiString out;
  for (const char c : bytes) {
    if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
    out += c;
  }
  if (out.ends_with('-')) out += ' ';
  return out;
}

}  // namespace

bool PlainLines(const TXMLAttributes& attributes) {
  const std::span<const TXMLAttributes::TLine> lines = attributes.Lines();
  if (lines.size() > PairwiseLimit) return WrittenLines(attributes).size() == lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view name = lines[i].Name();
    if (!IsXMLName(name)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (lines[j].Name() == name) return false;
    }
  }
  return true;
}

bool IsPlain(const TXMLItem& item) { return IsWritten(item) && PlainLines(item.Attributes()); }

TElementForm FormOf(const TXMLItem& item, bool top) {
  TElementForm form;
  form.Name = AnsiString(item.TagName());
  if (!IsWritten(item)) {
    if (!top) return {false, {}, {}};
    form.Name = ReplacementRoot;
  }
  form.Lines = WrittenLines(item.Attributes());
  return form;
}

namespace {

std::optional<AnsiString> WrittenBytes(const TXMLNote& note, bool prolog) {
  switch (note.Kind) {
    case TXMLNoteKind::Comment:
      if (IsWellFormedComment(note.Bytes)) return AnsiString(note.Bytes);
      return SpacedHyphens(note.Bytes);
    case TXMLNoteKind::Instruction:
      if (!IsInstructionTarget(InstructionTarget(note.Bytes)) ||
          note.Bytes.find("?>") != std::string_view::npos) {
        return std::nullopt;
      }
      return AnsiString(note.Bytes);
    case TXMLNoteKind::Doctype:
      if (!prolog || !IsWellFormedDoctype(note.Bytes)) return std::nullopt;
      return AnsiString(note.Bytes);
    case TXMLNoteKind::Text:
      if (note.Bytes.empty()) return std::nullopt;
      return AnsiString(note.Bytes);
  }
  return std::nullopt;
}

}  // namespace

std::vector<TWrittenNote> WrittenNotes(std::span<const TXMLNote> notes, bool prolog,
                                       bool styleSheetLine) {
  std::vector<TWrittenNote> written;
  bool doctype = false;
  for (const TXMLNote& note : notes) {
    if (styleSheetLine && IsStyleSheetInstruction(note)) continue;
    if (note.Kind == TXMLNoteKind::Doctype && doctype) continue;
    std::optional<AnsiString> bytes = WrittenBytes(note, prolog);
    if (!bytes) continue;
    doctype = doctype || note.Kind == TXMLNoteKind::Doctype;
    // Texts next to each other read back as one, joined by CR LF.
    if (note.Kind == TXMLNoteKind::Text && !written.empty() &&
        written.back().Kind == TXMLNoteKind::Text) {
      written.back().Bytes += "\r\n" + *bytes;
    } else {
      written.push_back({note.Kind, std::move(*bytes)});
    }
  }
  return written;
}

bool WritesStyleSheet(std::string_view href) {
  if (IsBlank(href)) return false;
  return href.find('"') == std::string_view::npos && href.find("?>") == std::string_view::npos &&
         std::none_of(href.begin(), href.end(),
                      [](char c) { return static_cast<unsigned char>(c) < ' '; });
}

// The reading takes its stylesheet from any instruction whose text begins "xml" and names
// XML-STYLESHEET, in any case.
bool IsStyleSheetInstruction(const TXMLNote& note) {
  if (note.Kind != TXMLNoteKind::Instruction) return false;
  const AnsiString upper = UpperCase(note.Bytes);
  return upper.starts_with("XML") && upper.find("XML-STYLESHEET") != AnsiString::npos;
}

namespace {

// textOf: the element whose text the texts among the notes join, where nothing stands between
// that text and them (before its first child written, or at its end when it has none).
void CopyNotes(std::span<const TXMLNote> notes, TXMLItem& target, TXMLNotePlace place, bool prolog,
               bool styleSheetLine, TXMLItem* textOf = nullptr) {
  for (const TWrittenNote& note : WrittenNotes(notes, prolog, styleSheetLine)) {
    if (textOf && note.Kind == TXMLNoteKind::Text) {
      const std::string_view text = textOf->Text();
      textOf->SetText(text.empty() ? note.Bytes : AnsiString(text) + "\r\n" + note.Bytes);
    } else {
      target.AddNote(place, note.Kind, note.Bytes);
    }
  }
}

}  // namespace

// A copy made as the writer walks: each element written gets its name and lines as written, its
// text, its written notes, and its written children. Texts among the notes that the written file
// holds right after the element's own text (before its first child written, or at its end when
// it has none) read back as part of that text.
std::unique_ptr<TXMLItem> WrittenTree(const TXMLItem& top,
                                      std::optional<std::string_view> styleSheet) {
  auto copy = std::make_unique<TXMLItem>();
  const bool styleSheetLine = styleSheet && WritesStyleSheet(*styleSheet);
  if (styleSheetLine) {
    copy->AddNote(TXMLNotePlace::Before, TXMLNoteKind::Instruction,
                  "xml-stylesheet type=\"text/xsl\" href=\"" + AnsiString(*styleSheet) + "\"");
  }
  CopyNotes(top.Notes(TXMLNotePlace::Before), *copy, TXMLNotePlace::Before, true, styleSheetLine);
  CopyNotes(top.Notes(TXMLNotePlace::After), *copy, TXMLNotePlace::After, false, styleSheetLine);
  std::vector<std::pair<const TXMLItem*, TXMLItem*>> work{{&top, copy.get()}};
  while (!work.empty()) {
    const auto [source, target] = work.back();
    work.pop_back();
    if (IsPlain(*source)) {
      target->SetTagName(source->TagName());
      target->Attributes() = source->Attributes();
    } else {
      const TElementForm form = FormOf(*source, source == &top);
      target->SetTagName(form.Name);
      for (std::int32_t line : form.Lines) {
        target->Attributes().Add(AnsiString(source->Attributes().Line(line)));
      }
    }
    target->SetText(source->Text());
    for (const TXMLItem* child : source->Children()) {
      if (!IsWritten(*child)) continue;
      TXMLItem* written = target->AddChild();
      CopyNotes(child->Notes(TXMLNotePlace::Before), *written, TXMLNotePlace::Before, false,
                styleSheetLine, target->ChildCount() == 1 ? target : nullptr);
      work.push_back({child, written});
    }
    CopyNotes(source->Notes(TXMLNotePlace::End), *target, TXMLNotePlace::End, false, styleSheetLine,
              target->ChildCount() == 0 ? target : nullptr);
  }
  return copy;
}

}  // namespace arbel::xmlforms
