// An XML parser's reading of a file (expat), for the tests and fuzz targets that check that the
// storage reads XML as XML reads it and writes XML that a parser reads back alike. Both readings
// become one canonical text, so that they compare under the format's own rules:
//
// - a line per element with its name and its attributes as given (defaults a document type
//   declares are no attributes); the name of a key (the first attribute "n", in any case, of an
//   element "k") in the held form, EscapeXML(UnescapeXML(value));
// - texts and attribute values as their bytes above blank only: the format drops a text's blanks
//   at its ends, deletes CR LF pairs, shortens runs of spaces and joins the pieces of a text by
//   CR LF;
// - in an element "k" or "v" all its text first, then its children; in any other element the
//   text between two children in its place;
// - each comment and instruction before the element or the end tag that follows it, and the
//   name of the document type declaration, in the prolog;
// - an entity reference that the parser does not expand itself, as it stands.
#pragma once

#include <string>
#include <string_view>

#include "xml/XMLDocument.h"

namespace arbel::test {

struct TExpatReading {
  bool WellFormed = false;
  std::string Error;  // "line L, column C: reason" when not
  std::string Canon;  // when well-formed
};

// Reads the bytes with expat. standInByteReferences: the character references of the bytes
// below 32 but tab, LF and CR, which the writer writes for values that hold them and XML 1.0
// refuses, are given to the parser as references of a space.
TExpatReading ReadWithExpat(std::string_view bytes, bool standInByteReferences = false);

// The same canonical text of the storage's tree: the root with its notes.
std::string CanonOf(const TXMLItem& root);

// Whether the bytes are UTF-8 that XML allows: no overlong forms, surrogates, characters above
// U+10FFFF, U+FFFE or U+FFFF, and no control bytes but tab, LF and CR.
bool IsXMLText(std::string_view bytes);

}  // namespace arbel::test
