#include "data/datakind_table.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace tovem {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool IsDigitCode(TFieldCode code) {
  return code == fcBcd || code == fcBcdPadF || code == fcBcdPadFTrim;
}

bool IsDateCode(TFieldCode code) {
  return code == fcDateTimeYY || code == fcDate || code == fcTime || code == fcDateTimeYYYY;
}

bool IsNumberType(TPropType t) {
  return t == ptInt32 || t == ptUInt8 || t == ptInt64 || t == ptDouble;
}

// Bytes a field's encoder touches.
int32_t WriteWidth(const TRecordSpec& r) {
  if (r.Code == fcDateTimeYYYY) return 6;
  if (r.Code == fcDouble) return 8;
  return r.Len;
}

// Bytes a field's decoder reads.
int32_t ReadSpan(const TRecordSpec& r) {
  const TFieldCode code = r.ReadAsCode();
  const int32_t len = r.ReadWidth();
  switch (code) {
    case fcDateTimeYY:
    case fcDateTimeYYYY: return 6;
    case fcDate: return 4;
    case fcTime: return len >= 3 ? 3 : 2;
    case fcDouble: return 8;
    default: return len;
  }
}

int32_t DecimalsOf(const TRecordSpec& r, const TBaseobject& item) {
  switch (r.Source) {
    case dsAmt: return item.AmtRP;
    case dsQty: return item.QtyRP;
    case dsRate: return item.RateRP;
    case dsFixed: break;
  }
  return r.Decimals;
}

template <class T> T& RefAs(const TBinding& b, TBaseobject& item) {
  return *static_cast<T*>(b.Ref(item, b.Index));
}
template <class T> const T& RefAs(const TBinding& b, const TBaseobject& item) {
  return *static_cast<const T*>(b.Ref(const_cast<TBaseobject&>(item), b.Index));
}

TFieldValue GetValue(const TBinding& b, const TBaseobject& item) {
  switch (b.Type) {
    case ptInt32: return TFieldValue(RefAs<int32_t>(b, item));
    case ptUInt8: return TFieldValue(static_cast<int>(RefAs<uint8_t>(b, item)));
    case ptInt64: return TFieldValue(static_cast<long long>(RefAs<int64_t>(b, item)));
    case ptDouble: return TFieldValue(RefAs<double>(b, item));
    case ptText: return TFieldValue(RefAs<std::string>(b, item));
    case ptDateTime: return TFieldValue(RefAs<TDateTime>(b, item));
    case ptNone: break;
  }
  return TFieldValue();
}

// A whole number into an integer property: its low bits, as the host's
// 32-bit (8-bit) properties keep them.
void SetInteger(const TBinding& b, TBaseobject& item, int64_t v) {
  switch (b.Type) {
    case ptInt32: RefAs<int32_t>(b, item) = static_cast<int32_t>(static_cast<uint32_t>(v)); break;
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
      if (x >= -9.0e18 && x <= 9.0e18 && x == std::trunc(x)) {
        v = static_cast<int64_t>(x);
      } else if (!ScaleToInt64(x, 0, v)) {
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
      RefAs<std::string>(b, item) =
          value.IsText() ? value.Text() : value.AsText(TRegionalFormat::Iso());
      break;
    case ptNone: break;
    default:
      if (value.Kind() == fkInteger) {
        SetInteger(b, item, value.Integer());
      } else if (!value.IsText()) {
        SetNumber(b, item, value.Number());
      } else {
        double x = 0;
        if (value.AsNumber(TRegionalFormat::Iso(), x)) SetNumber(b, item, x);
      }
      break;
  }
}

// The property times 10^decimals, rounded half to even.
bool ScaledOf(const TBinding& b, const TBaseobject& item, int32_t decimals, int64_t& out) {
  if (b.Type == ptDouble) return ScaleToInt64(RefAs<double>(b, item), decimals, out);
  int64_t v = 0;
  switch (b.Type) {
    case ptInt32: v = RefAs<int32_t>(b, item); break;
    case ptUInt8: v = RefAs<uint8_t>(b, item); break;
    case ptInt64: v = RefAs<int64_t>(b, item); break;
    default: return false;
  }
  if (decimals < 0) return ScaleToInt64(static_cast<double>(v), decimals, out);
  for (int32_t i = 0; i < decimals && v != 0; ++i) {
    if (v > std::numeric_limits<int64_t>::max() / 10 || v < std::numeric_limits<int64_t>::min() / 10) {
      return false;
    }
    v *= 10;
  }
  out = v;
  return true;
}

// The decimal number of a digit text read from a record.
bool DigitsValue(std::string_view text, int64_t& out) {
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    if (v > (std::numeric_limits<int64_t>::max() - 9) / 10) return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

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

void SetZero(const TBinding& b, TBaseobject& item) {
  if (b.Type == ptText) {
    RefAs<std::string>(b, item).clear();
  } else {
    SetInteger(b, item, 0);
  }
}

}  // namespace

// ---------------------------------------------------------------- table

TKindTable::TKindTable(const char* name, int32_t recordSize, std::initializer_list<TKindField> fields,
                       TKindOptions options)
    : name_(name), record_size_(recordSize), fields_(fields), options_(options) {
  Order();
}

TKindTable::TKindTable(const char* name, int32_t recordSize, std::vector<TKindField> fields,
                       TKindOptions options)
    : name_(name), record_size_(recordSize), fields_(std::move(fields)), options_(options) {
  Order();
}

void TKindTable::Order() {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TKindField& f = fields_[i];
    const auto idx = static_cast<uint16_t>(i);
    if (f.Record.InRecord()) record_order_.push_back(idx);
    if (f.In.Column >= 0) {
      import_order_.push_back(idx);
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

std::string TKindTable::Check() const {
  std::string faults;
  auto fault = [&](const TKindField& f, const std::string& what) {
    if (!faults.empty()) faults += "; ";
    faults += f.Name;
    faults += ": ";
    faults += what;
  };
  std::vector<int> owner(static_cast<size_t>(std::max(record_size_, 0)), -1);
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TKindField& f = fields_[i];
    const TRecordSpec& r = f.Record;
    if (!r.InRecord()) {
      if (f.Prop.Type == ptNone) fault(f, "neither property nor record field");
      continue;
    }
    const int32_t w = WriteWidth(r);
    if (r.Len < 0 || r.Offset + w > record_size_) {
      fault(f, "outside the record");
      continue;
    }
    const int32_t ro = r.ReadAtOffset(), rw = ReadSpan(r);
    if (ro < 0 || rw < 0 || ro + rw > record_size_) fault(f, "read outside the record");
    for (int32_t k = r.Offset; k < r.Offset + w; ++k) {
      if (owner[static_cast<size_t>(k)] >= 0) {
        fault(f, "overlaps " + std::string(fields_[static_cast<size_t>(owner[static_cast<size_t>(k)])].Name));
        break;
      }
      owner[static_cast<size_t>(k)] = static_cast<int>(i);
    }
    const TPropType t = f.Prop.Type;
    for (TFieldCode code : {r.Code, r.ReadAsCode()}) {
      bool fits = false;
      if (t == ptText) fits = IsDigitCode(code) || code == fcText;
      else if (t == ptDateTime) fits = IsDateCode(code);
      else if (t == ptNone) fits = code == fcInteger || IsDigitCode(code);
      else fits = code == fcInteger || code == fcDouble || IsDigitCode(code);
      if (!fits) fault(f, "field code does not suit the property");
    }
  }
  std::vector<int> out_columns(static_cast<size_t>(export_columns_), 0);
  for (uint16_t idx : export_order_) ++out_columns[static_cast<size_t>(fields_[idx].Out.Column)];
  for (size_t c = 0; c < out_columns.size(); ++c) {
    if (out_columns[c] != 1) {
      if (!faults.empty()) faults += "; ";
      faults += "export column " + std::to_string(c) + (out_columns[c] == 0 ? " missing" : " twice");
    }
  }
  std::vector<int> in_columns(static_cast<size_t>(import_columns_), 0);
  for (uint16_t idx : import_order_) {
    const TKindField& f = fields_[idx];
    if ((f.In.Flags & ifConstant) == 0 && f.Prop.Type == ptNone) fault(f, "imported without a property");
    if (++in_columns[static_cast<size_t>(f.In.Column)] == 2) {
      if (!faults.empty()) faults += "; ";
      faults += "import column " + std::to_string(f.In.Column) + " twice";
    }
  }
  for (uint16_t idx : export_order_) {
    if (fields_[idx].Prop.Type == ptNone) fault(fields_[idx], "exported without a property");
  }
  return faults;
}

bool TKindTable::Encode(TBaseobject& item, std::vector<uint8_t>& buffer) const {
  try {
    buffer.assign(static_cast<size_t>(std::max(record_size_, 0)), 0);
    if (options_.UnsignedIntegers) item.Encoding.Unsigned = 1;
    if (options_.BeforeEncode != nullptr) options_.BeforeEncode(item);
    const std::span<uint8_t> record(buffer);
    for (uint16_t idx : record_order_) {
      const TKindField& f = fields_[idx];
      const TRecordSpec& r = f.Record;
      const int32_t decimals = DecimalsOf(r, item);
      int32_t pos = r.Offset;
      bool ok;
      if (IsDigitCode(r.Code) && (IsNumberType(f.Prop.Type) || f.Prop.Type == ptNone)) {
        int64_t scaled = r.Value;
        if (f.Prop.Type != ptNone && !ScaledOf(f.Prop, item, decimals, scaled)) return false;
        if ((r.Mode & fmChecked) != 0 &&
            (scaled < std::numeric_limits<int32_t>::min() || scaled > std::numeric_limits<int32_t>::max())) {
          return false;
        }
        const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(scaled)));
        ok = item.Encoding.Encode(r.Code, TFieldValue(TRegionalFormat::FormatInt(low)), record, pos,
                                  r.Len, 0, r.Mode);
      } else if (f.Prop.Type == ptNone) {
        ok = item.Encoding.Encode(r.Code, TFieldValue(static_cast<long long>(r.Value)), record, pos,
                                  r.Len, decimals, r.Mode);
      } else {
        ok = item.Encoding.Encode(r.Code, GetValue(f.Prop, item), record, pos, r.Len, decimals,
                                  r.Mode);
      }
      if (!ok && ((r.Mode & fmChecked) != 0 || IsDateCode(r.Code))) return false;
      if (f.Hooks.AfterWrite != nullptr) {
        f.Hooks.AfterWrite(record.subspan(static_cast<size_t>(r.Offset), static_cast<size_t>(WriteWidth(r))));
      }
    }
    if (options_.AfterEncode != nullptr) return options_.AfterEncode(item, record);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TKindTable::Decode(TBaseobject& item, std::span<uint8_t> buffer) const {
  try {
    if (record_size_ < 0 || buffer.size() < static_cast<size_t>(record_size_)) return false;
    // Only the record's own bytes, whatever the caller's buffer holds after it.
    const std::span<uint8_t> record = buffer.first(static_cast<size_t>(record_size_));
    if (options_.AcceptRecord != nullptr && !options_.AcceptRecord(record)) return false;
    if (options_.UnsignedIntegers) item.Encoding.Unsigned = 1;
    for (uint16_t idx : record_order_) {
      const TKindField& f = fields_[idx];
      if (f.Prop.Type == ptNone) continue;
      const TRecordSpec& r = f.Record;
      const TFieldCode code = r.ReadAsCode();
      const int32_t offset = r.ReadAtOffset();
      const int32_t len = r.ReadWidth();
      const int32_t span = ReadSpan(r);
      if (offset < 0 || span < 0 || static_cast<size_t>(offset) + static_cast<size_t>(span) > record.size()) {
        return false;
      }
      const int32_t decimals = DecimalsOf(r, item);
      TFieldValue value;
      bool decided = false;
      if (f.Hooks.BeforeRead != nullptr) {
        decided = f.Hooks.BeforeRead(record.subspan(static_cast<size_t>(offset), static_cast<size_t>(span)), value);
      }
      if (!decided) {
        int32_t pos = offset;
        if (!item.Encoding.Decode(code, record, pos, len, decimals, value, r.Mode)) return false;
        if (IsDigitCode(code) && IsNumberType(f.Prop.Type)) {
          int64_t n = 0;
          if (!DigitsValue(value.Text(), n)) return false;
          if (decimals == 0) {
            value = TFieldValue(static_cast<long long>(n));
          } else {
            const double x = static_cast<double>(n);
            value = TFieldValue(decimals > 0 ? x / PowerOfTen(decimals) : x * PowerOfTen(-decimals));
          }
        }
      }
      if (f.Hooks.AfterRead != nullptr) f.Hooks.AfterRead(value);
      SetValue(f.Prop, item, value);
    }
    if (options_.AfterDecode != nullptr) options_.AfterDecode(item, record);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TKindTable::Import(TBaseobject& item, const TSplitterTab& line, const TRegionalFormat& fmt) const {
  static const std::string kMissing = "NULL";
  const size_t count = line.Fields.size();
  for (uint16_t idx : import_order_) {
    const TKindField& f = fields_[idx];
    const TImportSpec& in = f.In;
    if ((in.Flags & ifConstant) != 0) {
      SetNumber(f.Prop, item, in.Constant);
      continue;
    }
    const size_t column = static_cast<size_t>(in.Column);
    if ((in.Flags & ifWhenPresent) != 0 && column >= count) continue;
    std::string_view text = column < count ? std::string_view(line.Fields[column]) : std::string_view(kMissing);
    if ((in.Flags & ifTrim) != 0) text = Trim(text);
    if (!ImportOne(f, item, text, fmt)) {
      if ((in.Flags & ifZeroOnError) == 0) return false;
      SetZero(f.Prop, item);
    }
  }
  return true;
}

void TKindTable::Export(const TBaseobject& item, const TRegionalFormat& fmt, std::string& line) const {
  bool first = true;
  for (uint16_t idx : export_order_) {
    const TKindField& f = fields_[idx];
    if (!first) line += '\t';
    first = false;
    const TBinding& b = f.Prop;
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
        if ((f.Out.Flags & efTrim) != 0) text = Trim(text);
        if ((f.Out.Flags & efRawText) != 0) {
          line.append(text);
        } else {
          AppendCleanHostText(line, text);
        }
        break;
      }
      case ptNone: break;
    }
  }
}

}  // namespace tovem
