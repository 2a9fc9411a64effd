// The exception classes of the platform layer, and the storage's own, EArbelvault.
//
// Every class has an out-of-line key function in libarbelrtl.so, so its type information exists
// once in the process and a host's catch matches what the storage library throws.
#pragma once

#include "arbel/rtl/Config.h"

#include <exception>

#include "arbel/rtl/Types.h"

namespace arbel {

// Base of every exception of the platform layer and of the storage.
class ARBEL_RTL_API Exception : public std::exception {
 public:
  explicit Exception(AnsiString message);
  ~Exception() override;
  const char* what() const noexcept override;

  AnsiString Message;
};

// Base is a class name in a base-specifier and a using-declaration, where parentheses cannot go.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ARBEL_DECLARE_EXCEPTION(Name, Base) \
  class ARBEL_RTL_API Name : public Base {  \
   public:                                  \
    using Base::Base;                       \
    ~Name() override;                       \
  }
// NOLINTEND(bugprone-macro-parentheses)

ARBEL_DECLARE_EXCEPTION(EConvertError, Exception);  // a text or value does not convert
ARBEL_DECLARE_EXCEPTION(EListError, Exception);     // list index out of bounds and the like
ARBEL_DECLARE_EXCEPTION(EStringListError, EListError);
ARBEL_DECLARE_EXCEPTION(EParserError, Exception);  // the XML tokenizer's line-too-long error
ARBEL_DECLARE_EXCEPTION(EStreamError, Exception);
ARBEL_DECLARE_EXCEPTION(EFOpenError, EStreamError);    // a file cannot be opened
ARBEL_DECLARE_EXCEPTION(EFCreateError, EStreamError);  // a file cannot be created
ARBEL_DECLARE_EXCEPTION(EReadError, EStreamError);
ARBEL_DECLARE_EXCEPTION(EWriteError, EStreamError);
ARBEL_DECLARE_EXCEPTION(EIntOverflow, Exception);  // arithmetic overflow
ARBEL_DECLARE_EXCEPTION(EOutOfMemory, Exception);
ARBEL_DECLARE_EXCEPTION(EAbstractError, Exception);    // an abstract method was called
ARBEL_DECLARE_EXCEPTION(EAssertionFailed, Exception);  // an internal consistency check failed

// Every error that the storage reports itself (arbel/Arbel.h). Declared here, with the others,
// so that its type information lives in libarbelrtl.so like theirs and the platform layer needs
// nothing of the storage's headers.
ARBEL_DECLARE_EXCEPTION(EArbelvault, Exception);

#undef ARBEL_DECLARE_EXCEPTION

// Raises EAssertionFailed with "Assertion failed (<unit>, line <line>)".
[[noreturn]] ARBEL_RTL_API void AssertionFailed(const char* unit, int line);

}  // namespace arbel

// A consistency check: raises EAssertionFailed naming the unit and the line when cond is false.
#define ARBEL_ASSERT(cond, unit)                           \
  do {                                                     \
    if (!(cond)) ::arbel::AssertionFailed(unit, __LINE__); \
  } while (false)
