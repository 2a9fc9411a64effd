// Helpers shared by the tests of the XML document subsystem: memory streams made from and read
// into strings, a description of a tree for failure messages, and an iterative tree comparison.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "arbel/rtl/Classes.h"
#include "support/Bytes.h"
#include "support/Trees.h"
#include "xml/XMLDocument.h"

namespace arbel::test {

// A memory stream holding the bytes, positioned at 0.
inline void FillStream(TMemoryStream& stream, std::string_view bytes) {
  stream.Clear();
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
}

// The tree as one line per element: depth, name, attribute lines and text, all printable.
inline std::string Describe(const TXMLItem& root) {
  struct Entry {
    const TXMLItem* Item;
    int Depth;
  };
  std::string out;
  std::vector<Entry> work{{&root, 0}};
  while (!work.empty()) {
    const Entry entry = work.back();
    work.pop_back();
    out += std::string(static_cast<std::size_t>(entry.Depth) * 2, ' ') + "<" +
           Printable(entry.Item->TagName()) + ">";
    for (std::int32_t i = 0; i < entry.Item->Attributes().Count(); ++i) {
      out += " [" + Printable(entry.Item->Attributes().Line(i)) + "]";
    }
    out += " \"" + Printable(entry.Item->Text()) + "\"\n";
    for (std::int32_t i = entry.Item->ChildCount() - 1; i >= 0; --i) {
      work.push_back({entry.Item->Child(i), entry.Depth + 1});
    }
  }
  return out;
}

// The lines of an attribute list, in order.
inline std::vector<std::string> Lines(const TXMLAttributes& attributes) {
  std::vector<std::string> lines;
  for (std::int32_t i = 0; i < attributes.Count(); ++i) lines.emplace_back(attributes.Line(i));
  return lines;
}

// A small tree written as nested braces, for building test trees.
struct Node {
  std::string Name;
  std::vector<std::string> Attributes;
  std::string Text;
  std::vector<Node> Children;
};

// Makes the item hold the node's name, attribute lines, text and children (shallow trees only).
inline void Build(TXMLItem& item, const Node& node) {
  item.SetTagName(node.Name);
  for (const std::string& line : node.Attributes) item.Attributes().Add(line);
  item.SetText(node.Text);
  for (const Node& child : node.Children) Build(*item.AddChild(), child);
}

// Joins lines, each followed by CR LF.
inline std::string CRLFLines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// Reads the text into the item with the large tokenizer, which takes a text of any line length.
inline void ReadInto(TXMLItem& item, std::string_view text) {
  TMemoryStream stream;
  FillStream(stream, text);
  item.LoadFromLargeStream(stream);
}

}  // namespace arbel::test
