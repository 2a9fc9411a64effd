// What the writer writes of an element and of a note, so that every file it writes is XML and
// reads back as what it wrote.
//
// An element of the layout (a name of name characters; attribute lines name=value whose names
// are name characters, each name once) is plain: written as it is held. Every element the reader
// builds is plain. Any other element, which only changes made through the element tree itself
// bring, is written without the lines XML cannot hold (a line without "=", a name that is no XML
// name, a later line of a name already written); an element whose name XML cannot hold is left
// out with its subtree, except the element a write starts at (the root), which is then written as
// "ArbelDoc". Notes are written as XML has them; a comment that holds "--" gets a space between
// the hyphens, and an instruction or a document type declaration that is not well-formed (or a
// declaration anywhere but before the root) is left out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "xml/XMLDocument.h"
#include "xml/XMLTokenizer.h"

namespace arbel::xmlforms {

// Whether an element below the one a write starts at is written: its name is an XML name.
inline bool IsWritten(std::string_view tagName) { return IsXMLName(tagName); }
inline bool IsWritten(const TXMLItem& item) { return IsWritten(item.TagName()); }

// Whether the element is written as it is held (its name, then each line as name="value" with
// the value escaped for the file): it is written, and its lines are plain.
bool IsPlain(const TXMLItem& item);
// Whether every line is name=value with an XML name, each name once.
bool PlainLines(const TXMLAttributes& attributes);

// How an element that is not plain is written.
struct TElementForm {
  bool Written = true;              // false: left out, with its subtree
  AnsiString Name;                  // the name it is written with
  std::vector<std::int32_t> Lines;  // the attribute lines written, by index, in order
};
// top: whether the element is the one a write starts at.
TElementForm FormOf(const TXMLItem& item, bool top);

// A note as the writer writes it: its bytes between its markers ("<!--" and "-->", "<?" and
// "?>", "<!DOCTYPE" and ">"); a text as held, which the writer escapes for the file.
struct TWrittenNote {
  TXMLNoteKind Kind;
  AnsiString Bytes;
};
// The notes of one place as written, in order. prolog: the notes before the root, the one place
// of a document type declaration (the first that is well-formed). styleSheetLine: the header
// holds the stylesheet line, which stands for every stylesheet instruction, so that the reading
// of the file finds the stylesheet the tree was read with.
std::vector<TWrittenNote> WrittenNotes(std::span<const TXMLNote> notes, bool prolog,
                                       bool styleSheetLine);

// A copy of the tree as the writer writes it: the elements, attribute lines and notes it leaves
// out are not in it, each element has the name it is written with, each note its bytes, and the
// texts among the notes that stand right after an element's text are part of it.
// Reading the writer's text of the tree gives this copy; it is for the tests and fuzz targets
// that check so. styleSheet: the href of the stylesheet line a header holds, when it holds one.
std::unique_ptr<TXMLItem> WrittenTree(const TXMLItem& top,
                                      std::optional<std::string_view> styleSheet = std::nullopt);

// Whether the writer writes the stylesheet line for this href: it is not blank, and the line
// is an instruction that reads back as this href.
bool WritesStyleSheet(std::string_view href);
// Whether the instruction note is a stylesheet instruction, which a file whose header holds the
// stylesheet line does not repeat.
bool IsStyleSheetInstruction(const TXMLNote& note);

}  // namespace arbel::xmlforms
