// A small host: creates a settings file, writes values of several kinds, flushes and prints it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "arbel/Arbel.h"
#include "arbel/rtl/Colors.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SETTINGS-FILE\n", argv[0]);
    return 2;
  }
  try {
    // The pointer lives only inside the try block, so the storage is released before the file is
    // read below.
    arbel::IArbelPtr storage = arbel::CreateArbel(argv[1]);
    storage->WriteInteger(u"\\Window\\Left", 10, false);
    storage->WriteInteger(u"\\Window\\Top", 20, false);
    storage->WriteBool(u"\\Window\\Maximized", true, false);
    storage->WriteFloat(u"\\View\\Zoom", 1.25, false);
    storage->WriteString(u"\\Recent\\File", "notes & plans.txt", false);
    // Append is true: the key keeps its first file name and gains this one as a second value. With
    // false it would replace "notes & plans.txt".
    storage->WriteString(u"\\Recent\\File", "budget <2027>.ods", true);
    storage->WriteWideString(u"\\User\\Name", u"Zo\u00eb", false);
    storage->WriteColor(u"\\View\\Background", arbel::clSkyBlue, false);
    // Writes the values out, so that the stream opened below finds them.
    storage->Flush();
  } catch (const arbel::Exception& e) {
    std::fprintf(stderr, "error: %s\n", e.Message.c_str());
    return 1;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::cout << file.rdbuf();
  return 0;
}
