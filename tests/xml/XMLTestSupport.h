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

// How Describe shows a note's kind.
inline std::string_view NoteMark(TXMLNoteKind kind) {
  switch (kind) {
    case TXMLNoteKind::Comment:
      return "--";
    case TXMLNoteKind::Instruction:
      return "?";
    case TXMLNoteKind::Doctype:
      return "!";
    case TXMLNoteKind::Text:
      return "t";
  }
  return "";
}

// The tree as one line per element: depth, name, attribute lines and text, all printable; each
// note on a line of its own where it stands (the notes before an element's end tag marked "/",
// those after the root "+").
inline std::string Describe(const TXMLItem& root) {
  struct Entry {
    const TXMLItem* Item;
    int Depth;
    bool End;
  };
  std::string out;
  auto notes = [&out](const TXMLItem& item, TXMLNotePlace place, int depth, std::string_view mark) {
    for (const TXMLNote& note : item.Notes(place)) {
      out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + std::string(mark) +
             std::string(NoteMark(note.Kind)) + " \"" + Printable(note.Bytes) + "\"\n";
    }
  };
  std::vector<Entry> work{{&root, 0, false}};
  while (!work.empty()) {
    const Entry entry = work.back();
    work.pop_back();
    if (entry.End) {
      notes(*entry.Item, TXMLNotePlace::End, entry.Depth + 1, "/");
      continue;
    }
    notes(*entry.Item, TXMLNotePlace::Before, entry.Depth, "");
    out += std::string(static_cast<std::size_t>(entry.Depth) * 2, ' ') + "<" +
           Printable(entry.Item->TagName()) + ">";
    for (std::int32_t i = 0; i < entry.Item->Attributes().Count(); ++i) {
      out += " [" + Printable(entry.Item->Attributes().Line(i)) + "]";
    }
    out += " \"" + Printable(entry.Item->Text()) + "\"\n";
    work.push_back({entry.Item, entry.Depth, true});
    for (std::int32_t i = entry.Item->ChildCount() - 1; i >= 0; --i) {
      work.push_back({entry.Item->Child(i), entry.Depth + 1, false});
    }
  }
  notes(root, TXMLNotePlace::After, 0, "+");
  return out;
}

// The lines of an attribute list, in order.
inline std::vector<std::string> Lines(const TXMLAttributes& attributes) {
  std::vector<std::string> lines;
  for (std::int32_t i = 0; i < attributes.Count(); ++i) lines.emplace_back(attributes.Line(i));
  return lines;
}

// A note of a test tree: its kind and bytes.
struct NoteSpec {
  TXMLNoteKind Kind;
  std::string Bytes;
};

// A small tree written as nested braces, for building test trees.
struct Node {
  std::string Name;
  std::vector<std::string> Attributes;
  std::string Text;
  std::vector<Node> Children;
  std::vector<NoteSpec> Before = {};
  std::vector<NoteSpec> End = {};
};

// Makes the item hold the node's name, attribute lines, text, notes and children (shallow trees
// only).
inline void Build(TXMLItem& item, const Node& node) {
  item.SetTagName(node.Name);
  for (const std::string& line : node.Attributes) item.Attributes().Add(line);
  item.SetText(node.Text);
  for (const NoteSpec& note : node.Before)
    item.AddNote(TXMLNotePlace::Before, note.Kind, note.Bytes);
  for (const NoteSpec& note : node.End) item.AddNote(TXMLNotePlace::End, note.Kind, note.Bytes);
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

// Reads the text into the item.
inline void ReadInto(TXMLItem& item, std::string_view text) { item.LoadFromText(text); }

}  // namespace arbel::test
