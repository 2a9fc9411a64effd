// The exception classes of the platform layer and of the storage.
//
// Each class's destructor is defined here, out of line: it is the class's key function, so the
// class's vtable and type information are emitted once, in libarbelrtl.so, and a host's catch
// clause matches the exceptions that the storage library throws.
#include "arbel/rtl/Exceptions.h"

#include <utility>

#include "ObjectMessages.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

Exception::Exception(AnsiString message) : Message(std::move(message)) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept { return Message.c_str(); }

EConvertError::~EConvertError() = default;
EListError::~EListError() = default;
EStringListError::~EStringListError() = default;
EParserError::~EParserError() = default;
EStreamError::~EStreamError() = default;
EFOpenError::~EFOpenError() = default;
EFCreateError::~EFCreateError() = default;
EReadError::~EReadError() = default;
EWriteError::~EWriteError() = default;
EIntOverflow::~EIntOverflow() = default;
EOutOfMemory::~EOutOfMemory() = default;
EAbstractError::~EAbstractError() = default;
EAssertionFailed::~EAssertionFailed() = default;
EArbelvault::~EArbelvault() = default;

void AssertionFailed(const char* unit, int line) {
  throw EAssertionFailed(Format(objmsg::AssertionFailed, {unit ? unit : "", line}));
}

}  // namespace arbel
