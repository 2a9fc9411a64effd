// Host classes with published properties for the serializer's tests, the persistent-object tests
// and the object XML fuzz targets: a shape whose text pins the object XML form, an object graph
// with every kind of property the storage carries, collection items with a derived class,
// components, a node class whose references can form cycles, a class with a value property of each
// kind, and a level class that nests objects under one property name. The records are defined
// inline, so any number of files of one program may include this header.
//
// Describe() gives an object's published properties (nested objects, lines and items
// included) as text through the property access alone, so that round trips can be compared
// without trusting the serializer under test.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Collections.h"
#include "arbel/rtl/Components.h"
#include "arbel/rtl/EnumSets.h"
#include "arbel/rtl/Properties.h"

namespace fixtures {
enum class TShapeKind : std::uint8_t { skCircle, skSquare, skStar };
enum class TStyle : std::uint8_t { Bold, Italic, Underline, Outline };
}  // namespace fixtures
ARBEL_DECLARE_ENUM(fixtures::TShapeKind, skCircle, skSquare, skStar)
ARBEL_DECLARE_ENUM(fixtures::TStyle, Bold, Italic, Underline, Outline)

namespace fixtures {

using arbel::AnsiString;
using arbel::TDateTime;
using arbel::WideString;
using TStyles = arbel::TSet<TStyle>;

// A border: one integer.
class TBorderInfo : public arbel::TPersistent {
  ARBEL_CLASS_INFO()
 public:
  std::int32_t Color = 0;
};
inline ARBEL_PUBLISHED(TBorderInfo, arbel::TPersistent, ARBEL_PROP(Color, Color, Color))

    // A shape with a property of each common kind: Caption, Width, Visible, Border (an object or
    // none), Notes (lines). Its text, byte for byte, is what files written elsewhere hold.
    class TShapeInfo : public arbel::TPersistent {
  ARBEL_CLASS_INFO()
 public:
  TShapeInfo()
      : FBorder(std::make_unique<TBorderInfo>()), FNotes(std::make_unique<arbel::TStringList>()) {}
  TBorderInfo* Border() const { return FBorder.get(); }
  void DropBorder() { FBorder.reset(); }
  arbel::TStringList* Notes() const { return FNotes.get(); }

  AnsiString Caption;
  std::int32_t Width = 0;
  bool Visible = false;

 private:
  std::unique_ptr<TBorderInfo> FBorder;
  std::unique_ptr<arbel::TStringList> FNotes;
};
inline ARBEL_PUBLISHED(TShapeInfo, arbel::TPersistent, ARBEL_PROP(Caption, Caption, Caption),
                       ARBEL_PROP(Width, Width, Width), ARBEL_PROP(Visible, Visible, Visible),
                       ARBEL_PROP_READONLY(Border, Border), ARBEL_PROP_READONLY(Notes, Notes))

    // A collection item and a descendant, registered by name where a test needs it.
    class TShapeItem : public arbel::TCollectionItem {
  ARBEL_CLASS_INFO()
 public:
  AnsiString Label;
  std::int32_t Size = 0;
};
inline ARBEL_PUBLISHED(TShapeItem, arbel::TCollectionItem, ARBEL_PROP(Label, Label, Label),
                       ARBEL_PROP(Size, Size, Size))

    class TStarItem : public TShapeItem {
  ARBEL_CLASS_INFO()
 public:
  std::int32_t Points = 5;
};
inline ARBEL_PUBLISHED(TStarItem, TShapeItem, ARBEL_PROP(Points, Points, Points))

    // Every kind of property that the storage writes, a nested object, two string lists (one named
    // Lines), a collection, and an event handler.
    class TSettingsInfo : public arbel::TPersistent {
  ARBEL_CLASS_INFO()
 public:
  TSettingsInfo()
      : FBorder(std::make_unique<TBorderInfo>()),
        FNotes(std::make_unique<arbel::TStringList>()),
        FLines(std::make_unique<arbel::TStringList>()),
        FShapes(std::make_unique<arbel::TCollection>(arbel::TypeInfo<TShapeItem>())) {}
  TBorderInfo* Border() const { return FBorder.get(); }
  arbel::TStringList* Notes() const { return FNotes.get(); }
  arbel::TStringList* Lines() const { return FLines.get(); }
  arbel::TCollection* Shapes() const { return FShapes.get(); }

  AnsiString Title;
  std::int32_t Count = 0;
  TShapeKind Kind = TShapeKind::skCircle;
  TStyles Styles;
  bool Enabled = false;
  double Ratio = 0;
  float Scale = 0;
  TDateTime Created = 0;
  std::int64_t Total = 0;
  WideString Owner;
  std::function<void()> OnChange;

 private:
  std::unique_ptr<TBorderInfo> FBorder;
  std::unique_ptr<arbel::TStringList> FNotes;
  std::unique_ptr<arbel::TStringList> FLines;
  std::unique_ptr<arbel::TCollection> FShapes;
};
inline ARBEL_PUBLISHED(TSettingsInfo, arbel::TPersistent, ARBEL_PROP(Title, Title, Title),
                       ARBEL_PROP(Count, Count, Count), ARBEL_PROP(Kind, Kind, Kind),
                       ARBEL_PROP(Styles, Styles, Styles), ARBEL_PROP(Enabled, Enabled, Enabled),
                       ARBEL_PROP(Ratio, Ratio, Ratio), ARBEL_PROP(Scale, Scale, Scale),
                       ARBEL_PROP_DATETIME(Created, Created, Created),
                       ARBEL_PROP(Total, Total, Total), ARBEL_PROP(Owner, Owner, Owner),
                       ARBEL_PROP_READONLY(Border, Border), ARBEL_PROP_READONLY(Notes, Notes),
                       ARBEL_PROP_READONLY(Lines, Lines), ARBEL_PROP_READONLY(Shapes, Shapes),
                       ARBEL_PROP(OnChange, OnChange, OnChange))

    // A graph with every kind above filled in, two items of the collection of the derived class.
    inline void FillSettings(TSettingsInfo& s) {
  s.Title = "a<b> & \"quoted\"";
  s.Count = -42;
  s.Kind = TShapeKind::skStar;
  s.Styles = TStyles{TStyle::Bold, TStyle::Outline};
  s.Enabled = true;
  s.Ratio = 0.1;
  s.Scale = 2.5f;
  s.Created = 46388.75;  // 2027-01-01 18:00
  s.Total = 9007199254740993;
  s.Owner = u"Zo\u00eb \u4e16";
  s.Border()->Color = 0x00FF8000;
  s.Notes()->Add("first");
  s.Notes()->Add("second & <third>");
  s.Lines()->Add("line one");
  s.Lines()->Add("line two");
  auto* circle = static_cast<TShapeItem*>(s.Shapes()->Add());
  circle->Label = "circle";
  circle->Size = 3;
  auto* star = static_cast<TStarItem*>(s.Shapes()->AddItem(arbel::TypeInfo<TStarItem>()));
  star->Label = "star";
  star->Size = 7;
  star->Points = 6;
}

// A component with a caption; components it owns are freed with it.
class TPanelInfo : public arbel::TComponent {
  ARBEL_CLASS_INFO()
 public:
  using arbel::TComponent::TComponent;
  AnsiString Caption;
};
inline ARBEL_PUBLISHED(TPanelInfo, arbel::TComponent, ARBEL_PROP(Caption, Caption, Caption))

    // A node whose Next may lead anywhere, back to itself included.
    class TNodeInfo : public arbel::TPersistent {
  ARBEL_CLASS_INFO()
 public:
  AnsiString Label;
  TNodeInfo* Next = nullptr;
};
inline ARBEL_PUBLISHED(TNodeInfo, arbel::TPersistent, ARBEL_PROP(Label, Label, Label),
                       ARBEL_PROP(Next, Next, Next))

    // One value property of each kind the storage writes (every string kind among them), and the
    // lines of a string list.
    class TKindsInfo : public arbel::TPersistent {
  ARBEL_CLASS_INFO()
 public:
  TKindsInfo() : FLines(std::make_unique<arbel::TStringList>()) {}
  arbel::TStringList* Lines() const { return FLines.get(); }

  AnsiString Text;
  arbel::ShortString Short;
  WideString Wide;
  arbel::Variant Any;
  std::int32_t Integer = 0;
  char Letter = 'a';
  char16_t WideLetter = u'a';
  TShapeKind Kind = TShapeKind::skCircle;
  TStyles Styles;
  bool Flag = false;
  double Real = 0;
  float Single = 0;
  TDateTime When = 0;
  arbel::Currency Money;
  std::int64_t Big = 0;

 private:
  std::unique_ptr<arbel::TStringList> FLines;
};
inline ARBEL_PUBLISHED(TKindsInfo, arbel::TPersistent, ARBEL_PROP(Text, Text, Text),
                       ARBEL_PROP(Short, Short, Short), ARBEL_PROP(Wide, Wide, Wide),
                       ARBEL_PROP(Any, Any, Any), ARBEL_PROP(Integer, Integer, Integer),
                       ARBEL_PROP(Letter, Letter, Letter),
                       ARBEL_PROP(WideLetter, WideLetter, WideLetter), ARBEL_PROP(Kind, Kind, Kind),
                       ARBEL_PROP(Styles, Styles, Styles), ARBEL_PROP(Flag, Flag, Flag),
                       ARBEL_PROP(Real, Real, Real), ARBEL_PROP(Single, Single, Single),
                       ARBEL_PROP_DATETIME(When, When, When), ARBEL_PROP(Money, Money, Money),
                       ARBEL_PROP(Big, Big, Big), ARBEL_PROP_READONLY(Lines, Lines))

    // Every property of a TKindsInfo set to a value other than its default.
    inline void FillKinds(TKindsInfo& k) {
  k.Text = "text";
  k.Short = arbel::ShortString{"short"};
  k.Wide = u"wide \u00e9";
  k.Any = arbel::Variant("any");
  k.Integer = -7;
  k.Letter = 'q';
  k.WideLetter = u'\u00e9';
  k.Kind = TShapeKind::skSquare;
  k.Styles = TStyles{TStyle::Italic};
  k.Flag = true;
  k.Real = 1.5;
  k.Single = 0.25f;
  k.When = 46388.75;
  k.Money = arbel::Currency::FromRaw(12345);
  k.Big = -9007199254740993;
  k.Lines()->Add("one");
  k.Lines()->Add("two");
}

// A level of objects nested under one property name: Item holds the next level (owned) or
// none, and Count follows it, so that a reading which ends the outer ITEM at an inner one's
// closing tag loses it.
class TLevelInfo : public arbel::TPersistent {
  ARBEL_CLASS_INFO()
 public:
  TLevelInfo* Item() const { return FItem.get(); }
  // Adds levels below the last one; returns the new last level.
  TLevelInfo* Nest(int levels) {
    TLevelInfo* last = this;
    while (last->FItem) last = last->FItem.get();
    for (int i = 0; i < levels; ++i) {
      last->FItem = std::make_unique<TLevelInfo>();
      last = last->FItem.get();
    }
    return last;
  }

  AnsiString Name;
  std::int32_t Count = 0;

 private:
  std::unique_ptr<TLevelInfo> FItem;
};
inline ARBEL_PUBLISHED(TLevelInfo, arbel::TPersistent, ARBEL_PROP(Name, Name, Name),
                       ARBEL_PROP_READONLY(Item, Item), ARBEL_PROP(Count, Count, Count))

    // The published properties of an object as text, in listing order: NAME=value lines, nested
    // objects indented under their property, then lines and items. Event handlers are left out.
    inline std::string Describe(const arbel::TObject* object, int depth = 0) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  if (object == nullptr) return indent + "nil\n";
  if (depth > 8) return indent + "...\n";  // a cycle
  std::string out = indent + object->ClassName() + "\n";
  for (const arbel::TPropInfo* p : arbel::GetPropInfos(object->ClassInfo())) {
    if (p->Kind() == arbel::tkMethod) continue;
    out += indent + " " + p->Name + "=";
    if (p->Kind() == arbel::tkClass) {
      out += "\n" + Describe(arbel::GetObjectProp(object, p->Name), depth + 1);
    } else {
      out += arbel::VarToStr(arbel::GetPropValue(object, p->Name)) + "\n";
    }
  }
  if (const auto* strings = dynamic_cast<const arbel::TStrings*>(object)) {
    for (std::int32_t i = 0; i < strings->Count(); ++i)
      out += indent + " |" + strings->Get(i) + "\n";
  }
  if (const auto* collection = dynamic_cast<const arbel::TCollection*>(object)) {
    for (std::int32_t i = 0; i < collection->Count(); ++i) {
      out += Describe(collection->Items(i), depth + 1);
    }
  }
  return out;
}

}  // namespace fixtures
