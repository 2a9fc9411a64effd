// Points, rectangles and the placement of a form, each as decimal integers separated by commas:
// "x,y"; "left,top,right,bottom"; "left,top,width,height,window state", where a form that is
// not normal stores the rectangle it returns to when restored. Reading takes the numbers off the
// front of the text one by one; a number that is missing or does not convert takes a default.
#include "ArbelImp/XMLArbel.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Forms.h"
#include "arbel/rtl/Strings.h"
#include "text/StrCon.h"

namespace arbel {

namespace {

constexpr std::string_view Separator = ",";
constexpr const char* PointFormat = "%d,%d";
constexpr const char* RectFormat = "%d,%d,%d,%d";
constexpr const char* FormStateFormat = "%d,%d,%d,%d,%d";

// Hands out the numbers of a comma-separated text in order; once the text is used up, every
// further number is its default.
class TNumberReader {
 public:
  explicit TNumberReader(AnsiString text) : FText(std::move(text)), FRest(FText) {}
  TNumberReader(const TNumberReader&) = delete;
  TNumberReader& operator=(const TNumberReader&) = delete;
  std::int32_t Next(std::int32_t Default) {
    return StrToIntDef(StringCollection.FetchToken(Separator, FRest), Default);
  }

 private:
  AnsiString FText;
  std::string_view FRest;
};

struct TFormState {
  std::int64_t Left = 0;
  std::int64_t Top = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::int64_t WindowState = 0;
};

// The restored rectangle and window state of a form that is not normal; all zeros when the
// platform cannot report its placement.
TFormState PlacedFormState(TCustomForm& form) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(form.Handle(), &placement)) return {};
  const TRect& r = placement.rcNormalPosition;
  return TFormState{r.Left, r.Top, std::int64_t{r.Right} - r.Left, std::int64_t{r.Bottom} - r.Top,
                    form.WindowState()};
}

TFormState CurrentFormState(TCustomForm& form) {
  if (form.WindowState() != wsNormal) return PlacedFormState(form);
  return TFormState{form.Left(), form.Top(), form.Width(), form.Height(), wsNormal};
}

bool IsWindowState(std::int32_t value) { return value >= wsNormal && value <= wsMaximized; }

// Applies the numbers in order, so that what was set before a failing setter stays set. A
// window state outside the known ones leaves the form's state as it is.
void ApplyFormState(TCustomForm& form, TNumberReader& numbers, bool ApplySize) {
  const std::int32_t left = numbers.Next(form.Left());
  const std::int32_t top = numbers.Next(form.Top());
  const std::int32_t width = numbers.Next(form.Width());
  const std::int32_t height = numbers.Next(form.Height());
  const std::int32_t state = numbers.Next(form.WindowState());
  form.SetLeft(left);
  form.SetTop(top);
  if (!ApplySize) return;
  form.SetWidth(width);
  form.SetHeight(height);
  if (IsWindowState(state)) form.SetWindowState(static_cast<TWindowState>(state));
}

}  // namespace

TPoint TXMLArbel::ReadPoint(const WideString& Path) {
  TNumberReader numbers(FCore.ReadRawValue(Path));
  TPoint point;
  point.X = numbers.Next(0);
  point.Y = numbers.Next(0);
  return point;
}

void TXMLArbel::WritePoint(const WideString& Path, const TPoint& Value, bool Append) {
  FCore.WriteRawValue(Path, Format(PointFormat, {Value.X, Value.Y}), Append);
}

TRect TXMLArbel::ReadRect(const WideString& Path) {
  TNumberReader numbers(FCore.ReadRawValue(Path));
  TRect rect;
  rect.Left = numbers.Next(0);
  rect.Top = numbers.Next(0);
  rect.Right = numbers.Next(0);
  rect.Bottom = numbers.Next(0);
  return rect;
}

void TXMLArbel::WriteRect(const WideString& Path, const TRect& Value, bool Append) {
  FCore.WriteRawValue(Path, Format(RectFormat, {Value.Left, Value.Top, Value.Right, Value.Bottom}),
                      Append);
}

// Only errors of the platform's exception class are reported as the storage's own; anything
// else a setter throws passes through unchanged.
bool TXMLArbel::ReadFormState(const WideString& Path, TCustomForm* Form, bool ApplySize) {
  ARBEL_ASSERT(Form, ArbelImpUnit);
  TNumberReader numbers(FCore.ReadRawValue(Path));
  try {
    ApplyFormState(*Form, numbers, ApplySize);
  } catch (const Exception& e) {
    throw EArbelvault(Format(messages::FormStateError, {Form->Name(), e.Message}));
  }
  return true;
}

void TXMLArbel::WriteFormState(const WideString& Path, TCustomForm* Form, bool Append) {
  ARBEL_ASSERT(Form, ArbelImpUnit);
  const TFormState s = CurrentFormState(*Form);
  FCore.WriteRawValue(
      Path, Format(FormStateFormat, {s.Left, s.Top, s.Width, s.Height, s.WindowState}), Append);
}

}  // namespace arbel
