// A small host on the C++ layer: counts its runs, remembers a window rectangle, a user name, a
// theme (a declared enumeration) and a list of recent files in a settings file, then prints
// what it stored.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "arbel/Settings.h"

namespace app {
enum class Theme : std::uint8_t { Light, Dark, System };
}  // namespace app
ARBEL_DECLARE_ENUM(app::Theme, Light, Dark, System)

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SETTINGS-FILE\n", argv[0]);
    return 2;
  }
  try {
    arbel::Settings settings = arbel::Settings::Open(argv[1]);
    const int runs = settings.get<int>("\\App\\Runs", 0) + 1;
    settings.set("\\App\\Runs", runs);
    settings.set("\\Window\\Placement", arbel::TRect{10, 20, 810, 620});
    settings.set("\\User\\Name", std::u16string(u"Zo\u00eb"));
    settings.set("\\View\\Theme", app::Theme::Dark);
    settings.set("\\Recent", std::vector<std::string>{"notes & plans.txt", "budget.ods"});
    settings.flush();

    std::cout << "runs: " << runs << '\n';
    std::cout << "theme is dark: "
              << (settings.get<app::Theme>("\\View\\Theme") == app::Theme::Dark ? "yes" : "no")
              << '\n';
    for (const std::string& name : settings.keys("\\")) std::cout << "key: " << name << '\n';
    for (const std::string& file : settings.get<std::vector<std::string>>("\\Recent", {})) {
      std::cout << "recent: " << file << '\n';
    }
  } catch (const arbel::Exception& e) {
    std::fprintf(stderr, "error: %s\n", e.Message.c_str());
    return 1;
  }
  return 0;
}
