// Persistent objects, string lists, pointer lists and streams.
#pragma once

#include "arbel/rtl/Config.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "arbel/rtl/TypInfo.h"
#include "arbel/rtl/Types.h"

namespace arbel {

// An object that can copy itself from another (Assign). Descendants may publish properties.
class ARBEL_RTL_API TPersistent : public TObject {
  ARBEL_CLASS_INFO()
 public:
  ~TPersistent() override;
  // Copies source into this object. The default asks source->AssignTo and raises EConvertError
  // "Cannot assign a <source class> to a <this class>" when neither side knows how.
  virtual void Assign(const TPersistent* source);

 protected:
  virtual void AssignTo(TPersistent* dest) const;
};

// An ordered list of strings, each with an optional object (not owned). Abstract: descendants
// store the lines. Indexes are 0-based; an index outside the list raises EStringListError
// "List index out of bounds (<index>)".
class ARBEL_RTL_API TStrings : public TPersistent {
  ARBEL_CLASS_INFO()
 public:
  ~TStrings() override;

  virtual std::int32_t Count() const = 0;
  virtual AnsiString Get(std::int32_t index) const = 0;
  virtual void Put(std::int32_t index, const AnsiString& s);
  virtual TObject* GetObject(std::int32_t index) const;
  virtual void PutObject(std::int32_t index, TObject* object);
  virtual void Clear() = 0;
  // Adds a line at the end (a sorted list puts it in its place); returns its index.
  virtual std::int32_t Add(const AnsiString& s);
  virtual std::int32_t AddObject(const AnsiString& s, TObject* object);
  virtual void Insert(std::int32_t index, const AnsiString& s) = 0;
  virtual void Delete(std::int32_t index) = 0;
  // Index of the first line equal to s (by CompareStrings), -1 when there is none.
  virtual std::int32_t IndexOf(std::string_view s) const;

  // All lines, each followed by CR LF.
  AnsiString GetText() const;
  // Replaces the lines by the text split at CR LF, a lone CR or a lone LF; a break at the very
  // end gives no extra line. The lines are added with AddLines.
  void SetText(std::string_view text);

  // Lines of the form name=value.
  AnsiString Names(std::int32_t index) const;
  AnsiString Values(std::string_view name) const;
  void SetValue(std::string_view name, std::string_view value);
  std::int32_t IndexOfName(std::string_view name) const;

  // Copies the lines and objects of another TStrings (Clear, then AddStrings).
  void Assign(const TPersistent* source) override;
  // Adds the lines and objects of another TStrings (it may be this one) with AddLines.
  void AddStrings(const TStrings& strings);

 protected:
  // A line with its object.
  struct LineEntry {
    AnsiString Text;
    TObject* Object = nullptr;
  };
  // Adds the lines in order. The default adds them one by one with AddObject; a descendant may
  // add them in one step with the same result (a sorted list sorts them once).
  virtual void AddLines(std::vector<LineEntry> lines);
  // Case-insensitive (AnsiCompareText) unless a descendant decides otherwise.
  virtual int CompareStrings(std::string_view a, std::string_view b) const;
};

enum TDuplicates : std::uint8_t { dupIgnore, dupAccept, dupError };

// A TStrings that holds its lines, optionally sorted. A sorted list puts added lines in order and
// treats duplicates as Duplicates says (dupError raises EStringListError "String list does not
// allow duplicates"); Insert and Put on a sorted list raise EStringListError "Operation not
// allowed on sorted list". SetText, AddStrings and Assign add their lines to a sorted list in one
// sort and merge; with dupError and a duplicate among them they raise before adding any.
class ARBEL_RTL_API TStringList : public TStrings {
  ARBEL_CLASS_INFO()
 public:
  TStringList();
  ~TStringList() override;

  std::int32_t Count() const override;
  AnsiString Get(std::int32_t index) const override;
  void Put(std::int32_t index, const AnsiString& s) override;
  TObject* GetObject(std::int32_t index) const override;
  void PutObject(std::int32_t index, TObject* object) override;
  void Clear() override;
  std::int32_t Add(const AnsiString& s) override;
  std::int32_t AddObject(const AnsiString& s, TObject* object) override;
  void Insert(std::int32_t index, const AnsiString& s) override;
  void Delete(std::int32_t index) override;
  std::int32_t IndexOf(std::string_view s) const override;

  // On a sorted list: true and the index when s is present, else false and where it would go.
  bool Find(std::string_view s, std::int32_t& index) const;
  void Sort();

  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);

 protected:
  void AddLines(std::vector<LineEntry> lines) override;
  int CompareStrings(std::string_view a, std::string_view b) const override;

 private:
  using Line = LineEntry;
  bool LineLess(const Line& a, const Line& b) const;
  bool LineEqual(const Line& a, const Line& b) const;
  void CheckIndex(std::int32_t index) const;
  std::vector<Line> FLines;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
};

// A list of untyped pointers (not owned).
class ARBEL_RTL_API TList : public TObject {
  ARBEL_CLASS_INFO()
 public:
  ~TList() override;
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  void* Get(std::int32_t index) const;
  void Put(std::int32_t index, void* item);
  std::int32_t Add(void* item);
  void Insert(std::int32_t index, void* item);
  void Delete(std::int32_t index);
  std::int32_t IndexOf(const void* item) const;
  std::int32_t Remove(const void* item);
  void Clear() { FItems.clear(); }
  // Sorts with a comparison that returns <0, 0 or >0; not stable.
  void Sort(int (*compare)(void* a, void* b));

 private:
  void CheckIndex(std::int32_t index) const;
  std::vector<void*> FItems;
};

enum class TSeekOrigin : std::uint8_t { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position.
class ARBEL_RTL_API TStream : public TObject {
  ARBEL_CLASS_INFO()
 public:
  ~TStream() override;
  // Read and Write return the number of bytes moved, which may be less than count.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Returns the new position.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t newSize);

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // Move exactly count bytes or raise EReadError "Stream read error" / EWriteError
  // "Stream write error".
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes from source (all of it from its start when count is 0).
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream in memory.
class ARBEL_RTL_API TMemoryStream : public TStream {
  ARBEL_CLASS_INFO()
 public:
  TMemoryStream();
  ~TMemoryStream() override;
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t newSize) override;

  const std::uint8_t* Memory() const { return FData.data(); }
  std::string_view View() const {
    return {reinterpret_cast<const char*>(FData.data()), FData.size()};
  }
  void Clear();
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const AnsiString& fileName);
  void SaveToFile(const AnsiString& fileName) const;

 private:
  std::vector<std::uint8_t> FData;
  std::int64_t FPosition = 0;
};

// File modes of TFileStream.
enum TFileMode : std::uint8_t {
  fmCreate,         // create, or empty an existing file
  fmOpenRead,       // open an existing file for reading
  fmOpenWrite,      // open an existing file for writing
  fmOpenReadWrite,  // open an existing file for reading and writing
};

// A stream on a file. The constructor raises EFCreateError "Cannot create file "<name>". <why>"
// or EFOpenError "Cannot open file "<name>". <why>"; a failing read or write raises EReadError or
// EWriteError with the system's reason.
class ARBEL_RTL_API TFileStream : public TStream {
  ARBEL_CLASS_INFO()
 public:
  TFileStream(const AnsiString& fileName, TFileMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t newSize) override;

  const AnsiString& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }
  // Forces the written bytes to the disk (fsync); raises EWriteError on failure.
  void FlushToDisk();

 private:
  AnsiString FFileName;
  int FHandle = -1;
};

}  // namespace arbel
