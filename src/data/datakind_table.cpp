/*
 * Turns items into scale records and host lines and back, driven by a kind's field table instead
 * of code per kind. The constructor sorts the host columns once; after that the methods only read
 * the table and work on the item or collection passed in. GetValue and SetValue carry values
 * between an item's typed properties and the codec's TFieldValue. BuildImage and ReadImage go
 * through the item's EncodeRecord and DecodeRecord, which for a TKindItem lead back to Encode and
 * Decode, while BuildMap writes its entries straight through EncodeFields. BuildImage and BuildMap
 * both fill the collection's Stream, so an image must be used before the next one is built.
 */
#include "data/datakind_table.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>

#include "data/decimal_scaling.h"
#include "platform/text.h"

namespace tovem {

namespace {

// With a number property these codes take the scaling path in EncodeFields and the DigitsValue
// path in Decode; with a text property the codec gets the text itself.
bool IsDigitCode(TFieldCode code) {
  return code == fcBcd || code == fcBcdPadF || code == fcBcdPadFTrim;
}

bool IsDateCode(TFieldCode code) {
  return code == fcDateTimeYY || code == fcDate || code == fcTime || code == fcDateTimeYYYY;
}

// ptDateTime is left out although SetNumber accepts it, so a date never takes the scaled digit
// path.
bool IsNumberType(TPropType t) {
  return t == ptInt32 || t == ptUInt8 || t == ptInt64 || t == ptDouble;
}

// Properties that a record or a host line can be read into.
bool IsStored(TPropType t) { return t != ptNone && t != ptComputed && t != ptEntryNumber; }

// Bytes a field's encoder touches.
int32_t WriteWidth(const TRecordSpec& r) {
  // A raw field has no meaningful code, so its Len counts before the fixed widths below are looked
  // at.
  if (r.Raw) return r.Len;
  if (r.Code == fcDateTimeYYYY) return 6;
  if (r.Code == fcDouble) return 8;
  return r.Len;
}

// Bytes a field's decoder reads.
int32_t ReadSpan(const TRecordSpec& r) {
  const TReadPlace p = r.ReadPlace();
  if (r.Raw) return p.Len;
  switch (p.Code) {
    case fcDateTimeYY:
    case fcDateTimeYYYY: return 6;
    case fcDate: return 4;
    // A time has two or three bytes: Len 2 reads 2, Len 3 or more reads 3.
    case fcTime: return p.Len >= 3 ? 3 : 2;
    case fcDouble: return 8;
    default: return p.Len;
  }
}

// The signs are tested first because a negative number cast to size_t would become huge. A width
// of 0 at the very end of the record still fits.
bool Within(int32_t offset, int32_t width, size_t size) {
  return offset >= 0 && width >= 0 && static_cast<size_t>(offset) + static_cast<size_t>(width) <= size;
}

// The decimal places of a field; false when they are a byte of the record
// that the record does not have.
bool DecimalsOf(const TDecimals& d, const TBaseobject& item, std::span<const uint8_t> record, int32_t& out) {
  // While encoding, `record` is the buffer being filled, so dsRecordByte sees 0 until the row that
  // writes that byte has run. That row must stand earlier in the table than the rows that scale by
  // it.
  switch (d.Source) {
    case dsAmt: out = item.AmtRP; return true;
    case dsQty: out = item.QtyRP; return true;
    case dsRate: out = item.RateRP; return true;
    case dsExtra: out = item.Info() != nullptr ? item.Info()->ExtraRP : item.AmtRP; return true;
    case dsRecordByte:
      if (!Within(d.Value, 1, record.size())) return false;
      out = record[static_cast<size_t>(d.Value)];
      return true;
    case dsFixed: break;
  }
  out = d.Value;
  return true;
}

// Ref gives an untyped pointer and nothing here verifies T, so callers pick T from a switch on
// b.Type.
template <class T> T& RefAs(const TBinding& b, TBaseobject& item) {
  return *static_cast<T*>(b.Ref(item, b.Index));
}
template <class T> const T& RefAs(const TBinding& b, const TBaseobject& item) {
  // Ref takes a changeable item only; the cast serves that signature, and the result is const
  // again.
  return *static_cast<const T*>(b.Ref(const_cast<TBaseobject&>(item), b.Index));
}

// entryNumber matters for ptEntryNumber alone. A row without a property gives an empty value here,
// so EncodeFields takes the row's own Value instead of calling this.
TFieldValue GetValue(const TBinding& b, const TBaseobject& item, int64_t entryNumber = 0) {
  switch (b.Type) {
    case ptInt32: return TFieldValue(RefAs<int32_t>(b, item));
    case ptUInt8: return TFieldValue(static_cast<int>(RefAs<uint8_t>(b, item)));
    case ptInt64: return TFieldValue(static_cast<long long>(RefAs<int64_t>(b, item)));
    case ptDouble: return TFieldValue(RefAs<double>(b, item));
    case ptText: return TFieldValue(RefAs<std::string>(b, item));
    case ptDateTime: return TFieldValue(RefAs<TDateTime>(b, item));
    case ptComputed: return b.Compute(item);
    case ptEntryNumber: return TFieldValue(static_cast<long long>(entryNumber));
    case ptNone: break;
  }
  return TFieldValue();
}

// A whole number into an integer property: its low bits, as the host's
// 32-bit (8-bit) properties keep them.
void SetInteger(const TBinding& b, TBaseobject& item, int64_t v) {
  switch (b.Type) {
    case ptInt32: RefAs<int32_t>(b, item) = static_cast<int32_t>(static_cast<uint32_t>(v)); break;
    // 300 is stored as 44, the low 8 bits.
    case ptUInt8: RefAs<uint8_t>(b, item) = static_cast<uint8_t>(v); break;
    case ptInt64: RefAs<int64_t>(b, item) = v; break;
    case ptDouble: RefAs<double>(b, item) = static_cast<double>(v); break;
    case ptDateTime: RefAs<TDateTime>(b, item).Days = static_cast<double>(v); break;
    default: break;
  }
}

void SetNumber(const TBinding& b, TBaseobject& item, double x) {
  switch (b.Type) {
    case ptDouble: RefAs<double>(b, item) = x; break;
    case ptDateTime: RefAs<TDateTime>(b, item).Days = x; break;
    case ptInt32:
    case ptUInt8:
    case ptInt64: {
      // Record fields give whole numbers; anything else rounds half to even.
      int64_t v = 0;
      // Both bounds lie inside the int64_t range, so the cast is defined. A NaN fails the
      // comparisons and goes on to ScaleToInt64, as does any number with a fraction.
      if (x >= -9.0e18 && x <= 9.0e18 && x == std::trunc(x)) {
        v = static_cast<int64_t>(x);
      } else if (!ScaleToInt64(x, 0, v)) {
        // A number that cannot be scaled becomes 0; the caller is not told.
        v = 0;
      }
      SetInteger(b, item, v);
      break;
    }
    default: break;
  }
}

void SetValue(const TBinding& b, TBaseobject& item, const TFieldValue& value) {
  switch (b.Type) {
    case ptText:
      // A value that is not text is written in the ISO format, so the stored text does not depend
      // on the regional settings.
      RefAs<std::string>(b, item) =
          value.IsText() ? value.Text() : value.AsText(TRegionalFormat::Iso());
      break;
    case ptNone:
    case ptComputed:
    case ptEntryNumber: break;
    default:
      // Whole numbers do not pass through a double, which is exact only up to 2^53.
      if (value.Kind() == fkInteger) {
        SetInteger(b, item, value.Integer());
      } else if (!value.IsText()) {
        SetNumber(b, item, value.Number());
      } else {
        double x = 0;
        // A text that is no number leaves the property as it was.
        if (value.AsNumber(TRegionalFormat::Iso(), x)) SetNumber(b, item, x);
      }
      break;
  }
}

// A number value times 10^decimals, rounded half to even; false for a text.
bool ScaledOf(const TFieldValue& value, int32_t decimals, int64_t& out) {
  switch (value.Kind()) {
    case fkDouble:
    case fkDateTime: return ScaleToInt64(value.Number(), decimals, out);
    case fkInteger:
      // Negative places divide, and that goes through a double; otherwise the integer is passed on
      // as it is.
      if (decimals < 0) return ScaleToInt64(static_cast<double>(value.Integer()), decimals, out);
      return ScaleInteger(value.Integer(), decimals, out);
    case fkText: break;
  }
  return false;
}

// Converts one host column. The kind's own Parse comes first, then the row's Form, and ifAuto
// picks the form by property type. False only reports the failure; Import decides whether it ends
// the line.
bool ImportOne(const TKindField& k, TBaseobject& item, std::string_view text,
               const TRegionalFormat& fmt) {
  const TBinding& b = k.Prop;
  if (k.In.Parse != nullptr) {
    TFieldValue value;
    if (!k.In.Parse(text, fmt, value)) return false;
    SetValue(b, item, value);
    return true;
  }
  TImportForm form = k.In.Form;
  if (form == ifAuto) {
    switch (b.Type) {
      case ptInt32:
      case ptUInt8:
      case ptInt64: form = ifInteger; break;
      case ptDouble: form = ifNumber; break;
      case ptDateTime: form = ifDateTime; break;
      // Types without a form of their own also end up here, and the ifText case below then refuses
      // them because they are not ptText.
      default: form = ifText; break;
    }
  }
  switch (form) {
    case ifInteger: {
      if (b.Type == ptInt64) {
        int64_t v = 0;
        if (!TRegionalFormat::ParseInt64(text, v)) return false;
        SetInteger(b, item, v);
      } else {
        // Every property other than ptInt64 is parsed as 32 bits and then cut to its size, so
        // "300" for a ptUInt8 is accepted and stored as 44.
        int32_t v = 0;
        if (!TRegionalFormat::ParseInt32(text, v)) return false;
        SetInteger(b, item, v);
      }
      return true;
    }
    case ifNumber: {
      double x = 0;
      if (!fmt.ParseFloat(text, x)) return false;
      SetNumber(b, item, x);
      return true;
    }
    case ifDateTime: {
      double x = 0;
      if (!fmt.ParseDateTime(text, x)) return false;
      SetNumber(b, item, x);
      return true;
    }
    case ifText:
    case ifAuto:
      if (b.Type == ptText) {
        RefAs<std::string>(b, item).assign(text);
        return true;
      }
      return false;
  }
  return false;
}

// The fallback of ifZeroOnError: an empty text, or 0 for numbers and for the days of a date-time.
void SetZero(const TBinding& b, TBaseobject& item) {
  if (b.Type == ptText) {
    RefAs<std::string>(b, item).clear();
  } else {
    SetInteger(b, item, 0);
  }
}

// The low bytes of a count, big-endian, into a head.
void PutCount(std::vector<uint8_t>& image, int32_t at, int32_t len, uint64_t count) {
  // A count of 258 gives the bytes 01 02 with len 2, and just 02 with len 1. len may be at most 8,
  // the width of the count, and the place must lie inside the image; Check reports a shape that
  // breaks either.
  for (int32_t i = 0; i < len; ++i) {
    image[static_cast<size_t>(at + len - 1 - i)] = static_cast<uint8_t>(count >> (8 * i));
  }
}

// Copies without a bounds test: the tag must fit the image, which Check verifies for both the
// head's tag and the map's lead.
void PutTag(std::vector<uint8_t>& image, int32_t at, std::string_view tag) {
  std::copy(tag.begin(), tag.end(), image.begin() + at);
}

}  // namespace

// ---------------------------------------------------------------- table

TKindEngine::TKindEngine(const char* name, int32_t recordSize, std::vector<TKindField> fields,
                         TImageShape shape, TIntegerSign integers, std::vector<TKindField> mapFields)
    : name_(name),
      record_size_(recordSize),
      fields_(std::move(fields)),
      shape_(shape),
      integers_(integers),
      map_fields_(std::move(mapFields)) {
  Order();
}

// Sorts indexes rather than the rows, because encoding and decoding depend on fields_ staying in
// table order. The indexes are 16 bits wide, which limits a table to 65536 rows.
void TKindEngine::Order() {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TKindField& f = fields_[i];
    const auto idx = static_cast<uint16_t>(i);
    if (f.In.Column >= 0) {
      import_order_.push_back(idx);
      // The highest column plus one, not the number of rows: columns 0, 1 and 4 give 5.
      import_columns_ = std::max(import_columns_, f.In.Column + 1);
    }
    if (f.Out.Column >= 0) {
      export_order_.push_back(idx);
      export_columns_ = std::max(export_columns_, f.Out.Column + 1);
    }
  }
  // Columns are read and written in column order; a stable sort keeps the
  // table order for a column that is set rather than read.
  std::stable_sort(import_order_.begin(), import_order_.end(), [&](uint16_t a, uint16_t b) {
    return fields_[a].In.Column < fields_[b].In.Column;
  });
  std::stable_sort(export_order_.begin(), export_order_.end(), [&](uint16_t a, uint16_t b) {
    return fields_[a].Out.Column < fields_[b].Out.Column;
  });
}

// A sign set on the row wins over the table's default. With isCodec neither flag is added and the
// codec decides.
TFieldMode TKindEngine::ModeOf(const TRecordSpec& r) const {
  TFieldMode m = r.Mode;
  if ((m & (fmSigned | fmUnsigned)) == 0) {
    if (integers_ == isUnsigned) m = m | fmUnsigned;
    if (integers_ == isSigned) m = m | fmSigned;
  }
  return m;
}

namespace {

// Faults of one list of record fields within a record of `size` bytes.
void CheckRecordFields(const std::vector<TKindField>& fields, int32_t size, bool isMap,
                       const std::function<void(const TKindField&, const std::string&)>& fault) {
  // For each byte of the record, the index of the row that writes it; -1 while it is free.
  std::vector<int> owner(static_cast<size_t>(std::max(size, 0)), -1);
  for (size_t i = 0; i < fields.size(); ++i) {
    const TKindField& f = fields[i];
    const TRecordSpec& r = f.Record;
    const TPropType t = f.Prop.Type;
    if (t == ptEntryNumber && !isMap) fault(f, "an entry number outside a map");
    if (!r.InRecord()) {
      if (t == ptNone) fault(f, "neither property nor record field");
      if (t == ptComputed) fault(f, "computed but not in the record");
      continue;
    }
    const int32_t w = WriteWidth(r);
    if (r.Len < 0 || r.Offset + w > size) {
      fault(f, "outside the record");
      // Leaves the row here, since the loop over `owner` below would index past the record.
      continue;
    }
    const TReadPlace p = r.ReadPlace();
    const int32_t rw = ReadSpan(r);
    if (!Within(p.Offset, rw, static_cast<size_t>(std::max(size, 0)))) fault(f, "read outside the record");
    // Only the written bytes are claimed, so a row may read from a place that another row writes.
    for (int32_t k = r.Offset; k < r.Offset + w; ++k) {
      if (owner[static_cast<size_t>(k)] >= 0) {
        fault(f, "overlaps " + std::string(fields[static_cast<size_t>(owner[static_cast<size_t>(k)])].Name));
        break;
      }
      owner[static_cast<size_t>(k)] = static_cast<int>(i);
    }
    if (r.Decimals.Source == dsRecordByte && !Within(r.Decimals.Value, 1, static_cast<size_t>(std::max(size, 0)))) {
      fault(f, "decimal places outside the record");
    }
    if (r.Raw) {
      // The codec cannot read a raw field, so without a BeforeRead hook Decode would refuse every
      // record.
      if (IsStored(t) && f.Hooks.BeforeRead == nullptr) fault(f, "raw field read without a hook");
      continue;
    }
    // Tests the code for writing and the code for reading, as ReadAs can make them differ.
    for (TFieldCode code : {r.Code, p.Code}) {
      bool fits = false;
      if (t == ptText) fits = IsDigitCode(code) || code == fcText;
      else if (t == ptDateTime) fits = IsDateCode(code);
      else if (t == ptComputed) fits = true;
      else if (t == ptNone || t == ptEntryNumber) fits = code == fcInteger || IsDigitCode(code);
      else fits = code == fcInteger || code == fcDouble || IsDigitCode(code);
      if (!fits) fault(f, "field code does not suit the property");
    }
  }
}

}  // namespace

// Collects all faults, joined by "; ", instead of stopping at the first. The constructor does not
// run it, so a table with faults can still be built and used.
std::string TKindEngine::Check() const {
  std::string faults;
  auto note = [&](const std::string& what) {
    if (!faults.empty()) faults += "; ";
    faults += what;
  };
  auto fault = [&](const TKindField& f, const std::string& what) { note(std::string(f.Name) + ": " + what); };
  CheckRecordFields(fields_, record_size_, false, fault);

  std::vector<int> out_columns(static_cast<size_t>(export_columns_), 0);
  for (uint16_t idx : export_order_) ++out_columns[static_cast<size_t>(fields_[idx].Out.Column)];
  for (size_t c = 0; c < out_columns.size(); ++c) {
    // Export joins the columns it has without leaving gaps: with columns 0 and 2 only, the text of
    // column 2 would land in the host's column 1.
    if (out_columns[c] != 1) note("export column " + std::to_string(c) + (out_columns[c] == 0 ? " missing" : " twice"));
  }
  std::vector<int> in_columns(static_cast<size_t>(import_columns_), 0);
  for (uint16_t idx : import_order_) {
    const TKindField& f = fields_[idx];
    if ((f.In.Flags & ifConstant) == 0 && !IsStored(f.Prop.Type)) fault(f, "imported without a property");
    // Comparing with 2 reports a column once even when three rows read it. Gaps are allowed here,
    // as a host line may have columns that the kind ignores.
    if (++in_columns[static_cast<size_t>(f.In.Column)] == 2) {
      note("import column " + std::to_string(f.In.Column) + " twice");
    }
  }
  for (uint16_t idx : export_order_) {
    const TPropType t = fields_[idx].Prop.Type;
    if (t == ptNone || t == ptEntryNumber) fault(fields_[idx], "exported without a property");
  }

  const TImageHead& head = shape_.Head;
  if (head.Size < 0) note("head of negative size");
  if (!head.Tag.empty() && !Within(head.TagAt, static_cast<int32_t>(head.Tag.size()), static_cast<size_t>(std::max(head.Size, 0)))) {
    note("head tag outside the head");
  }
  if (head.CountAt >= 0 && (head.CountLen < 1 || head.CountLen > 8 ||
                            !Within(head.CountAt, head.CountLen, static_cast<size_t>(std::max(head.Size, 0))))) {
    note("head count outside the head");
  }
  if (shape_.Pages.Records < 0 || shape_.Pages.TrailerLen < 0) note("pages of negative size");
  const TImageRead& read = shape_.Read;
  if (read.Skip < 0 || read.Gap < 0 || read.PageRecords < 0) note("read skips a negative number of bytes");

  const TMapShape& map = shape_.Map;
  // HeadSize alone says whether there is a map, the same test BuildMap uses.
  if (map.HeadSize > 0) {
    if (map.EntrySize <= 0) note("map entries of no size");
    if (map_fields_.empty()) note("map without entry fields");
    if (!Within(0, static_cast<int32_t>(map.Lead.size()), static_cast<size_t>(map.HeadSize))) note("map lead outside the map head");
    if (map.CountAt >= 0 && (map.CountLen < 1 || map.CountLen > 8 ||
                             !Within(map.CountAt, map.CountLen, static_cast<size_t>(map.HeadSize)))) {
      note("map count outside the map head");
    }
    CheckRecordFields(map_fields_, map.EntrySize, true, [&](const TKindField& f, const std::string& what) {
      note(std::string("map ") + f.Name + ": " + what);
    });
  } else if (!map_fields_.empty()) {
    note("map entry fields without a map");
  }
  return faults;
}

// Writes the rows in table order, for a record (Encode) or a map entry (BuildMap). On false the
// rows before the failing one are already written, so the caller must discard the bytes.
bool TKindEngine::EncodeFields(TBaseobject& item, const std::vector<TKindField>& fields, std::span<uint8_t> record,
                               int64_t entryNumber) const {
  for (const TKindField& f : fields) {
    const TRecordSpec& r = f.Record;
    if (!r.InRecord()) continue;
    if (!Within(r.Offset, WriteWidth(r), record.size())) return false;
    if (!r.Raw) {
      int32_t decimals = 0;
      if (!DecimalsOf(r.Decimals, item, record, decimals)) return false;
      const TFieldMode mode = ModeOf(r);
      int32_t pos = r.Offset;
      bool ok;
      const TFieldValue value =
          f.Prop.Type == ptNone ? TFieldValue(static_cast<long long>(r.Value)) : GetValue(f.Prop, item, entryNumber);
      // The kind of a computed value is known only at run time, so it counts as a number when it
      // is not a text.
      const bool numeric = f.Prop.Type == ptNone || IsNumberType(f.Prop.Type) ||
                           ((f.Prop.Type == ptComputed || f.Prop.Type == ptEntryNumber) && !value.IsText());
      if (IsDigitCode(r.Code) && numeric) {
        // The constant of a row without a property is written as it stands; decimal places do not
        // scale it.
        int64_t scaled = r.Value;
        if (f.Prop.Type != ptNone && !ScaledOf(value, decimals, scaled)) return false;
        // Must come before the reduction to 32 bits, after which a value that was too large can no
        // longer be told from a good one.
        if ((r.Mode & fmChecked) != 0 &&
            (scaled < std::numeric_limits<int32_t>::min() || scaled > std::numeric_limits<int32_t>::max())) {
          return false;
        }
        // 21474836.48 with 2 places scales to 2147483648, which becomes -2147483648 here when the
        // field is not checked.
        const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(scaled)));
        // The places are passed as 0 because the value is already scaled.
        ok = item.Encoding.Encode(r.Code, TFieldValue(TRegionalFormat::FormatInt(low)), record, pos, r.Len, 0,
                                  mode);
      } else {
        ok = item.Encoding.Encode(r.Code, value, record, pos, r.Len, decimals, mode);
      }
      if (!ok && ((r.Mode & fmChecked) != 0 || IsDateCode(r.Code))) return false;
    }
    // Runs for raw rows too, where it is the only step that fills the field's bytes. It does not
    // get the item; bytes that depend on the item belong in the kind's AfterEncode.
    if (f.Hooks.AfterWrite != nullptr) {
      f.Hooks.AfterWrite(record.subspan(static_cast<size_t>(r.Offset), static_cast<size_t>(WriteWidth(r))));
    }
  }
  return true;
}

bool TKindEngine::Encode(TBaseobject& item, std::vector<uint8_t>& buffer) const {
  try {
    // Starts from zeros, so bytes that no row covers are sent as zero.
    buffer.assign(static_cast<size_t>(std::max(record_size_, 0)), 0);
    // Has to run before any property is read, since it may change the item.
    BeforeEncode(item);
    const std::span<uint8_t> record(buffer);
    if (!EncodeFields(item, fields_, record, 0)) return false;
    // Runs last so that the hook sees the finished record, and its answer decides whether the
    // record counts as encoded.
    return AfterEncode(item, record);
  } catch (const std::exception&) {
    return false;
  }
}

// On false the item may already hold some of the fields, so the caller should drop it, as
// ReadImage does.
bool TKindEngine::Decode(TBaseobject& item, std::span<const uint8_t> buffer) const {
  try {
    if (record_size_ < 0 || buffer.size() < static_cast<size_t>(record_size_)) return false;
    // Only the record's own bytes, whatever the caller's buffer holds after it.
    const std::span<const uint8_t> record = buffer.first(static_cast<size_t>(record_size_));
    if (!AcceptRecord(record)) return false;
    std::vector<uint8_t> scratch;
    for (const TKindField& f : fields_) {
      const TRecordSpec& r = f.Record;
      // Constant and computed rows are skipped, so a marker byte is not compared with its expected
      // value; a kind that needs that does it in AcceptRecord or AfterDecode.
      if (!r.InRecord() || !IsStored(f.Prop.Type)) continue;
      const TReadPlace place = r.ReadPlace();
      const int32_t span = ReadSpan(r);
      if (!Within(place.Offset, span, record.size())) return false;
      int32_t decimals = 0;
      // Here the whole record is present, so a byte holding the decimal places may come after the
      // fields that use it.
      if (!DecimalsOf(r.Decimals, item, record, decimals)) return false;
      const auto bytes = record.subspan(static_cast<size_t>(place.Offset), static_cast<size_t>(span));
      TFieldValue value;
      TReadHook step = rhCodec;
      std::span<const uint8_t> source = bytes;
      if (f.Hooks.BeforeRead != nullptr) {
        // The hook may change the bytes; the record stays as it came.
        scratch.assign(bytes.begin(), bytes.end());
        step = f.Hooks.BeforeRead(scratch, value);
        source = scratch;
      }
      if (step == rhFail) return false;
      if (step == rhCodec) {
        if (r.Raw) return false;
        // `source` already starts at the field, so the codec reads from 0 rather than from the
        // field's offset.
        int32_t pos = 0;
        if (!item.Encoding.Decode(place.Code, source, pos, place.Len, decimals, value, ModeOf(r))) return false;
        if (IsDigitCode(place.Code) && IsNumberType(f.Prop.Type)) {
          int64_t n = 0;
          if (!DigitsValue(value.Text(), n)) return false;
          // The digits 001250 with 2 places become 12.5. Without places the value stays an
          // integer, so long numbers keep every digit.
          value = decimals == 0 ? TFieldValue(static_cast<long long>(n))
                                : TFieldValue(Unscale(static_cast<double>(n), decimals));
        }
      }
      // Sees the value after the decimal places are applied, and also a value that BeforeRead set
      // itself.
      if (f.Hooks.AfterRead != nullptr) f.Hooks.AfterRead(value);
      SetValue(f.Prop, item, value);
    }
    // Gets the record as it came, without the changes BeforeRead made to its scratch copies.
    return AfterDecode(item, record);
  } catch (const std::exception&) {
    return false;
  }
}

bool TKindEngine::Import(TBaseobject& item, const TSplitterTab& line, const TRegionalFormat& fmt) const {
  static constexpr std::string_view kMissing = "NULL";
  const size_t count = line.Fields.size();
  for (uint16_t idx : import_order_) {
    const TKindField& f = fields_[idx];
    const TImportSpec& in = f.In;
    // Stands before the column tests, so the property is set even when the line is too short to
    // have the column.
    if ((in.Flags & ifConstant) != 0) {
      SetNumber(f.Prop, item, in.Constant);
      continue;
    }
    const size_t column = static_cast<size_t>(in.Column);
    if ((in.Flags & ifWhenPresent) != 0 && column >= count) continue;
    // A column the line does not have is converted as the text NULL: a plain text property stores
    // that word, and other conversions must accept or refuse it. WhenPresent avoids this.
    std::string_view text = column < count ? std::string_view(line.Fields[column]) : kMissing;
    if ((in.Flags & ifTrim) != 0) text = platform::Trim(text);
    if (!ImportOne(f, item, text, fmt)) {
      // The columns read so far stay in the item. TKindCollection::convertdata ignores the result,
      // so the item of a broken line remains in the collection.
      if ((in.Flags & ifZeroOnError) == 0) return false;
      SetZero(f.Prop, item);
    }
  }
  return true;
}

void TKindEngine::Export(const TBaseobject& item, const TRegionalFormat& fmt, std::string& line) const {
  // `line` may already hold text and the first column may be empty, so neither can tell whether a
  // TAB is due.
  bool first = true;
  for (uint16_t idx : export_order_) {
    const TKindField& f = fields_[idx];
    if (!first) line += '\t';
    first = false;
    const TBinding& b = f.Prop;
    // Replaces the conversion by type and with it the efTrim and efRawText flags; the result is
    // still cleaned, so it cannot add columns or lines.
    if (f.Out.Format != nullptr) {
      AppendCleanHostText(line, f.Out.Format(GetValue(b, item), fmt));
      continue;
    }
    switch (b.Type) {
      case ptInt32: line += TRegionalFormat::FormatInt(RefAs<int32_t>(b, item)); break;
      case ptUInt8: line += TRegionalFormat::FormatInt(RefAs<uint8_t>(b, item)); break;
      case ptInt64: line += TRegionalFormat::FormatInt(RefAs<int64_t>(b, item)); break;
      case ptDouble: line += fmt.FormatFloat(RefAs<double>(b, item)); break;
      case ptDateTime: line += fmt.FormatDateTime(RefAs<TDateTime>(b, item).Days); break;
      case ptText: {
        std::string_view text = RefAs<std::string>(b, item);
        if ((f.Out.Flags & efTrim) != 0) text = platform::Trim(text);
        if ((f.Out.Flags & efRawText) != 0) {
          line.append(text);
        } else {
          AppendCleanHostText(line, text);
        }
        break;
      }
      case ptComputed: {
        const TFieldValue v = b.Compute(item);
        switch (v.Kind()) {
          case fkInteger: line += TRegionalFormat::FormatInt(v.Integer()); break;
          case fkDouble: line += fmt.FormatFloat(v.Number()); break;
          case fkDateTime: line += fmt.FormatDateTime(v.Number()); break;
          case fkText: AppendCleanHostText(line, v.Text()); break;
        }
        break;
      }
      // Nothing is written, but the TAB before it stands, so the later columns keep their places.
      case ptNone:
      case ptEntryNumber: break;
    }
  }
}

// ---------------------------------------------------------------- images

bool TKindEngine::BuildImage(TOwnedCollectionbase& items, const TDeviceInformation& info) const {
  std::vector<uint8_t>& image = items.Stream;
  const TImageHead& head = shape_.Head;
  const TImagePages& pages = shape_.Pages;
  const size_t record = static_cast<size_t>(std::max(record_size_, 0));
  // The head is left as zeros for now; its count is known only after the last record.
  image.assign(static_cast<size_t>(std::max(head.Size, 0)), 0);
  image.reserve(image.size() + static_cast<size_t>(items.Count()) * record);
  std::vector<uint8_t> scratch;
  uint64_t written = 0;
  for (int32_t p = 0; p < items.Count(); ++p) {
    TBaseobject& item = items.GetItem(p);
    // Has to precede encoding, because fields scaled by the scale's decimal places read them from
    // the item.
    if (shape_.BindsDevice) item.BindDevice(info);
    bool appended = false;
    if (Sends(item)) {
      if (item.EncodeRecord(scratch)) {
        // An encoder that left its buffer short still contributes a whole
        // record: the bytes it did not write are zero.
        if (scratch.size() < record) scratch.resize(record, 0);
        // Copies exactly one record; a longer buffer is cut to the record size.
        image.insert(image.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(record));
        appended = true;
      } else if (shape_.Failed == frZeroRecord) {
        image.insert(image.end(), record, 0);
        appended = true;
      } else if (shape_.Failed == frFailsImage) {
        // Empties the Stream, so no half-built image is left in it.
        image.clear();
        return false;
      }
    }
    if (appended) ++written;
    if (pages.Records > 0) {
      // With 2 records a page and the second of three items left out, ByItemPosition gives record
      // 1, trailer, record 3; otherwise it is record 1, record 3, trailer. A last page that is not
      // full gets no trailer.
      const bool full = pages.ByItemPosition ? (p + 1) % pages.Records == 0
                                             : appended && written % static_cast<uint64_t>(pages.Records) == 0;
      if (full) image.insert(image.end(), static_cast<size_t>(pages.TrailerLen), 0);
    }
  }
  if (!head.Tag.empty()) PutTag(image, head.TagAt, head.Tag);
  // Counts zero records put in for failed items, but neither trailers nor items left out.
  if (head.CountAt >= 0) PutCount(image, head.CountAt, head.CountLen, written);
  return true;
}

bool TKindEngine::ReadImage(TOwnedCollectionbase& items, std::span<const uint8_t> Source) const {
  // Source may be the collection's own Stream: nothing here changes it.
  const std::span<const uint8_t> source = Source;
  // The old items are gone whatever follows; a record size of 0 then leaves an empty collection
  // and still succeeds.
  items.Clear();
  const int32_t size = items.ProbeRecordSize();
  if (size <= 0) return true;
  const size_t record = static_cast<size_t>(size);
  const TImageRead& read = shape_.Read;
  std::vector<uint8_t> scratch(record);
  auto decode_at = [&](size_t pos) {
    // Clears the bytes of the previous record, which would otherwise show through when the stream
    // ends inside this one.
    std::fill(scratch.begin(), scratch.end(), 0);
    if (pos < source.size()) {
      std::copy_n(source.data() + pos, std::min(record, source.size() - pos), scratch.begin());
    }
    TBaseobject& item = items.Add();
    // A refused record only loses its own item; reading goes on with the next.
    if (!item.DecodeRecord(scratch)) items.RemoveLast();
  };
  // With PageRecords 10 the gap follows the records at k = 9, 19 and so on.
  auto gap_after = [&](size_t k) {
    return read.PageRecords > 0 && (k + 1) % static_cast<size_t>(read.PageRecords) == 0
               ? static_cast<size_t>(read.Gap)
               : size_t{0};
  };
  size_t pos = static_cast<size_t>(read.Skip);
  if (read.CountOverWholeStream) {
    // With 32-byte records, Skip 64 and a stream of 384 bytes, n is 12 although only 10 records
    // follow the skipped bytes; a CountAdjust of -2 makes it 10. A negative n reads nothing.
    const int64_t n = static_cast<int64_t>(source.size() / record) + read.CountAdjust;
    for (int64_t k = 0; k < n; ++k) {
      decode_at(pos);
      pos += record + gap_after(static_cast<size_t>(k));
    }
    return true;
  }
  // `pos` is compared first because the unsigned subtraction would wrap once it has passed the
  // end. An incomplete record at the end is ignored.
  for (size_t k = 0; pos <= source.size() && source.size() - pos >= record; ++k) {
    decode_at(pos);
    pos += record + gap_after(k);
  }
  return true;
}

// Neither binds the items to the scale nor runs the BeforeEncode and AfterEncode hooks; entries
// use the items as they are. False when the table has no map.
bool TKindEngine::BuildMap(TOwnedCollectionbase& items) const {
  const TMapShape& map = shape_.Map;
  if (map.HeadSize <= 0) return false;
  std::vector<uint8_t>& image = items.Stream;
  const size_t entry = static_cast<size_t>(map.EntrySize);
  image.assign(static_cast<size_t>(map.HeadSize), 0);
  PutTag(image, 0, map.Lead);
  // With 100 entries and 120 items the last 20 are not looked at, even when some of the first 100
  // are not sent.
  const int32_t considered = map.Entries > 0 ? std::min(map.Entries, items.Count()) : items.Count();
  std::vector<uint8_t> scratch(entry);
  uint64_t used = 0;
  for (int32_t k = 0; k < considered; ++k) {
    TBaseobject& item = items.GetItem(k);
    if (!Sends(item)) continue;
    // If the second of three items is not sent, mnUsed numbers the other two 1 and 2, mnPosition 1
    // and 3.
    const int64_t number = map.Number == mnUsed ? static_cast<int64_t>(used) + 1 : k + 1;
    std::fill(scratch.begin(), scratch.end(), 0);
    // An entry that fails is left out and takes no number under mnUsed, whatever the shape's
    // Failed says about records.
    if (!EncodeFields(item, map_fields_, scratch, number)) continue;
    image.insert(image.end(), scratch.begin(), scratch.end());
    ++used;
  }
  if (map.Entries > 0) {
    // `used` cannot exceed Entries, so the subtraction does not wrap. With 100 entries of 4 bytes
    // and 3 used, 388 free bytes follow.
    image.insert(image.end(), (static_cast<size_t>(map.Entries) - used) * entry, map.FreeByte);
  }
  // The count covers the entries in use, not the free ones.
  if (map.CountAt >= 0) PutCount(image, map.CountAt, map.CountLen, used);
  return true;
}

}  // namespace tovem
