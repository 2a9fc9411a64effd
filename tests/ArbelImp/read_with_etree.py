"""Reads a storage file with python's xml.etree and prints every value as "path<TAB>text".

The layout's own line break and indentation around each text are removed (character references
the writer used for spaces are already decoded by the parser, so only the layout's own
whitespace goes), and the one level of escaping that the held form keeps is removed. Keys are printed in sorted order of their paths, values in slot order.
"""
import sys
import xml.etree.ElementTree as ET


def unescape_held(text):
    for entity, char in (("&lt;", "<"), ("&gt;", ">"), ("&quot;", '"'), ("&amp;", "&")):
        text = text.replace(entity, char)
    return text


def layout_strip(text, indent):
    # The writer puts a text on a line of its own, indented two more than its element; the parser
    # has turned the CR LF line ends into LF.
    text = text or ""
    head = "\n" + " " * (indent + 2)
    tail = "\n" + " " * indent
    if text.startswith(head) and text.endswith(tail):
        return text[len(head):len(text) - len(tail)]
    return text


def walk(element, path, indent, out):
    for child in element:
        if child.tag == "v":
            text = unescape_held(layout_strip(child.text, indent + 2))
            out.setdefault(path or "\\", []).append(text)
        elif child.tag == "k":
            walk(child, path + "\\" + unescape_held(child.get("n")), indent + 2, out)


def main():
    root = ET.parse(sys.argv[1]).getroot()
    values = {}
    walk(root, "", 2, values)
    for path in sorted(values):
        for text in values[path]:
            sys.stdout.write(path + "\t" + text + "\n")


main()
