// The two readings of a file that must give the same tree, for the tests and the fuzz targets:
// the document's own, which reads the whole file into its arena and tokenizes it in place, and
// the reading through the stream tokenizer's 4096-byte buffer (the large tokenizer when a line is
// too long for it), as the file was read before the arena.
#pragma once

#include <unistd.h>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "xml/XMLDocument.h"
#include "xml/XMLTokenizer.h"

namespace arbel::test {

// Reads the bytes through a memory stream as LoadFromFile read the file through its stream:
// the normal tokenizer, then the large one when a line is too long. Returns whether the input held
// more than blanks, comments and declarations.
inline bool ReadBuffered(std::string_view bytes, TXMLDocument& document) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
  try {
    return document.Root()->LoadFromStream(stream);
  } catch (const EParserError&) {
    stream.SetPosition(0);
    return document.Root()->LoadFromLargeStream(stream);
  }
}

// Writes the bytes to the file and reads it with LoadFromFile; the message of the EParserError
// it refuses the file with, if it does.
inline std::optional<std::string> ReadWhole(std::string_view bytes, const std::string& file,
                                            TXMLDocument& document) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + file);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  try {
    document.LoadFromFile(file);
  } catch (const EParserError& error) {
    return error.Message;
  }
  return std::nullopt;
}

// The tokens of the bytes as the stream tokenizer gives them and as the tokenizer over memory
// gives them, side by side: kind, text, line; the first difference, or none. A line too long
// must fail both at the same token.
inline std::optional<std::string> FirstTokenDifference(std::string_view bytes, bool large) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
  std::string memory(bytes);
  memory.append(64, '\0');
  std::string streamError;
  std::string memoryError;
  std::optional<TXMLTokenizer> fromStream;
  std::optional<TXMLTokenizer> fromMemory;
  std::optional<TXMLLargeTokenizer> largeStream;
  TXMLTokenizer* a = nullptr;
  try {
    if (large) {
      largeStream.emplace(stream);
      a = &*largeStream;
    } else {
      fromStream.emplace(stream);
      a = &*fromStream;
    }
  } catch (const EParserError& error) {
    streamError = error.Message;
  }
  try {
    fromMemory.emplace(memory.data(), bytes.size(), large);
  } catch (const EParserError& error) {
    memoryError = error.Message;
  }
  if (streamError != memoryError) return "first token: " + streamError + " / " + memoryError;
  if (!a) return std::nullopt;
  TXMLTokenizer& b = *fromMemory;
  for (int index = 0;; ++index) {
    const std::string at = "token " + std::to_string(index);
    if (a->Token() != b.Token()) return at + ": kinds differ";
    if (a->TokenString() != b.TokenString()) return at + ": texts differ";
    if (a->SourceLine() != b.SourceLine()) return at + ": lines differ";
    if (a->Token() == toEOF) {
      if (a->EndedAtByteZero() != b.EndedAtByteZero()) return at + ": ends differ";
      if (a->EndedInsideTag() != b.EndedInsideTag()) return at + ": ends inside tags differ";
      return std::nullopt;
    }
    streamError.clear();
    memoryError.clear();
    try {
      a->NextToken();
    } catch (const EParserError& error) {
      streamError = error.Message;
    }
    try {
      b.NextToken();
    } catch (const EParserError& error) {
      memoryError = error.Message;
    }
    if (streamError != memoryError) return at + ": " + streamError + " / " + memoryError;
    if (!streamError.empty()) return std::nullopt;
  }
}

}  // namespace arbel::test
