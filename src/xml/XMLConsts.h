// The message texts of the XML document subsystem, each defined once here. They are Format
// patterns of the platform layer: "%s" takes a string, "%d" a number.
#pragma once

namespace arbel {

// The tokenizer's parse error: SParseError is filled with SLineTooLong and the line number.
inline constexpr char SParseError[] = "%s on line %d";
inline constexpr char SLineTooLong[] = "Line too long";
// A child or attribute index outside the list.
inline constexpr char SListIndexError[] = "List index out of bounds (%d)";
// Reading a file that is no settings document: SNotASettingsFile is filled with one of the
// reasons after it. Each reason's "%s" shows how the file begins.
inline constexpr char SNotASettingsFile[] = "Not a settings file: %s";
inline constexpr char SUTF16ByteOrderMark[] =
    "it is UTF-16 text (it begins with the byte-order mark %s); a settings file is UTF-8";
inline constexpr char SUTF16ZeroBytes[] =
    "it is UTF-16 text (zero bytes stand between its first characters); a settings file is UTF-8";
inline constexpr char SBinaryWithoutElement[] =
    "it holds binary data and no XML element (it begins with the bytes %s)";
inline constexpr char STextWithoutElement[] =
    "it holds text but no XML element (it begins with \"%s\")";
inline constexpr char SOtherEncoding[] =
    "it declares the encoding \"%s\"; a settings file is UTF-8 (ISO-8859-1 and US-ASCII are "
    "read as UTF-8)";

// Where a reading found the input not to be XML (TXMLFault::Describe): the place, then what is
// wrong there and what the reading made of it. "%s" takes the markup concerned.
inline constexpr char SFaultPlace[] = "line %d, column %d: %s";
inline constexpr char SFaultElementNotClosed[] =
    "the element %s of line %d is not closed (the end of the file closes it)";
inline constexpr char SFaultElementClosedBy[] =
    "the element %s of line %d is not closed (the end tag %s closes it)";
inline constexpr char SFaultStrayEndTag[] =
    "the end tag %s closes no open element (it is passed over)";
inline constexpr char SFaultContentAfterRoot[] =
    "\"%s\" stands after the end of the root element (it is read into the root)";
inline constexpr char SFaultTextBeforeRoot[] =
    "a text stands before the root element (it is read as the root's text)";
inline constexpr char SFaultStrayLessThan[] =
    "a \"<\" that begins no tag (it is read as text; write &lt;)";
inline constexpr char SFaultStrayAmpersand[] =
    "a \"&\" that begins no reference (it is read as text; write &amp;)";
inline constexpr char SFaultBadReference[] =
    "the reference %s is of no XML character (it is read as text)";
inline constexpr char SFaultUnclosedComment[] =
    "a comment without its \"-->\" (it ends at its first \">\")";
inline constexpr char SFaultUnclosedInstruction[] =
    "an instruction without its \"?>\" (it ends at its first \">\")";
inline constexpr char SFaultUnclosedCData[] =
    "a CDATA section without its \"]]>\" (it ends at its first \">\")";
inline constexpr char SFaultUnclosedDoctype[] =
    "a document type declaration without its end (it ends at its first \">\" and is left out)";
inline constexpr char SFaultUnclosedTag[] = "the file ends inside the tag \"%s\" (it is left out)";
inline constexpr char SFaultBadAttribute[] =
    "the attribute %s is not written name=\"value\" (it is read as well as it can be, or left "
    "out)";
inline constexpr char SFaultDuplicateAttribute[] =
    "the attribute %s stands twice in its tag (the second is left out)";
inline constexpr char SFaultBadEndTag[] = "the end tag %s holds more than a name";
inline constexpr char SFaultBadDeclaration[] =
    "the XML declaration is not well-formed (a write writes its own)";
inline constexpr char SFaultMisplacedDeclaration[] =
    "an XML declaration after the start of the file (it is left out)";
inline constexpr char SFaultMisplacedDoctype[] =
    "a document type declaration after another one or inside the root (it is left out)";
inline constexpr char SFaultBadDoctype[] =
    "a document type declaration that is not well-formed (it is left out)";
inline constexpr char SFaultUnknownDeclaration[] = "\"%s\" is no XML markup (it is left out)";
inline constexpr char SFaultBadComment[] =
    "a comment holding \"--\" or ending with \"-\" (a write puts a space between the hyphens)";
inline constexpr char SFaultBadInstruction[] =
    "\"%s\" is an instruction whose target is no name or is reserved (it is left out)";
inline constexpr char SFaultByteZero[] =
    "a byte 0 ends the reading (the rest of the file is not read, and a write loses it)";
inline constexpr char SFaultCDataEndInText[] = "\"]]>\" in a text (write ]]&gt;)";

}  // namespace arbel
