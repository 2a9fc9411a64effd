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
// thread. Nesting follows the object graph, however deep: binding, converting and freeing walk
// it with explicit stacks, not by recursion, and each object costs a constant amount of work
// besides its properties, so a chain of nested objects costs time linear in its length.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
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

 protected:
  // The objects bound by the serializers above the one at work, each counted as often as it
  // stands there.
  class TObjectPath {
   public:
    void Enter(const TObject* object) { ++FCounts[object]; }
    void Leave(const TObject* object);
    bool Contains(const TObject* object) const { return FCounts.contains(object); }

   private:
    std::unordered_map<const TObject*, std::uint32_t> FCounts;
  };

  // Binding as SetRTTIObject does, with the objects above this serializer given by path, which
  // is as it was again afterwards (unless a getter raised).
  void Bind(TPersistent* value, TObjectPath& path);
  // The objects bound by the serializers that made this one, and by those that made them.
  TObjectPath PathAbove() const;
  // The descriptor of a collected property (0-based index, as GetPropName).
  const TPropInfo& PropInfoAt(std::int32_t index) const;
  // The sub-serializer of a collected class property, bound to the object it held at binding
  // (or to none); none for a property of another kind.
  TRTTIEnabler* PropRTTI(std::int32_t index) const;

 private:
  struct TPropEntry {
    AnsiString Name;  // upper-cased
    const TPropInfo* Info;
    std::unique_ptr<TRTTIEnabler> RTTI;  // class properties only
  };

  // A new serializer of this object's class, carrying FindTypes, with this one above it.
  std::unique_ptr<TRTTIEnabler> MakeSerializer() const;
  // Binding of this serializer alone: the tag names, NestedRTTI, the object; no properties.
  void BindOne(TPersistent* value);
  // Collects the bound object's properties, making the sub-serializers of class properties bound
  // to their objects (none for an object on the path) but not yet collected; adds those that
  // hold an object to pending, first property last.
  void CollectBoundProps(const TObjectPath& path, std::vector<TRTTIEnabler*>& pending);
  void Unbind() noexcept;
  // Frees the serializers and every serializer they own, one at a time.
  static void FreeAll(std::vector<std::unique_ptr<TRTTIEnabler>> serializers) noexcept;
  // Moves the serializers this one owns into out (sub-serializers, and NestedRTTI with nested).
  void ReleaseOwned(std::vector<std::unique_ptr<TRTTIEnabler>>& out, bool nested) noexcept;
  static void MoveOrFree(std::vector<std::unique_ptr<TRTTIEnabler>>& out,
                         std::unique_ptr<TRTTIEnabler>& serializer) noexcept;

  TPersistent* FRTTIObject = nullptr;
  std::vector<TPropEntry> FPropList;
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
