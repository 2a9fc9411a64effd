// Published-property access for the object serializer. TRTTIEnabler binds to one object and
// makes its published properties of chosen kinds available by upper-cased name: their list, each
// value as text, storing a text, and the object held by each class property, captured when the
// object was bound. TCustomXMLRTTI adds the settings of the XML form (type attribute, object
// identifier, properties written inside the opening tag) and the XML and Schema accessors that a
// concrete serializer supplies.
//
// Both are persistent objects whose settings are published properties, in this order:
// RTTIObject, TagName, TagClassType, FindTypes (TRTTIEnabler), then InTagProperties, ShowType,
// ObjectID, XML, Schema (TCustomXMLRTTI). Nested serializers (NestedRTTI and the sub-serializers
// of class properties) are made through the class record of the serializer's own class, so a
// subclass's form applies at every level; a serializer class must therefore be default
// constructible.
//
// Object graphs whose class properties lead back to an object already on the path (the objects
// being bound, written or read above this serializer) end there: that property's sub-serializer
// is bound to no object, so it is written like a nil object and nothing is read into it.
//
// A serializer, its NestedRTTI and its sub-serializers serve one conversion at a time, on one
// thread. Nesting follows the object graph, so its depth is that of the host's objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Properties.h"

namespace arbel {

class TRTTIEnabler : public TPersistent {
  ARBEL_CLASS_INFO()
 public:
  // Unbound, with FindTypes every kind but tkUnknown (0x3FFFE).
  TRTTIEnabler();
  ~TRTTIEnabler() override;
  TRTTIEnabler(const TRTTIEnabler&) = delete;
  TRTTIEnabler& operator=(const TRTTIEnabler&) = delete;

  // --- Settings (published) ---

  TPersistent* RTTIObject() const noexcept { return FRTTIObject; }
  // Binds the serializer to an object (not owned), or unbinds it with none: defaults TagName
  // when it is empty ("NULL" for none, a component's Name, else the class name without its first
  // character), sets TagClassType, makes NestedRTTI at the first binding, and collects the
  // properties of the kinds in FindTypes, with a sub-serializer bound to the object of each
  // class property. Errors of the object's getters pass through; what was bound stays bound.
  virtual void SetRTTIObject(TPersistent* value);
  const AnsiString& TagName() const noexcept { return FTagName; }
  void SetTagName(const AnsiString& value) { FTagName = value; }
  const AnsiString& TagClassType() const noexcept { return FTagClassType; }
  void SetTagClassType(const AnsiString& value) { FTagClassType = value; }
  TTypeKinds FindTypes() const noexcept { return FFindTypes; }
  void SetFindTypes(TTypeKinds value) noexcept { FFindTypes = value; }

  // --- The bound object's properties ---

  // The published properties of a class whose kind is in kinds, in property-index order; fills
  // output when one is given. The result is their number.
  static std::int32_t CollectProps(const TTypeInfo* typeInfo, TTypeKinds kinds,
                                   std::vector<const TPropInfo*>* output = nullptr);
  // The collected properties: their number, upper-cased name and kind by index (0-based; an
  // index outside the list fails the consistency check).
  std::int32_t GetPropCount() const noexcept { return static_cast<std::int32_t>(FPropList.size()); }
  AnsiString GetPropName(std::int32_t index) const;
  TTypeKind GetPropKind(std::int32_t index) const;
  // The object held by the class property of that name when the object was bound (ASCII case
  // ignored); none when it held none, led back onto the path, or is no collected class property.
  TPersistent* FindPropObject(std::string_view name) const;
  // The property's value as 8-bit text (wide strings through the ANSI code page); empty when no
  // object is bound. Conversion errors pass through.
  AnsiString GetPropText(std::string_view name) const;
  // Stores the text into the property; nothing when no object is bound. An empty text sets an
  // enumeration to its first value and a set to the empty set, and is passed on unchanged
  // otherwise (so numeric properties raise EConvertError).
  void SetPropText(std::string_view name, std::string_view text);

  // The worker of the XML form for nested objects: a serializer of this one's own class, made
  // at the first binding to an object; none before.
  TRTTIEnabler* NestedRTTI() const noexcept { return FNestedRTTI.get(); }

 private:
  struct TPropEntry {
    AnsiString Name;  // upper-cased
    const TPropInfo* Info;
  };
  struct TObjectPropEntry {
    AnsiString Name;  // upper-cased
    std::unique_ptr<TRTTIEnabler> RTTI;
  };

  // A new serializer of this object's class, carrying FindTypes, with this one above it.
  std::unique_ptr<TRTTIEnabler> MakeSerializer() const;
  void Unbind() noexcept;
  void CollectBoundProps();
  // True when the object is bound by this serializer or by one of the serializers above it.
  bool IsOnPath(const TObject* object) const noexcept;

  TPersistent* FRTTIObject = nullptr;
  std::vector<TPropEntry> FPropList;
  std::vector<TObjectPropEntry> FObjectPropList;
  AnsiString FTagName;
  AnsiString FTagClassType;
  std::unique_ptr<TRTTIEnabler> FNestedRTTI;
  TTypeKinds FFindTypes = tkAny;
  const TRTTIEnabler* FOuter = nullptr;  // the serializer that made this one; not owned
};

// The settings and accessors of the XML form. XML and Schema are abstract here: on an instance
// of this class itself they raise EAbstractError "Abstract error".
class TCustomXMLRTTI : public TRTTIEnabler {
  ARBEL_CLASS_INFO()
 public:
  TCustomXMLRTTI();
  ~TCustomXMLRTTI() override;

  // Comma-separated names of properties written as attributes of the opening tag (ASCII case
  // ignored; a blank next to a comma belongs to the name).
  const AnsiString& InTagProperties() const noexcept { return FInTagProperties; }
  void SetInTagProperties(const AnsiString& value) { FInTagProperties = value; }
  // Write the TYPE attribute (default true).
  bool ShowType() const noexcept { return FShowType; }
  void SetShowType(bool value) noexcept { FShowType = value; }
  // The ID attribute of the opening tag, written when not empty.
  const AnsiString& ObjectID() const noexcept { return FObjectID; }
  void SetObjectID(const AnsiString& value) { FObjectID = value; }

  // The bound object as text / the bound object's properties from a text.
  virtual AnsiString GetXML() const;
  virtual void SetXML(const AnsiString& value);
  virtual AnsiString GetSchema() const;
  virtual void SetSchema(const AnsiString& value);

 private:
  AnsiString FInTagProperties;
  bool FShowType = true;
  AnsiString FObjectID;
};

}  // namespace arbel
