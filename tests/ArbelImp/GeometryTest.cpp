// Tests of points, rectangles and form state: the stored texts, reading missing, short and bad
// texts, the restored rectangle of a form that is not normal, applying a stored state, and the
// error of a setter that refuses a value.
#include <gtest/gtest.h>

#include <stdexcept>

#include "arbel/rtl/Forms.h"
#include "support/Storage.h"

namespace arbel {
namespace {

using test::OpenStorage;

// Writes points, rectangles and form states to a storage kept in memory, checks the
// comma-separated text they leave, and reads hand-written texts to pin down what happens to each
// field. A missing or bad number becomes 0 in a point or rectangle, whereas a form keeps the value
// it had. Place brings a form to a known start and ValuesOf collects what it reports, so that a
// whole form is compared at once. TRefusingForm throws from one setter, which reveals that
// ReadFormState applies the position first, then width, height and state, and undoes nothing on
// failure.
struct FormValues {
  std::int32_t Left, Top, Width, Height;
  TWindowState State;
  friend bool operator==(const FormValues&, const FormValues&) = default;
  // GoogleTest prints the operands of a failed comparison through this operator; without it a
  // mismatch would show as raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const FormValues& v) {
    return os << v.Left << "," << v.Top << "," << v.Width << "," << v.Height << " state "
              << static_cast<int>(v.State);
  }
};

FormValues ValuesOf(const TCustomForm& form) {
  return {form.Left(), form.Top(), form.Width(), form.Height(), form.WindowState()};
}

// Places the form: the restored rectangle first, then the state.
void Place(TCustomForm& form, const FormValues& v) {
  // Makes the form normal whatever state it came in, so that the setters below define the
  // rectangle it is later restored to.
  form.SetWindowState(wsNormal);
  form.SetLeft(v.Left);
  form.SetTop(v.Top);
  form.SetWidth(v.Width);
  form.SetHeight(v.Height);
  form.SetWindowState(v.State);
}

class GeometryTest : public ::testing::Test {
 protected:
  // The storage lives in memory, so releasing it cannot fail.
  ~GeometryTest() noexcept override = default;

  // Stores text as the raw slot text of path; a null text stores nothing.
  void Store(const WideString& path, const char* text) {
    if (text != nullptr) test::Impl(storage).WriteRawValue(path, text, false);
  }

  IArbelPtr storage = OpenStorage();
  // Refers to the object owned by storage, which therefore has to be declared first.
  IArbel& s = *storage;
};

TEST_F(GeometryTest, PointsAreStoredAsTwoNumbers) {
  s.WritePoint(u"\\P", TPoint{3, -4}, false);
  // The slot holds an ordinary string, not a type of its own.
  EXPECT_EQ(s.ReadValue(u"\\P"), Variant(AnsiString("3,-4")));
  EXPECT_EQ(s.ReadPoint(u"\\P"), (TPoint{3, -4}));
  // -2147483648 has no positive counterpart in 32 bits, so this pair checks the conversion at both
  // ends of the range.
  s.WritePoint(u"\\P", TPoint{INT32_MIN, INT32_MAX}, false);
  EXPECT_EQ(s.ReadPoint(u"\\P"), (TPoint{INT32_MIN, INT32_MAX}));
}

TEST_F(GeometryTest, PointsReadFromMissingShortAndBadTexts) {
  struct Case {
    const char* text;  // null: the key is missing
    TPoint expected;
  };
  // A leading comma is skipped, so ",5" gives {5, 0}, but an empty field further on counts: in
  // "1,,2" the second field is empty and becomes 0, and the 2 is a surplus third field. A fraction
  // is no integer and gives 0.
  const Case cases[] = {
      {nullptr, {0, 0}}, {"", {0, 0}},           {"7", {7, 0}},     {"x,5", {0, 5}},
      {"7,", {7, 0}},    {",5", {5, 0}},         {"1,2,3", {1, 2}}, {"1.5,2", {0, 2}},
      {"1,,2", {1, 0}},  {"$10,0x10", {16, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    Store(u"\\P", c.text);
    EXPECT_EQ(s.ReadPoint(u"\\P"), c.expected);
    EXPECT_EQ(s.KeyExists(u"\\P"), c.text != nullptr);
    s.DeleteKey(u"\\P", true);
  }
}

TEST_F(GeometryTest, RectanglesAreStoredAsFourNumbers) {
  s.WriteRect(u"\\R", TRect{1, 2, 3, 4}, false);
  EXPECT_EQ(s.ReadValue(u"\\R"), Variant(AnsiString("1,2,3,4")));
  struct Case {
    const char* text;
    TRect expected;
  };
  // Negative numbers come back as they are, even though the right edge -3 then lies left of the
  // left edge -1.
  const Case cases[] = {
      {nullptr, {0, 0, 0, 0}},   {"1,2,3,4,5", {1, 2, 3, 4}},       {"1,2", {1, 2, 0, 0}},
      {"a,2,b,4", {0, 2, 0, 4}}, {"-1,-2,-3,-4", {-1, -2, -3, -4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    // The key still holds the rectangle written above, which the null case would otherwise read.
    s.DeleteKey(u"\\R", true);
    Store(u"\\R", c.text);
    EXPECT_EQ(s.ReadRect(u"\\R"), c.expected);
  }
}

TEST_F(GeometryTest, FormStateStoresTheRestoredRectangleAndTheState) {
  struct Case {
    TWindowState state;
    const char* expected;
  };
  // The third and fourth numbers are width and height, not the right and bottom edges a rectangle
  // stores, and the last is the ordinal of the state.
  const Case cases[] = {
      {wsNormal, "10,20,300,200,0"},
      {wsMinimized, "10,20,300,200,1"},
      {wsMaximized, "10,20,300,200,2"},
  };
  for (const Case& c : cases) {
    TCustomForm form;
    Place(form, {10, 20, 300, 200, c.state});
    s.WriteFormState(u"\\F", &form, false);
    EXPECT_EQ(s.ReadValue(u"\\F"), Variant(AnsiString(c.expected)));
  }
}

TEST_F(GeometryTest, FormStateAppliesWhatIsStored) {
  const FormValues start{10, 20, 300, 200, wsNormal};
  struct Case {
    const char* text;  // null: the key is missing
    bool applySize;
    FormValues expected;  // as the form reports them afterwards
  };
  // Each field is judged alone: "x,6,y,40,z" changes top and height and leaves left at 10, width
  // at 300 and the state as it was. With applySize false the state is skipped along with the size,
  // so a stored 2 does not maximise the form.
  const Case cases[] = {
      {nullptr, true, start},
      {nullptr, false, start},
      {"", true, start},
      {"1,2,3,4,0", false, {1, 2, 300, 200, wsNormal}},
      {"1,2,3,4,0", true, {1, 2, 3, 4, wsNormal}},
      {"5,6", true, {5, 6, 300, 200, wsNormal}},
      {"x,6,y,40,z", true, {10, 6, 300, 40, wsNormal}},
      {"1,2,3,4,7", true, {1, 2, 3, 4, wsNormal}},  // no such state: the state stays
      {"1,2,3,4,-1", true, {1, 2, 3, 4, wsNormal}},
      {"1,2,3,4,2", false, {1, 2, 300, 200, wsNormal}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.text ? c.text : "(missing)") << " size " << c.applySize);
    s.DeleteKey(u"\\F", true);
    Store(u"\\F", c.text);
    TCustomForm form;
    Place(form, start);
    // The result is true even for a missing key, so it does not tell whether anything was stored.
    EXPECT_TRUE(s.ReadFormState(u"\\F", &form, c.applySize));
    EXPECT_EQ(ValuesOf(form), c.expected);
    EXPECT_EQ(s.KeyExists(u"\\F"), c.text != nullptr);
  }
}

TEST_F(GeometryTest, AMaximisedStateComesBackRestoredRectangleAndAll) {
  TCustomForm saved;
  Place(saved, {10, 20, 300, 200, wsMaximized});
  s.WriteFormState(u"\\F", &saved, false);

  TCustomForm form;
  Place(form, {1, 1, 50, 50, wsNormal});
  s.ReadFormState(u"\\F", &form, true);
  EXPECT_EQ(form.WindowState(), wsMaximized);
  // The bounds are edges, so the stored width and height are added to the position: 10 + 300 = 310
  // and 20 + 200 = 220.
  EXPECT_EQ(form.RestoredBounds(), (TRect{10, 20, 310, 220}));

  // A maximised form reading a normal state returns to the stored rectangle.
  s.WriteString(u"\\F", "30,40,500,400,0", false);
  s.ReadFormState(u"\\F", &form, true);
  EXPECT_EQ(ValuesOf(form), (FormValues{30, 40, 500, 400, wsNormal}));
}

// A host's form whose toolkit refuses one property, the way a real window might.
class TRefusingForm : public TCustomForm {
 public:
  // Within this class the enumerator Width hides the inherited method Width(), so the width has to
  // be read through a TCustomForm reference, as ValuesOf does.
  enum TRefused { None, Width, State };
  TRefusingForm(TRefused refused, bool platformError)
      : FRefused(refused), FPlatform(platformError) {
    SetName("MainForm");
  }
  void SetWidth(std::int32_t value) override {
    // Throws before the inherited setter runs, so the old width stays.
    if (FRefused == Width) Refuse("width out of range");
    TCustomForm::SetWidth(value);
  }
  void SetWindowState(TWindowState value) override {
    // Refuses every state, wsNormal included, so Place cannot be used on a form built with State.
    if (FRefused == State) Refuse("cannot maximise");
    TCustomForm::SetWindowState(value);
  }

 private:
  // The exception type decides the outcome in ReadFormState: EConvertError is turned into an
  // EArbelvault, std::runtime_error is not.
  void Refuse(const char* why) {
    if (FPlatform) throw EConvertError(why);
    throw std::runtime_error(why);
  }
  TRefused FRefused;
  bool FPlatform;
};

TEST_F(GeometryTest, ARefusedValueNamesTheFormAndKeepsWhatWasApplied) {
  // The state is 2, maximised, so a read that gets past the size has to call the state setter.
  s.WriteString(u"\\F", "1,2,3,4,2", false);
  struct Case {
    TRefusingForm::TRefused refused;
    const char* why;
    FormValues after;
  };
  // These forms are never placed, so 320 by 240 is the size of a new form. A refused width leaves
  // 1 and 2 applied and the height 4 untried; a refused state comes after all four numbers.
  const Case cases[] = {
      {TRefusingForm::Width, "width out of range", {1, 2, 320, 240, wsNormal}},
      {TRefusingForm::State, "cannot maximise", {1, 2, 3, 4, wsNormal}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TRefusingForm form(c.refused, true);
    try {
      s.ReadFormState(u"\\F", &form, true);
      ADD_FAILURE() << "no error";
    } catch (const EArbelvault& e) {
      EXPECT_EQ(e.Message, "Unable to set form(\"MainForm\") state.\r\nErrDesc:\"" +
                               std::string(c.why) + "\".");
    }
    EXPECT_EQ(ValuesOf(form), c.after);
  }
  // Errors that are not the platform's own pass through unchanged.
  TRefusingForm form(TRefusingForm::Width, false);
  EXPECT_THROW(s.ReadFormState(u"\\F", &form, true), std::runtime_error);
  // The values applied before the error stay here too, just as when it is wrapped.
  EXPECT_EQ(ValuesOf(form), (FormValues{1, 2, 320, 240, wsNormal}));
}

TEST_F(GeometryTest, AMissingFormIsAConsistencyError) {
  for (bool write : {true, false}) {
    try {
      if (write) {
        s.WriteFormState(u"\\F", nullptr, false);
      } else {
        s.ReadFormState(u"\\F", nullptr, true);
      }
      ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
      // Only this part of the message is required; the rest may vary.
      EXPECT_NE(e.Message.find("ArbelImp"), std::string::npos) << e.Message;
    }
  }
  // The null form is caught before the write creates a key.
  EXPECT_FALSE(s.KeyExists(u"\\F"));
}

}  // namespace
}  // namespace arbel
