// arbel: reads and changes ArbelDoc settings files from the shell.
#include <iostream>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "Tool.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = arbel::tool::RunTool(words, std::cin, std::cout, std::cerr);
  std::cout.flush();
  return std::cout ? status : arbel::tool::ExitFailure;
}
