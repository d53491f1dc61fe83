#pragma once
// Data kinds declared by one field table each, driven by one engine for all
// four directions: host line in, host line out, record in, record out.
//
// A row names one item property and says where it lives in the scale record
// (offset, width, field code, decimal places, checked or signedness mode),
// which host column the import reads it from and which column the export
// writes it to. The quirks a kind has beyond that are small named hooks
// beside its table. A kind is then:
//
//   class TTareItem : public TKindItem<TTareItem> {
//    public:
//     static const TKindTable& Table();
//     int32_t TareNo = 0;
//     std::string name;
//     double Tareweight = 0;
//   };
//   class TTareItems : public TKindCollection<TTareItem> {};
//
//   const TKindTable& TTareItem::Table() {
//     using namespace kind;
//     static const TKindTable table("tare", 32, {
//         {"TareNo", Prop<&TTareItem::TareNo>(), NoRecord(), In(0), NoOut()},
//         {"name", Prop<&TTareItem::name>(), Text(0, 20), In(1), Out(0)},
//         {"Tareweight", Prop<&TTareItem::Tareweight>(), Scaled(23, 4, dsQty), In(4), Out(1)},
//     });
//     return table;
//   }
//
// Engine rules, by property type and field code:
// - digit codes (fcBcd, fcBcdPadF, fcBcdPadFTrim) with a number property:
//   the property times 10^decimals, rounded half to even, reduced to a
//   32-bit signed integer, written as its decimal digits; read back as the
//   decimal number of the digit text (a nibble above 9 fails the record)
//   divided by 10^decimals. A checked field fails the record when the value
//   needs more than 32 bits, is negative or has more digits than the field;
// - digit codes with a text property: the text as the codec packs it;
// - fcInteger and fcDouble: the codec scales by the decimals;
// - text and date-time codes: the codec's own conversion.
// A field whose encoder gives false fails the record when the field is
// checked or a date-time; other field results are not consulted, as the
// scales' own software writes them.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/datakind.h"

namespace tovem {

// -- property bindings --------------------------------------------------------

enum TPropType : uint8_t { ptNone, ptInt32, ptUInt8, ptInt64, ptDouble, ptText, ptDateTime };

// A property of an item, type-erased: its type and where it is.
struct TBinding {
  TPropType Type = ptNone;
  void* (*Ref)(TBaseobject& item, int32_t index) = nullptr;
  int32_t Index = 0;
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

template <auto M> void* MemberRef(TBaseobject& item, int32_t) {
  using C = typename MemberOf<decltype(M)>::Class;
  return &(static_cast<C&>(item).*M);
}

template <auto M> void* ElementRef(TBaseobject& item, int32_t index) {
  using C = typename MemberOf<decltype(M)>::Class;
  return &(static_cast<C&>(item).*M)[static_cast<size_t>(index)];
}

}  // namespace kind_detail

// -- record part of a row -----------------------------------------------------

// Where a field's decimal places come from: a fixed number, or the item's
// AmtRP / QtyRP / RateRP (the scale's after BindDevice, else the defaults).
enum TDecimalsSource : uint8_t { dsFixed, dsAmt, dsQty, dsRate };

struct TRecordSpec {
  int32_t Offset = -1;  // -1: the property is not in the record
  int32_t Len = 0;
  TFieldCode Code = fcBcd;
  TDecimalsSource Source = dsFixed;
  int32_t Decimals = 0;  // for dsFixed
  TFieldMode Mode = fmDefault;
  // How the field is read back where that differs from how it is written.
  int32_t ReadOffset = -1;
  int32_t ReadLen = -1;
  bool HasReadCode = false;
  TFieldCode ReadCode = fcBcd;
  // The value of a row without a property (a marker or a fixed byte).
  int64_t Value = 0;

  constexpr bool InRecord() const { return Offset >= 0; }
  constexpr int32_t ReadAtOffset() const { return ReadOffset >= 0 ? ReadOffset : Offset; }
  constexpr int32_t ReadWidth() const { return ReadLen >= 0 ? ReadLen : Len; }
  constexpr TFieldCode ReadAsCode() const { return HasReadCode ? ReadCode : Code; }

  // The field holds a decimal number that must fit: see the engine rules.
  constexpr TRecordSpec Checked() const { return With(fmChecked); }
  // fcInteger read as unsigned (counts, indexes) or two's complement.
  constexpr TRecordSpec Unsigned() const { return With(fmUnsigned); }
  constexpr TRecordSpec Signed() const { return With(fmSigned); }
  constexpr TRecordSpec ReadAs(TFieldCode code) const {
    TRecordSpec r = *this;
    r.HasReadCode = true;
    r.ReadCode = code;
    return r;
  }
  constexpr TRecordSpec Holding(int64_t value) const {
    TRecordSpec r = *this;
    r.Value = value;
    return r;
  }
  constexpr TRecordSpec ReadAt(int32_t offset, int32_t len) const {
    TRecordSpec r = *this;
    r.ReadOffset = offset;
    r.ReadLen = len;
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

// Per-field quirks.
struct TFieldHooks {
  // Adjusts the field's bytes just written.
  void (*AfterWrite)(std::span<uint8_t> field) = nullptr;
  // Sees the field's bytes (a scratch copy it may change) before they are
  // read; true when it has set the value itself and the codec is not asked.
  bool (*BeforeRead)(std::span<uint8_t> field, TFieldValue& value) = nullptr;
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

// Per-item quirks and choices of a kind.
struct TKindOptions {
  // Every fcInteger field read as unsigned (the codec's Unsigned flag).
  bool UnsignedIntegers = false;
  // Runs before the fields are written (may change the item).
  void (*BeforeEncode)(TBaseobject& item) = nullptr;
  // Runs after the fields are written, for what a row cannot say (a text
  // as wide as itself, a record blanked by a rule); false leaves the record
  // out of the image.
  bool (*AfterEncode)(TBaseobject& item, std::span<uint8_t> record) = nullptr;
  // False drops an uploaded record before any field is read.
  bool (*AcceptRecord)(std::span<const uint8_t> record) = nullptr;
  // Runs after the fields are read.
  void (*AfterDecode)(TBaseobject& item, std::span<const uint8_t> record) = nullptr;
};

class TKindTable {
 public:
  TKindTable(const char* name, int32_t recordSize, std::initializer_list<TKindField> fields,
             TKindOptions options = {});
  TKindTable(const char* name, int32_t recordSize, std::vector<TKindField> fields,
             TKindOptions options = {});

  const char* Name() const { return name_; }
  int32_t RecordSize() const { return record_size_; }
  const std::vector<TKindField>& Fields() const { return fields_; }
  const TKindOptions& Options() const { return options_; }
  int32_t ImportColumns() const { return import_columns_; }  // highest import column + 1
  int32_t ExportColumns() const { return export_columns_; }

  // Faults of the table itself (a field outside the record, overlapping
  // fields, an export column missing or twice, a code that does not suit
  // the property); empty when the table is sound.
  std::string Check() const;

  // The four directions.
  bool Encode(TBaseobject& item, std::vector<uint8_t>& buffer) const;
  bool Decode(TBaseobject& item, std::span<uint8_t> buffer) const;
  // Reads the columns in column order into the item, stopping at the first
  // that does not convert (the item keeps what was read); false then.
  bool Import(TBaseobject& item, const TSplitterTab& line, const TRegionalFormat& fmt) const;
  // Appends the export columns joined by TAB.
  void Export(const TBaseobject& item, const TRegionalFormat& fmt, std::string& line) const;

 private:
  void Order();

  const char* name_;
  int32_t record_size_;
  std::vector<TKindField> fields_;
  TKindOptions options_;
  std::vector<uint16_t> record_order_;
  std::vector<uint16_t> import_order_;
  std::vector<uint16_t> export_order_;
  int32_t import_columns_ = 0;
  int32_t export_columns_ = 0;
};

// -- building rows --------------------------------------------------------------

namespace kind {

template <auto M> constexpr TBinding Prop() {
  using T = typename kind_detail::MemberOf<decltype(M)>::Type;
  return {kind_detail::PropTypeOf<T>(), &kind_detail::MemberRef<M>, 0};
}
// One element of an array member (such as the lines of a text message).
template <auto M> constexpr TBinding Element(int32_t index) {
  using A = typename kind_detail::MemberOf<decltype(M)>::Type;
  using T = std::remove_cvref_t<decltype(std::declval<A&>()[0])>;
  return {kind_detail::PropTypeOf<T>(), &kind_detail::ElementRef<M>, index};
}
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
  r.Decimals = decimals;
  return r;
}
// fcInteger scaled by the item's decimal places.
constexpr TRecordSpec ScaledInt(int32_t offset, int32_t len, TDecimalsSource source) {
  TRecordSpec r = Field(offset, len, fcInteger);
  r.Source = source;
  return r;
}
// Decimal digits of the property times 10^(the item's decimal places).
constexpr TRecordSpec Scaled(int32_t offset, int32_t len, TDecimalsSource source) {
  TRecordSpec r = Field(offset, len, fcBcd);
  r.Source = source;
  return r;
}
constexpr TRecordSpec DateTimeYYYY(int32_t offset) { return Field(offset, 6, fcDateTimeYYYY); }
constexpr TRecordSpec DateTimeYY(int32_t offset, int32_t len = 6) { return Field(offset, len, fcDateTimeYY); }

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

// Derived declares `static const TKindTable& Table();`.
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

 private:
  static std::unique_ptr<TBaseobject> NewItem() { return std::make_unique<Item>(); }
};

}  // namespace tovem
