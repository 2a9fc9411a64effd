// Test helper: the ANSI code page set for a scope and put back however the scope ends.
#pragma once

#include "arbel/rtl/Strings.h"

namespace arbel::test {

class CodePageScope {
 public:
  explicit CodePageScope(int codePage) : FSaved(GetAnsiCodePage()) { SetAnsiCodePage(codePage); }
  ~CodePageScope() { SetAnsiCodePage(FSaved); }
  CodePageScope(const CodePageScope&) = delete;
  CodePageScope& operator=(const CodePageScope&) = delete;

 private:
  int FSaved;
};

}  // namespace arbel::test
