// Fuzz target of the object XML form's round trip: the input builds a random object of a small
// class tree (a chain of nodes nested under one property name, links between them that may lead
// back up the chain, string lists, collections of items of two classes) whose strings of every
// kind are random bytes and pieces of the form's own markup. The object is written and read into
// an object of the same shape, by the serializer or (when the input says so) through a storage
// and its file; every node must then hold what its model held.
//
// Writing fails, with EPropertyConvertError, exactly when a short string is longer than its type
// holds; any other exception, and any difference after reading, is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "arbel/rtl/Collections.h"
#include "arbel/rtl/EnumSets.h"
#include "arbel/rtl/Properties.h"
#include "arbel/rtl/Strings.h"
#include "rtti/SimpleXMLRTTI.h"
#include "support/Storage.h"

namespace roundtrip_fuzz {
enum class TTone : std::uint8_t { Low, Mid, High };
}  // namespace roundtrip_fuzz
ARBEL_DECLARE_ENUM(roundtrip_fuzz::TTone, Low, Mid, High)

namespace roundtrip_fuzz {

using namespace arbel;
using fuzz::TFuzzInput;
using TTones = TSet<TTone>;

class TFuzzItem : public TCollectionItem {
  ARBEL_CLASS_INFO()
 public:
  AnsiString Text;
  ShortString Short;
  std::int32_t Number = 0;
};
inline ARBEL_PUBLISHED(TFuzzItem, TCollectionItem, ARBEL_PROP(Text, Text, Text),
                       ARBEL_PROP(Short, Short, Short), ARBEL_PROP(Number, Number, Number))

    class TFuzzStar : public TFuzzItem {
  ARBEL_CLASS_INFO()
 public:
  WideString Wide;
};
inline ARBEL_PUBLISHED(TFuzzStar, TFuzzItem, ARBEL_PROP(Wide, Wide, Wide))

    // Item nests the next node (owned), and Count follows it; Next links any node, or none.
    class TFuzzNode : public TPersistent {
  ARBEL_CLASS_INFO()
 public:
  TFuzzNode* Item() const { return FItem.get(); }
  void SetItem(std::unique_ptr<TFuzzNode> item) { FItem = std::move(item); }
  TStringList* Lines() const { return FLines.get(); }
  TCollection* Items() const { return FItems.get(); }

  AnsiString Text;
  std::int32_t Count = 0;
  ShortString Short;
  WideString Wide;
  Variant Any;
  TTone Tone = TTone::Low;
  TTones Tones;
  double Ratio = 0;
  TFuzzNode* Next = nullptr;

 private:
  std::unique_ptr<TFuzzNode> FItem;
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
  std::unique_ptr<TCollection> FItems = std::make_unique<TCollection>(TypeInfo<TFuzzItem>());
};
inline ARBEL_PUBLISHED(TFuzzNode, TPersistent, ARBEL_PROP(Text, Text, Text),
                       ARBEL_PROP_READONLY(Item, Item), ARBEL_PROP(Count, Count, Count),
                       ARBEL_PROP(Short, Short, Short), ARBEL_PROP(Wide, Wide, Wide),
                       ARBEL_PROP(Any, Any, Any), ARBEL_PROP(Tone, Tone, Tone),
                       ARBEL_PROP(Tones, Tones, Tones), ARBEL_PROP(Ratio, Ratio, Ratio),
                       ARBEL_PROP(Next, Next, Next), ARBEL_PROP_READONLY(Lines, Lines),
                       ARBEL_PROP_READONLY(Items, Items))

    namespace {
  constexpr std::uint32_t MaxDepth = 5;
  constexpr TTypeKinds StorageKinds = 0x37EFE;

  void Check(bool condition, const char* what) {
    if (!condition) fuzz::Fail("object round trip", what);
  }

  // Pieces of the form's own markup, which values must carry without effect.
  constexpr std::string_view Pieces[] = {"<",
                                         ">",
                                         "&",
                                         "\"",
                                         "'",
                                         "&amp;",
                                         "&lt;",
                                         "&quot;",
                                         "&#60;",
                                         " ",
                                         "  ",
                                         "\r\n",
                                         "</TEXT>",
                                         "<COUNT>7</COUNT>",
                                         "<ITEM TYPE=\"TFuzzNode\">",
                                         "</ITEM>",
                                         "</NEXT>",
                                         "<LINE INDEX=\"0\">",
                                         "</LINE>",
                                         "</LINES>",
                                         "<FuzzItem TYPE=\"TFuzzStar\">",
                                         "</FuzzItem>",
                                         "</ITEMS>",
                                         "<FuzzNode TYPE=\"TFuzzNode\">",
                                         "</FuzzNode>",
                                         "<SHORT/>",
                                         "<!--",
                                         "]]>"};

  AnsiString RandomText(TFuzzInput & in) {
    AnsiString text;
    const std::uint32_t parts = in.Below(6);
    for (std::uint32_t i = 0; i < parts; ++i) {
      if (in.Flag()) {
        text += Pieces[in.Below(std::size(Pieces))];
      } else {
        text += in.Bytes(12);
      }
    }
    if (in.Below(16) == 0) text.append(250, 'L');  // near and past the short string's limit
    return text;
  }

  // UTF-16 code units of any value, surrogates alone and in pairs included.
  WideString RandomWide(TFuzzInput & in) {
    WideString wide = Utf8ToWide(RandomText(in));
    const std::uint32_t units = in.Below(4);
    for (std::uint32_t i = 0; i < units; ++i)
      wide += static_cast<char16_t>(in.Raw<std::uint16_t>());
    return wide;
  }

  Variant RandomVariant(TFuzzInput & in) {
    switch (in.Below(4)) {
      case 0:
        return Variant();
      case 1:
        return Variant(in.Raw<std::int32_t>());
      case 2:
        return Variant(in.Raw<double>());
      default:
        return Variant(RandomText(in));
    }
  }

  TTones RandomTones(TFuzzInput & in) {
    TTones tones;
    const std::uint8_t bits = in.Byte();
    for (TTone t : {TTone::Low, TTone::Mid, TTone::High}) {
      if (bits >> static_cast<int>(t) & 1) tones.Include(t);
    }
    return tones;
  }

  // The nodes of one chain, the first holding the others through Item.
  class TChain {
   public:
    // A chain of the given length, with the links between its nodes given by links[i], the
    // index of node i's Next (or none when it is the length or more).
    TChain(std::size_t length, const std::vector<std::size_t>& links) {
      auto first = std::make_unique<TFuzzNode>();
      FNodes.push_back(first.get());
      for (std::size_t i = 1; i < length; ++i) {
        auto next = std::make_unique<TFuzzNode>();
        TFuzzNode* raw = next.get();
        FNodes.back()->SetItem(std::move(next));
        FNodes.push_back(raw);
      }
      FFirst = std::move(first);
      for (std::size_t i = 0; i < length; ++i) {
        if (links[i] < length) FNodes[i]->Next = FNodes[links[i]];
      }
    }
    TFuzzNode* First() const { return FFirst.get(); }
    const std::vector<TFuzzNode*>& Nodes() const { return FNodes; }

   private:
    std::unique_ptr<TFuzzNode> FFirst;
    std::vector<TFuzzNode*> FNodes;
  };

  void FillItem(TFuzzInput & in, TCollection & items) {
    const bool star = in.Flag();
    auto* item = static_cast<TFuzzItem*>(star ? items.AddItem(TypeInfo<TFuzzStar>()) : items.Add());
    item->Text = RandomText(in);
    item->Short = ShortString{RandomText(in)};
    item->Number = in.Raw<std::int32_t>();
    if (star) static_cast<TFuzzStar*>(item)->Wide = RandomWide(in);
  }

  void FillNode(TFuzzInput & in, TFuzzNode & node) {
    node.Text = RandomText(in);
    node.Count = in.Raw<std::int32_t>();
    node.Short = ShortString{RandomText(in)};
    node.Wide = RandomWide(in);
    node.Any = RandomVariant(in);
    node.Tone = static_cast<TTone>(in.Below(3));
    node.Tones = RandomTones(in);
    node.Ratio = in.Raw<double>();
    const std::uint32_t lines = in.Below(4);
    for (std::uint32_t i = 0; i < lines; ++i) node.Lines()->Add(RandomText(in));
    const std::uint32_t items = in.Below(3);
    for (std::uint32_t i = 0; i < items; ++i) FillItem(in, *node.Items());
  }

  // What a node holds, as text: its values, lines and items, not the nodes it leads to.
  std::string Contents(const TPersistent& object) {
    std::string out = object.ClassName();
    for (const TPropInfo* p : GetPropInfos(object.ClassInfo())) {
      if (p->Kind() == tkClass) continue;
      out += "\n" + std::string(p->Name) + "=" + VarToStr(GetPropValue(&object, p->Name));
    }
    if (const auto* node = dynamic_cast<const TFuzzNode*>(&object)) {
      for (std::int32_t i = 0; i < node->Lines()->Count(); ++i)
        out += "\n|" + node->Lines()->Get(i);
      for (std::int32_t i = 0; i < node->Items()->Count(); ++i) {
        out += "\n[" + Contents(*node->Items()->Items(i)) + "]";
      }
    }
    return out;
  }

  bool HasLongShort(const TChain& chain) {
    for (const TFuzzNode* node : chain.Nodes()) {
      if (node->Short.Text.size() > ShortString::MaxLength) return true;
      for (std::int32_t i = 0; i < node->Items()->Count(); ++i) {
        const auto* item = static_cast<const TFuzzItem*>(node->Items()->Items(i));
        if (item->Short.Text.size() > ShortString::MaxLength) return true;
      }
    }
    return false;
  }

  // The storage's file for this process, on a memory file system where there is one.
  const std::string& StorageFile() {
    static const std::string file = [] {
      std::filesystem::path folder = std::filesystem::temp_directory_path();
      if (access("/dev/shm", W_OK) == 0) folder = "/dev/shm";
      const std::string name = "arbel-object-round-trip-" + std::to_string(getpid()) + ".xml";
      return (folder / name).string();
    }();
    return file;
  }

  // Writes by the serializer; false when writing refused a short string.
  bool WriteBySerializer(TFuzzNode & model, const AnsiString& inTag, AnsiString& xml) {
    TSimpleXMLRTTI rtti;
    rtti.SetFindTypes(StorageKinds);
    rtti.SetInTagProperties(inTag);
    rtti.SetRTTIObject(&model);
    try {
      xml = rtti.GetXML();
    } catch (const EPropertyConvertError&) {
      return false;
    }
    return true;
  }

  void ReadBySerializer(TFuzzNode & target, const AnsiString& inTag, const AnsiString& xml) {
    TSimpleXMLRTTI rtti;
    rtti.SetFindTypes(StorageKinds);
    rtti.SetInTagProperties(inTag);
    rtti.SetRTTIObject(&target);
    rtti.SetXML(xml);
  }

  // Through a storage, its file and a second storage on the file; false when writing refused.
  bool RoundTripByStorage(TFuzzNode & model, TFuzzNode & target) {
    std::filesystem::remove(StorageFile());
    {
      IArbelPtr storage = test::OpenStorage(StorageFile());
      try {
        storage->WritePersistent(u"\\Objects\\Model", &model, false);
      } catch (const EPropertyConvertError&) {
        Check(!storage->KeyExists(u"\\Objects"), "a refused object left a key");
        return false;
      }
    }
    IArbelPtr storage = test::OpenStorage(StorageFile());
    Check(storage->ReadPersistent(u"\\Objects\\Model", &target), "the read was not applied");
    return true;
  }

}  // namespace
}  // namespace roundtrip_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace roundtrip_fuzz;
  static const bool registered = [] {
    RegisterClass<TFuzzStar>();
    (void)StorageFile();  // made before the handler, so that it is freed after it
    std::atexit([] { std::filesystem::remove(StorageFile()); });
    return true;
  }();
  (void)registered;
  TFuzzInput in(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::uint8_t mode = in.Byte();
  const std::size_t length = 1 + in.Below(MaxDepth);
  std::vector<std::size_t> links(length);
  for (std::size_t& link : links) link = in.Below(static_cast<std::uint32_t>(length) + 2);

  TChain model(length, links);
  for (TFuzzNode* node : model.Nodes()) FillNode(in, *node);
  TChain target(length, links);
  const AnsiString inTag = mode & 2 ? "Text,Count,Short,Wide,Any,Tone,Tones,Ratio" : "";

  bool written = false;
  try {
    if (mode & 1) {
      written = RoundTripByStorage(*model.First(), *target.First());
    } else {
      AnsiString xml;
      written = WriteBySerializer(*model.First(), inTag, xml);
      if (written) ReadBySerializer(*target.First(), inTag, xml);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    Check(false, "an exception other than a refused short string");
  }
  Check(written != HasLongShort(model), "writing refused exactly the short strings too long");
  if (!written) return 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (Contents(*model.Nodes()[i]) != Contents(*target.Nodes()[i])) {
      std::fprintf(stderr, "node %zu:\n%s\n--- read back as ---\n%s\n", i,
                   Contents(*model.Nodes()[i]).c_str(), Contents(*target.Nodes()[i]).c_str());
      Check(false, "a node read back otherwise");
    }
  }
  return 0;
}
