// The pieces of the reading of XML text that work on the bytes of one token in place: the
// format's normalisation of a text or a value, the decoding of references, the parsing of a
// start tag into its name and attribute lines, and the checks of comments, instructions and the
// XML declaration. Each only shortens what it works on, so the tree keeps views into the bytes.
// The reader (XMLReader.cpp) puts them together; EscapeXML and its kin are in XMLDocument.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "arbel/rtl/Types.h"

namespace arbel {

inline constexpr std::size_t NoOffset = ~std::size_t{0};

// The format's rules for the bytes of a text or an attribute value, as they stand in the file:
// every CR LF pair is deleted, then every LF CR pair, then each run of spaces shortens to one.
// Returns the new size.
std::size_t NormaliseInPlace(char* text, std::size_t size);

// What XML finds wrong with the references of a text or a value as it stands in the file, as
// offsets into it (NoOffset: nothing): a "&" that begins no reference, and a character reference
// of no XML character. The bytes 0 to 32 count as characters: the writer's own references.
struct TReferenceFaults {
  std::size_t StrayAmpersand = NoOffset;
  std::size_t BadReference = NoOffset;
  bool Any() const { return StrayAmpersand != NoOffset || BadReference != NoOffset; }
};
TReferenceFaults FindReferenceFaults(std::string_view raw);
// Decodes the references of XML in place: the entities "&lt;", "&gt;", "&amp;", "&quot;",
// "&apos;", and the character references "&#N;" and "&#xN;" of XML's characters (as UTF-8) and of
// the bytes 0 to 32 (as the byte). Any other "&" stays as it is: an entity of another name (which
// a document type declaration may declare; nothing is expanded), and a "&" that begins no
// reference. Returns the new size.
std::size_t DecodeReferencesInPlace(char* text, std::size_t size);

// One attribute line in a tag's bytes: where it starts, its size, and where its "=" stands.
struct TAttributeSpan {
  std::uint32_t Start;
  std::uint32_t Size;
  std::uint32_t Equals;
  bool Markup;  // the value may hold "&", "<", ">" or a double quote
};

// What the parsing of a tag found that XML does not allow, as offsets into the tag (NoOffset:
// nothing), and the first such attribute as it was written.
struct TTagFaults {
  std::size_t BadAttribute = NoOffset;
  std::size_t DuplicateAttribute = NoOffset;
  std::size_t StrayAmpersand = NoOffset;
  std::size_t BadReference = NoOffset;
  AnsiString Attribute;
  // The first of them.
  std::size_t First() const;
};

// Parses the start or empty-element tag [tag, tag + size), from "<" to ">", in place, byte by
// byte: returns its name (a view into the tag) and fills lines with its attributes, each as the
// line
// "name=value" in the tag's own bytes, the value normalised and decoded. Attributes are taken as
// XML writes them (name, blanks, "=", blanks, a value in double or single quotes, blanks between
// attributes); what XML does not allow is read leniently and noted in faults: a byte that begins
// no name is passed over, a value without quotes runs to the next blank, a quote that does not
// close runs to the end of the tag, and a name without "=" and value, and a name that stands
// twice (the second), is left out.
std::string_view ParseTagInPlace(char* tag, std::size_t size, std::vector<TAttributeSpan>& lines,
                                 TTagFaults* faults = nullptr);

// Whether a comment's bytes (between "<!--" and "-->") are XML's: no "--" in them, and no "-" at
// their end.
bool IsWellFormedComment(std::string_view bytes);
// The target of an instruction's bytes (between "<?" and "?>"): its first name; empty when they
// begin with no name, or when the name is not followed by a blank or the end.
std::string_view InstructionTarget(std::string_view bytes);
// Whether the instruction's target is a name XML allows for one: not "xml" in any case.
bool IsInstructionTarget(std::string_view target);
// Whether the bytes of an instruction whose target is "xml" (between "<?" and "?>") are an XML
// declaration: version, then optionally encoding and standalone, in XML's syntax.
bool IsWellFormedDeclaration(std::string_view bytes);
// The encoding the XML declaration at the start of the bytes names; empty when there is none.
std::string_view DeclaredEncoding(std::string_view bytes);
// Whether the bytes of a document type declaration (between "<!DOCTYPE" and its closing ">") are
// XML's: a name, an external identifier, and an internal subset of markup declarations, comments,
// instructions and parameter entity references, each in XML's syntax (XMLDoctype.cpp). Entity
// references in attribute defaults are only those XML predefines, and entity values hold no
// parameter entity reference, which XML does not allow in an internal subset.
bool IsWellFormedDoctype(std::string_view bytes);

}  // namespace arbel
