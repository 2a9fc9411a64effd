// Scanning helpers for the object XML text: pick elements, element texts and attributes out of
// a text by plain substring search. There is no parsing, no entity decoding and no notion of
// nesting: every search finds the first occurrence of a fixed piece of text, which the object
// format is shaped for (upper-case property names, a blank after the tag name of every object
// element, attribute values in double quotes). Tags are used unchanged and searches are
// case-sensitive unless stated otherwise. Every routine ends on any text, however malformed,
// and reads only inside it.
//
// The serializer itself reads through TObjectText (ObjectText.h), which counts nesting and
// decodes the escaped values; these routines keep the plain first-occurrence rules for code that
// picks pieces out of an object text by hand.
#pragma once

#include <memory>
#include <string_view>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Types.h"

namespace arbel {

// S with its first occurrence of F replaced by R; S itself when F is empty or absent.
AnsiString ReplaceFirst(std::string_view S, std::string_view F, std::string_view R);

// The element from "<" Tag " " (with the blank) through the first "</" Tag ">" of S. Without
// that opening text the piece runs from the start of S to one character past the closing tag
// (or to the end of S). Empty when S holds no closing tag or it comes before the opening text.
AnsiString ExtractElement(std::string_view S, std::string_view Tag);

// Every element of S that opens with "<" Tag (and a blank when requireBlank is set) and ends at
// the first "</" Tag ">" after its opening, in text order; the search goes on after each one's
// closing tag. An opening without a closing tag after it ends the scan. The caller owns the list.
std::unique_ptr<TStringList> ExtractElements(std::string_view S, std::string_view Tag,
                                             bool requireBlank = false);

// The 1-based position of the ">" that ends the opening tag of the first "<" Tag of S (from the
// start of S when there is none): the first ">" after it outside double quotes. The length of S
// when no such ">" follows.
std::size_t FindOpenTagEnd(std::string_view S, std::string_view Tag);

// The value of the attribute Name (ASCII case ignored) in the text of S up to the end of the
// opening tag of Tag: what stands after Name=" up to the next double quote. Empty when the
// attribute is missing or its value has no closing quote inside that opening tag. Unchanged:
// no entity decoding.
AnsiString GetTagAttribute(std::string_view S, std::string_view Tag, std::string_view Name);

// The text of the first element Tag: everything after the first ">" following "<" Tag, up to
// the first "</" Tag ">" after it; unchanged (no trimming, no entity decoding). Empty when no
// opening "<" Tag has a closing tag after it.
AnsiString GetElementText(std::string_view S, std::string_view Tag);

}  // namespace arbel
