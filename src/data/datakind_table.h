#pragma once
// Data kinds declared by one field table each, driven by one engine for all
// four directions: host line in, host line out, record in, record out, and
// for the scale file image the record shapes the scales use.
//
// A row names one item property and says where it lives in the scale record
// (offset, width, field code, decimal places, checked or signedness mode),
// which host column the import reads it from and which column the export
// writes it to. The quirks a kind has beyond that are small named hooks
// beside its table, typed by the kind's item. A kind is one header and one
// source file in src/data:
//
//   // tare.h
//   class TTareItem : public TKindItem<TTareItem> {
//    public:
//     static const TKindTable<TTareItem>& Table();
//     int32_t TareNo = 0;
//     std::string name;
//     double Tareweight = 0;
//   };
//   class TTareItems : public TKindCollection<TTareItem> {};
//
//   // tare.cpp
//   const TKindTable<TTareItem>& TTareItem::Table() {
//     using namespace kind;
//     using T = TTareItem;
//     static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] {
//       return TKindTable<T>("tare", 32, {
//           {"TareNo", Prop<&T::TareNo>(), NoRecord(), In(0), NoOut()},
//           {"name", Prop<&T::name>(), Text(0, 20), In(1), Out(0)},
//           {"Tareweight", Prop<&T::Tareweight>(), Scaled(23, 4, dsQty), In(4), Out(1)},
//       });
//     });
//     return *table;
//   }
//
//   TOVEM_DATA_KIND(Tare) {
//     static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] {
//       return TKindEntry{
//           .Name = "tare",
//           .Tables = {&TTareItem::Table()},
//           .Collection = kind::Holds<TTareItems>(),
//           .Routes = {
//               {.Task = tcDownloadTaretbl, .Direction = rdDownload, .Command = 0x9810, .Dump = "tare.hex"},
//               {.Task = tcUploadTaretbl, .Direction = rdUpload, .Command = 0x6010,
//                .Dump = "U_UploadTaretbl.hex"},
//           }};
//     });
//     return *entry;
//   }
//
// Both are Immortals (platform/immortal.h): a worker may still decode with
// them while the process exits.
//
// TOVEM_DATA_KIND puts the kind on the list of every kind (datakind_list.h):
// the build finds the line in every source file of src/data, so the task
// runner, the runner's collections, the table test and the fuzz target take
// the kind up with nothing else to change.
//
// Engine rules, by property type and field code:
// - digit codes (fcBcd, fcBcdPadF, fcBcdPadFTrim) with a number property:
//   the property times 10^decimals, rounded half to even, reduced to a
//   32-bit signed integer, written as its decimal digits; read back as the
//   decimal number of the digit text (a nibble above 9 fails the record)
//   divided by 10^decimals. A checked field fails the record when the value
//   needs more than 32 bits, is negative or has more digits than the field;
// - digit codes with a text property: the text as the codec packs it;
// - fcInteger and fcDouble: the codec scales by the decimals; a field reads
//   signed or unsigned as it says, else as the table's default says;
// - text and date-time codes: the codec's own conversion;
// - Raw fields: only their hooks read them.
// A field whose encoder gives false fails the record when the field is
// checked or a date-time; other field results are not consulted, as the
// scales' own software writes them.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/datakind.h"
#include "data/datakind_route.h"

namespace tovem {

template <class Item> class TKindCollection;

// -- property bindings --------------------------------------------------------

enum TPropType : uint8_t {
  ptNone,
  ptInt32,
  ptUInt8,
  ptInt64,
  ptDouble,
  ptText,
  ptDateTime,
  // A value derived from other properties, written as encoded and never
  // stored back into the item.
  ptComputed,
  // The number of a map entry (see TMapShape).
  ptEntryNumber,
};

// A property of an item, type-erased: its type and where it is.
struct TBinding {
  TPropType Type = ptNone;
  void* (*Ref)(TBaseobject& item, int32_t index) = nullptr;
  int32_t Index = 0;
  TFieldValue (*Compute)(const TBaseobject& item) = nullptr;
};

namespace kind_detail {

template <class T> constexpr TPropType PropTypeOf() {
  if constexpr (std::is_same_v<T, int32_t>) return ptInt32;
  else if constexpr (std::is_same_v<T, uint8_t>) return ptUInt8;
  else if constexpr (std::is_same_v<T, int64_t>) return ptInt64;
  else if constexpr (std::is_same_v<T, double>) return ptDouble;
  else if constexpr (std::is_same_v<T, std::string>) return ptText;
  else if constexpr (std::is_same_v<T, TDateTime>) return ptDateTime;
  else static_assert(sizeof(T) == 0, "no binding for this property type");
}

template <class M> struct MemberOf;
template <class C, class T> struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

template <class F> struct ComputeOf;
template <class Item> struct ComputeOf<TFieldValue (*)(const Item&)> {
  using Class = Item;
};

template <auto M> void* MemberRef(TBaseobject& item, int32_t) {
  using C = typename MemberOf<decltype(M)>::Class;
  return &(static_cast<C&>(item).*M);
}

template <auto M> void* ElementRef(TBaseobject& item, int32_t index) {
  using C = typename MemberOf<decltype(M)>::Class;
  return &(static_cast<C&>(item).*M)[static_cast<size_t>(index)];
}

template <auto F> TFieldValue ComputeRef(const TBaseobject& item) {
  using C = typename ComputeOf<decltype(F)>::Class;
  return F(static_cast<const C&>(item));
}

}  // namespace kind_detail

// -- record part of a row -----------------------------------------------------

// Where a field's decimal places come from: a fixed number; the item's
// AmtRP, QtyRP or RateRP (the scale's after BindDevice, else the defaults);
// the scale's extra places (the item's AmtRP while it is bound to no scale);
// or a byte of the record itself.
enum TDecimalsSource : uint8_t { dsFixed, dsAmt, dsQty, dsRate, dsExtra, dsRecordByte };

struct TDecimals {
  constexpr TDecimals() = default;
  constexpr TDecimals(TDecimalsSource source) : Source(source) {}
  constexpr TDecimals(TDecimalsSource source, int32_t value) : Source(source), Value(value) {}
  TDecimalsSource Source = dsFixed;
  int32_t Value = 0;  // the places for dsFixed, the byte's offset for dsRecordByte
};

// How a field is read back where that differs from how it is written.
struct TReadPlace {
  int32_t Offset = 0;
  int32_t Len = 0;
  TFieldCode Code = fcBcd;
};

struct TRecordSpec {
  int32_t Offset = -1;  // -1: the property is not in the record
  int32_t Len = 0;
  TFieldCode Code = fcBcd;
  TDecimals Decimals;
  TFieldMode Mode = fmDefault;
  std::optional<TReadPlace> Read;
  // The value of a row without a property (a marker or a fixed byte).
  int64_t Value = 0;
  // Only the field's hooks read it (the codec has no code for it).
  bool Raw = false;

  constexpr bool InRecord() const { return Offset >= 0; }
  constexpr TReadPlace ReadPlace() const { return Read ? *Read : TReadPlace{Offset, Len, Code}; }

  // The field holds a decimal number that must fit: see the engine rules.
  constexpr TRecordSpec Checked() const { return With(fmChecked); }
  // fcInteger read as unsigned (counts, indexes) or two's complement,
  // whatever the table's default.
  constexpr TRecordSpec Unsigned() const { return With(fmUnsigned); }
  constexpr TRecordSpec Signed() const { return With(fmSigned); }
  constexpr TRecordSpec ReadAs(TFieldCode code) const {
    TRecordSpec r = *this;
    TReadPlace p = ReadPlace();
    p.Code = code;
    r.Read = p;
    return r;
  }
  constexpr TRecordSpec ReadAt(int32_t offset, int32_t len) const {
    TRecordSpec r = *this;
    TReadPlace p = ReadPlace();
    p.Offset = offset;
    p.Len = len;
    r.Read = p;
    return r;
  }
  constexpr TRecordSpec Holding(int64_t value) const {
    TRecordSpec r = *this;
    r.Value = value;
    return r;
  }

 private:
  constexpr TRecordSpec With(TFieldMode m) const {
    TRecordSpec r = *this;
    r.Mode = r.Mode | m;
    return r;
  }
};

// -- host columns of a row ----------------------------------------------------

// How an import column is converted; ifAuto follows the property type
// (integers, numbers in the regional format, regional date-times, texts).
enum TImportForm : uint8_t { ifAuto, ifInteger, ifNumber, ifDateTime, ifText };

enum TImportFlags : uint8_t {
  ifNone = 0,
  ifTrim = 1,         // blanks and control characters removed first
  ifWhenPresent = 2,  // read only when the line has the column
  ifZeroOnError = 4,  // a value that does not convert gives 0 and the line goes on
  ifConstant = 8,     // the column is not read; the property takes Constant
};
constexpr TImportFlags operator|(TImportFlags a, TImportFlags b) {
  return static_cast<TImportFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

struct TImportSpec {
  int32_t Column = -1;  // -1: not imported
  TImportForm Form = ifAuto;
  TImportFlags Flags = ifNone;
  double Constant = 0;
  // A conversion of the kind's own: false ends the line (unless
  // ifZeroOnError). Replaces Form.
  bool (*Parse)(std::string_view text, const TRegionalFormat& fmt, TFieldValue& value) = nullptr;

  constexpr TImportSpec Trimmed() const { return With(ifTrim); }
  constexpr TImportSpec WhenPresent() const { return With(ifWhenPresent); }
  constexpr TImportSpec ZeroOnError() const { return With(ifZeroOnError); }
  constexpr TImportSpec AsInteger() const {
    TImportSpec r = *this;
    r.Form = ifInteger;
    return r;
  }
  // In the column order, the property is set instead of the column read.
  constexpr TImportSpec Set(double value) const {
    TImportSpec r = With(ifConstant);
    r.Constant = value;
    return r;
  }
  constexpr TImportSpec Via(bool (*parse)(std::string_view, const TRegionalFormat&, TFieldValue&)) const {
    TImportSpec r = *this;
    r.Parse = parse;
    return r;
  }

 private:
  constexpr TImportSpec With(TImportFlags f) const {
    TImportSpec r = *this;
    r.Flags = r.Flags | f;
    return r;
  }
};

enum TExportFlags : uint8_t {
  efNone = 0,
  efTrim = 1,     // texts written trimmed
  efRawText = 2,  // texts written without turning TAB, CR, LF into blanks
};

struct TExportSpec {
  int32_t Column = -1;  // -1: not exported
  TExportFlags Flags = efNone;
  // A column text of the kind's own; replaces the conversion by type.
  std::string (*Format)(const TFieldValue& value, const TRegionalFormat& fmt) = nullptr;

  constexpr TExportSpec Trimmed() const {
    TExportSpec r = *this;
    r.Flags = static_cast<TExportFlags>(r.Flags | efTrim);
    return r;
  }
  constexpr TExportSpec Raw() const {
    TExportSpec r = *this;
    r.Flags = static_cast<TExportFlags>(r.Flags | efRawText);
    return r;
  }
  constexpr TExportSpec Via(std::string (*format)(const TFieldValue&, const TRegionalFormat&)) const {
    TExportSpec r = *this;
    r.Format = format;
    return r;
  }
};

// What a field's read hook did with the bytes.
enum TReadHook : uint8_t {
  rhCodec,  // nothing: the codec reads the (possibly changed) bytes
  rhSet,    // the hook set the value itself
  rhFail,   // the bytes are no value: the record fails
};

// Per-field quirks.
struct TFieldHooks {
  // Adjusts the field's bytes just written.
  void (*AfterWrite)(std::span<uint8_t> field) = nullptr;
  // Sees the field's bytes (a scratch copy it may change) before they are
  // read.
  TReadHook (*BeforeRead)(std::span<uint8_t> field, TFieldValue& value) = nullptr;
  // Adjusts the value read before it is stored.
  void (*AfterRead)(TFieldValue& value) = nullptr;
};

struct TKindField {
  TKindField(const char* name, TBinding prop, TRecordSpec record, TImportSpec in, TExportSpec out,
             TFieldHooks hooks = {})
      : Name(name), Prop(prop), Record(record), In(in), Out(out), Hooks(hooks) {}

  const char* Name;
  TBinding Prop;
  TRecordSpec Record;
  TImportSpec In;
  TExportSpec Out;
  TFieldHooks Hooks;
};

// -- image shapes ---------------------------------------------------------------

// How fcInteger fields read and check when a row does not say.
enum TIntegerSign : uint8_t {
  isCodec,     // as the codec's default flags read them (two's complement)
  isUnsigned,  // never negative
  isSigned,    // two's complement over the field's width
};

// A fixed block before the records: zero bytes holding a tag and the number
// of records that follow.
struct TImageHead {
  int32_t Size = 0;
  std::string_view Tag;  // written as it stands at TagAt
  int32_t TagAt = 0;
  int32_t CountAt = -1;  // -1: no count; else big-endian, its low bytes kept
  int32_t CountLen = 1;
};

// Records grouped in pages, each full page followed by a trailer of zero
// bytes.
struct TImagePages {
  int32_t Records = 0;  // records a page; 0: no pages
  int32_t TrailerLen = 0;
  // The trailer follows every n-th item in collection order, whether or not
  // its record went into the image; else every n-th record written.
  bool ByItemPosition = false;
};

// What a record whose encoding fails becomes in the image.
enum TFailedRecord : uint8_t {
  frLeftOut,     // nothing: the following records close up
  frZeroRecord,  // a record of zeros, so each item keeps its place
  // no image at all: the build fails and nothing is sent, for tables whose
  // records must all reach the scale as the host gave them
  frFailsImage,
};

// Where the records of an uploaded stream are.
struct TImageRead {
  int32_t Skip = 0;  // bytes before the first record
  // Between pages: after every PageRecords records, Gap bytes are skipped.
  int32_t PageRecords = 0;
  int32_t Gap = 0;
  // The number of records is the stream size over the record size plus
  // CountAdjust, counting the skipped bytes too; the reads past the end of
  // the stream see zeros. Otherwise only the whole records that the stream
  // holds after the skipped bytes are read.
  bool CountOverWholeStream = false;
  int32_t CountAdjust = 0;
};

// A second image built from the same items: a head of fixed bytes and a
// count, then one entry per item that is sent (the entry's fields are
// MapFields of the table), optionally filled up with free entries to a
// fixed number.
enum TMapNumber : uint8_t {
  mnUsed,      // entries counted from 1 in the order they are written
  mnPosition,  // the item's position in the collection, from 1
};

struct TMapShape {
  int32_t HeadSize = 0;  // 0: the table has no map
  std::string_view Lead;  // the head's first bytes
  int32_t CountAt = -1;
  int32_t CountLen = 2;
  int32_t EntrySize = 0;
  // 0: one entry per item sent; else exactly this many, the first items
  // only, the rest free entries of FreeByte.
  int32_t Entries = 0;
  uint8_t FreeByte = 0xFF;
  TMapNumber Number = mnUsed;
};

struct TImageShape {
  TImageHead Head;
  TImagePages Pages;
  TFailedRecord Failed = frLeftOut;
  TImageRead Read;
  TMapShape Map;
  // Downloads bind every item to the scale's information first; a kind
  // whose records do not depend on the scale says false.
  bool BindsDevice = true;
};

// -- the engine -----------------------------------------------------------------

class TKindEngine {
 public:
  TKindEngine(const char* name, int32_t recordSize, std::vector<TKindField> fields, TImageShape shape,
              TIntegerSign integers, std::vector<TKindField> mapFields);
  virtual ~TKindEngine() = default;
  TKindEngine(const TKindEngine&) = delete;
  TKindEngine& operator=(const TKindEngine&) = delete;

  const char* Name() const { return name_; }
  int32_t RecordSize() const { return record_size_; }
  const std::vector<TKindField>& Fields() const { return fields_; }
  const std::vector<TKindField>& MapFields() const { return map_fields_; }
  const TImageShape& Shape() const { return shape_; }
  TIntegerSign Integers() const { return integers_; }
  int32_t ImportColumns() const { return import_columns_; }  // highest import column + 1
  int32_t ExportColumns() const { return export_columns_; }

  // Faults of the table itself (a field outside the record, overlapping
  // fields, an export column missing or twice, a code that does not suit
  // the property, a shape that does not fit); empty when the table is sound.
  std::string Check() const;

  // The four directions.
  bool Encode(TBaseobject& item, std::vector<uint8_t>& buffer) const;
  // Reads the record from the first RecordSize() bytes; false when there
  // are fewer or they are no valid row. The bytes are not changed.
  bool Decode(TBaseobject& item, std::span<const uint8_t> buffer) const;
  // Reads the columns in column order into the item, stopping at the first
  // that does not convert (the item keeps what was read); false then.
  bool Import(TBaseobject& item, const TSplitterTab& line, const TRegionalFormat& fmt) const;
  // Appends the export columns joined by TAB.
  void Export(const TBaseobject& item, const TRegionalFormat& fmt, std::string& line) const;

  // The scale file image of the collection's items in its Stream, in the
  // table's shape.
  bool BuildImage(TOwnedCollectionbase& items, const TDeviceInformation& info) const;
  // Frees the items and decodes the records of Source, in the table's shape.
  bool ReadImage(TOwnedCollectionbase& items, std::span<const uint8_t> Source) const;
  // The map of the items in the collection's Stream, replacing the image.
  bool BuildMap(TOwnedCollectionbase& items) const;

  // A new item of the table's item class.
  virtual std::unique_ptr<TBaseobject> NewItem() const = 0;
  // Whether a hook may drop a record that the fields alone would read.
  virtual bool FiltersRecords() const = 0;
  // Whether the kind builds or reads its image itself.
  virtual bool OwnImage() const = 0;

 protected:
  // The typed hooks of TKindTable.
  virtual void BeforeEncode(TBaseobject& item) const = 0;
  virtual bool AfterEncode(TBaseobject& item, std::span<uint8_t> record) const = 0;
  virtual bool AcceptRecord(std::span<const uint8_t> record) const = 0;
  virtual bool AfterDecode(TBaseobject& item, std::span<const uint8_t> record) const = 0;
  virtual bool Sends(const TBaseobject& item) const = 0;

 private:
  void Order();
  TFieldMode ModeOf(const TRecordSpec& r) const;
  bool EncodeFields(TBaseobject& item, const std::vector<TKindField>& fields, std::span<uint8_t> record,
                    int64_t entryNumber) const;

  const char* name_;
  int32_t record_size_;
  std::vector<TKindField> fields_;
  TImageShape shape_;
  TIntegerSign integers_;
  std::vector<TKindField> map_fields_;
  std::vector<uint16_t> import_order_;
  std::vector<uint16_t> export_order_;
  int32_t import_columns_ = 0;
  int32_t export_columns_ = 0;
};

// Per-item quirks and choices of a kind, typed by its item.
template <class Item>
struct TKindOptions {
  TIntegerSign Integers = isCodec;
  TImageShape Shape;
  // Runs before the fields are written (may change the item).
  void (*BeforeEncode)(Item& item) = nullptr;
  // Runs after the fields are written, for what a row cannot say (a text
  // as wide as itself, a record blanked by a rule); false leaves the record
  // out of the image.
  bool (*AfterEncode)(Item& item, std::span<uint8_t> record) = nullptr;
  // False drops an uploaded record before any field is read.
  bool (*AcceptRecord)(std::span<const uint8_t> record) = nullptr;
  // Runs after the fields are read; false drops the record.
  bool (*AfterDecode)(Item& item, std::span<const uint8_t> record) = nullptr;
  // False keeps the item out of the image and the map (a blank code).
  bool (*Sends)(const Item& item) = nullptr;
  // The kind's own image builder and reader, for an image no shape
  // describes; they replace the engine's.
  bool (*BuildImage)(TKindCollection<Item>& items, const TDeviceInformation& info) = nullptr;
  bool (*ReadImage)(TKindCollection<Item>& items, std::span<const uint8_t> source) = nullptr;
  // The kind's own second image (sent before or after the records as the
  // kind's routing row says); replaces the map.
  bool (*BuildSecond)(TKindCollection<Item>& items, const TDeviceInformation& info) = nullptr;
};

template <class Item>
class TKindTable : public TKindEngine {
 public:
  TKindTable(const char* name, int32_t recordSize, std::initializer_list<TKindField> fields,
             TKindOptions<Item> options = {}, std::initializer_list<TKindField> mapFields = {})
      : TKindEngine(name, recordSize, std::vector<TKindField>(fields), options.Shape, options.Integers,
                    std::vector<TKindField>(mapFields)),
        options_(options) {}

  const TKindOptions<Item>& Options() const { return options_; }
  std::unique_ptr<TBaseobject> NewItem() const override { return std::make_unique<Item>(); }
  bool FiltersRecords() const override { return options_.AcceptRecord || options_.AfterDecode; }
  bool OwnImage() const override { return options_.BuildImage || options_.ReadImage; }

 protected:
  void BeforeEncode(TBaseobject& item) const override {
    if (options_.BeforeEncode) options_.BeforeEncode(static_cast<Item&>(item));
  }
  bool AfterEncode(TBaseobject& item, std::span<uint8_t> record) const override {
    return options_.AfterEncode ? options_.AfterEncode(static_cast<Item&>(item), record) : true;
  }
  bool AcceptRecord(std::span<const uint8_t> record) const override {
    return options_.AcceptRecord ? options_.AcceptRecord(record) : true;
  }
  bool AfterDecode(TBaseobject& item, std::span<const uint8_t> record) const override {
    return options_.AfterDecode ? options_.AfterDecode(static_cast<Item&>(item), record) : true;
  }
  bool Sends(const TBaseobject& item) const override {
    return options_.Sends ? options_.Sends(static_cast<const Item&>(item)) : true;
  }

 private:
  TKindOptions<Item> options_;
};

// -- building rows --------------------------------------------------------------

namespace kind {

template <auto M> constexpr TBinding Prop() {
  using T = typename kind_detail::MemberOf<decltype(M)>::Type;
  return {kind_detail::PropTypeOf<T>(), &kind_detail::MemberRef<M>, 0, nullptr};
}
// One element of an array member (such as the lines of a text message).
template <auto M> constexpr TBinding Element(int32_t index) {
  using A = typename kind_detail::MemberOf<decltype(M)>::Type;
  using T = std::remove_cvref_t<decltype(std::declval<A&>()[0])>;
  return {kind_detail::PropTypeOf<T>(), &kind_detail::ElementRef<M>, index, nullptr};
}
// A value derived from the item by F (TFieldValue F(const Item&)): written
// and exported, never read back into the item.
template <auto F> constexpr TBinding Computed() {
  return {ptComputed, nullptr, 0, &kind_detail::ComputeRef<F>};
}
// A map entry's number.
constexpr TBinding EntryNumber() { return {ptEntryNumber, nullptr, 0, nullptr}; }
// A row without a property: a constant field of the record.
constexpr TBinding NoProp() { return {}; }

constexpr TRecordSpec NoRecord() { return {}; }
constexpr TRecordSpec Field(int32_t offset, int32_t len, TFieldCode code) {
  TRecordSpec r;
  r.Offset = offset;
  r.Len = len;
  r.Code = code;
  return r;
}
constexpr TRecordSpec Bcd(int32_t offset, int32_t len) { return Field(offset, len, fcBcd); }
constexpr TRecordSpec BcdPadF(int32_t offset, int32_t len) { return Field(offset, len, fcBcdPadF); }
constexpr TRecordSpec Text(int32_t offset, int32_t len) { return Field(offset, len, fcText); }
constexpr TRecordSpec Int(int32_t offset, int32_t len, int32_t decimals = 0) {
  TRecordSpec r = Field(offset, len, fcInteger);
  r.Decimals = TDecimals(dsFixed, decimals);
  return r;
}
// Decimal places of a byte of the record itself.
constexpr TDecimals PlacesAt(int32_t offset) { return TDecimals(dsRecordByte, offset); }
// A fixed number of decimal places.
constexpr TDecimals Places(int32_t n) { return TDecimals(dsFixed, n); }
// fcInteger scaled by the decimal places.
constexpr TRecordSpec ScaledInt(int32_t offset, int32_t len, TDecimals decimals) {
  TRecordSpec r = Field(offset, len, fcInteger);
  r.Decimals = decimals;
  return r;
}
// Decimal digits of the property times 10^(the decimal places).
constexpr TRecordSpec Scaled(int32_t offset, int32_t len, TDecimals decimals) {
  TRecordSpec r = Field(offset, len, fcBcd);
  r.Decimals = decimals;
  return r;
}
constexpr TRecordSpec DateTimeYYYY(int32_t offset) { return Field(offset, 6, fcDateTimeYYYY); }
constexpr TRecordSpec DateTimeYY(int32_t offset, int32_t len = 6) { return Field(offset, len, fcDateTimeYY); }
// Bytes that only the field's hooks read and write.
constexpr TRecordSpec Raw(int32_t offset, int32_t len) {
  TRecordSpec r = Field(offset, len, fcReserved9);
  r.Raw = true;
  return r;
}

constexpr TImportSpec In(int32_t column) {
  TImportSpec s;
  s.Column = column;
  return s;
}
constexpr TImportSpec NoIn() { return {}; }
constexpr TExportSpec Out(int32_t column) {
  TExportSpec s;
  s.Column = column;
  return s;
}
constexpr TExportSpec NoOut() { return {}; }

}  // namespace kind

// -- item and collection classes of a declared kind ---------------------------

// Derived declares `static const TKindTable<Derived>& Table();`.
template <class Derived>
class TKindItem : public TBaseobject {
 public:
  TKindItem() { BufferLength = Derived::Table().RecordSize(); }
  bool EncodeRecord(std::vector<uint8_t>& Buffer) override {
    return Derived::Table().Encode(*this, Buffer);
  }
  bool DecodeRecord(std::span<uint8_t> Buffer) override {
    return Derived::Table().Decode(*this, Buffer);
  }
};

template <class Item>
class TKindCollection : public TOwnedCollectionbase {
 public:
  TKindCollection() : TOwnedCollectionbase(&NewItem) {}

  Item& Add() { return static_cast<Item&>(TOwnedCollectionbase::Add()); }
  Item& GetItem(int32_t Index) { return static_cast<Item&>(TOwnedCollectionbase::GetItem(Index)); }
  const Item& GetItem(int32_t Index) const {
    return static_cast<const Item&>(TOwnedCollectionbase::GetItem(Index));
  }

  void convertdata(const TRegionalFormat& fmt) override {
    Item::Table().Import(Add(), Splitter, fmt);
  }
  void FillLines(const TRegionalFormat& fmt) override {
    Lines.clear();
    Lines.reserve(items_.size());
    for (const auto& item : items_) {
      std::string line;
      line.reserve(256);
      Item::Table().Export(*item, fmt, line);
      Lines.push_back(std::move(line));
    }
  }
  int32_t LineColumns() const override { return Item::Table().ExportColumns(); }
  bool BuildRecords(const TDeviceInformation& Info) override {
    const auto& t = Item::Table();
    if (t.Options().BuildImage) return t.Options().BuildImage(*this, Info);
    return t.BuildImage(*this, Info);
  }
  bool LoadRecords(std::span<const uint8_t> Source) override {
    const auto& t = Item::Table();
    if (t.Options().ReadImage) return t.Options().ReadImage(*this, Source);
    return t.ReadImage(*this, Source);
  }
  bool BuildSecondImage(const TDeviceInformation& Info) override {
    const auto& t = Item::Table();
    if (t.Options().BuildSecond) return t.Options().BuildSecond(*this, Info);
    return t.BuildMap(*this);
  }

 private:
  static std::unique_ptr<TBaseobject> NewItem() { return std::make_unique<Item>(); }
};

}  // namespace tovem
