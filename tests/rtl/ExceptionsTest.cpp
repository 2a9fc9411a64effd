// Tests of the exception classes: what each one is caught as, its message, and the assertion
// check that raises instead of aborting.
#include "arbel/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "arbel/Arbel.h"

namespace arbel {
namespace {

// Throws E and checks that a handler for Base catches it as the same class with its message.
template <class E, class Base>
void ExpectCaughtAs() {
  try {
    throw E("some text");
  } catch (const Base& e) {
    EXPECT_EQ(typeid(e), typeid(E));
    EXPECT_STREQ(e.what(), "some text");
    return;
  } catch (...) {
  }
  ADD_FAILURE() << typeid(E).name() << " is not caught as " << typeid(Base).name();
}

TEST(ExceptionsTest, EachClassIsCaughtByItsBases) {
  ExpectCaughtAs<Exception, std::exception>();
  ExpectCaughtAs<EConvertError, Exception>();
  ExpectCaughtAs<EStringListError, EListError>();
  ExpectCaughtAs<EParserError, Exception>();
  ExpectCaughtAs<EFOpenError, EStreamError>();
  ExpectCaughtAs<EFCreateError, EStreamError>();
  ExpectCaughtAs<EReadError, EStreamError>();
  ExpectCaughtAs<EWriteError, EStreamError>();
  ExpectCaughtAs<EStreamError, Exception>();
  ExpectCaughtAs<EIntOverflow, Exception>();
  ExpectCaughtAs<EOutOfMemory, Exception>();
  ExpectCaughtAs<EAbstractError, Exception>();
  ExpectCaughtAs<EAssertionFailed, Exception>();
  ExpectCaughtAs<EArbelvault, Exception>();
}

TEST(ExceptionsTest, MessageIsKeptByteForByteAndSurvivesCopies) {
  const AnsiString text("line\r\nwith \0 byte", 17);
  EArbelvault original(text);
  const EArbelvault copy = original;
  original.Message = "changed";
  EXPECT_EQ(copy.Message, text);
  EXPECT_STREQ(copy.what(), "line\r\nwith ");  // what() is the C string view of Message
}

TEST(ExceptionsTest, AssertionFailedNamesUnitAndLine) {
  try {
    AssertionFailed("ArbelImp", 123);
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message, "Assertion failed (ArbelImp, line 123)");
    return;
  }
  ADD_FAILURE() << "no exception";
}

TEST(ExceptionsTest, AssertMacroRaisesOnlyWhenTheConditionFails) {
  EXPECT_NO_THROW(ARBEL_ASSERT(1 + 1 == 2, "Unit"));
  int line = 0;
  try {
    line = __LINE__ + 1;
    ARBEL_ASSERT(1 + 1 == 3, "Unit");
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message, "Assertion failed (Unit, line " + std::to_string(line) + ")");
    return;
  }
  ADD_FAILURE() << "no exception";
}

}  // namespace
}  // namespace arbel
