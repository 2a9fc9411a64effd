// The one-pass scanner: reads a whole input into the reading of XMLReading.h, building the tree
// as it finds the structure. It looks at the bytes a block at a time (16 or 32 of them, where the
// processor offers it), through masks of where the blanks, "<", quotes, "&" and the like stand:
// a gap of blanks and a text are one look, a tag one walk from its "<" to its ">" that gives its
// name, its attributes and its end together, an end tag one comparison with the open element.
// What it does not read itself (comments, instructions, declarations, CDATA sections, whatever is
// not XML, the end of the input) it hands to the reading one token at a time, as the tokenizer
// gives it; so both readings give the same tree, notes and fault record for every input.
//
// The paths: the reference (the tokenizer's token loop, byte by byte, with no scanner), and the
// scanner with blocks looked at byte by byte (scalar), 16 bytes at a time (SSE2, on x86) or 32
// (AVX2, on x86 processors that have it). The library is built for the baseline processor and
// takes the widest path the machine has, once, when it first reads; tests force each path.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace arbel {

struct TXMLReading;

enum class TXMLScanPath : std::uint8_t { Reference, Scalar, SSE2, AVX2 };

// Whether this build and this processor can take the path.
bool CanScan(TXMLScanPath path);
// The widest path the machine has.
TXMLScanPath WidestScanPath();
// The path readings take: WidestScanPath() unless set.
TXMLScanPath XMLScanPath();
// Sets the path of the readings of the whole process from then on (for tests); false, and
// nothing set, when the machine cannot take it.
bool SetXMLScanPath(TXMLScanPath path);
// The path's name ("reference", "scalar", "sse2", "avx2"), and the path of a name.
std::string_view ScanPathName(TXMLScanPath path);
std::optional<TXMLScanPath> ScanPathNamed(std::string_view name);

// Reads the whole input of the reading, from the start, on the path, and finishes the reading.
void ReadXML(TXMLReading& reading, TXMLScanPath path);

// The scanner on each path (XMLScanScalar.cpp, XMLScanSSE2.cpp, XMLScanAVX2.cpp).
void ScanXMLScalar(TXMLReading& reading);
void ScanXMLSSE2(TXMLReading& reading);
void ScanXMLAVX2(TXMLReading& reading);

}  // namespace arbel
