#pragma once
// Host files of the older scales' tables with the streams they must give,
// typed by hand from the layouts, for the record tests and the task tests.
#include <cstdint>
#include <string>
#include <vector>

#include "data/regional.h"
#include "hex_bytes.h"

namespace tovem::testing::oldfix {

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A host PLU line of 38 columns: every column "0" but those given.
struct PluColumns {
  std::string number = "1", department = "0", name = "x", label = "0", barcode = "0", unit = "0",
              price = "0", shelf = "0", tare = "0", message = "0";
};

inline std::string PluLine(const PluColumns& c, int columns = 38) {
  std::vector<std::string> f(static_cast<size_t>(columns), "0");
  auto set = [&](int i, const std::string& v) {
    if (i < columns) f[static_cast<size_t>(i)] = v;
  };
  set(0, c.number);
  set(1, c.department);
  set(4, c.name);
  set(7, c.label);
  set(9, c.barcode);
  set(10, c.unit);
  set(11, c.price);
  set(12, c.shelf);
  set(33, c.tare);
  set(37, c.message);
  std::string line;
  for (size_t i = 0; i < f.size(); ++i) line += (i ? "\t" : "") + f[i];
  return line + "\r\n";
}

// Name, FF 01, four zeros, then the fields from byte 36.
inline Bytes PluRecord(const Bytes& name30, const std::string& from36) {
  Bytes r = name30;
  r.resize(30, 0);
  return Cat({r, HexBytes("FF 01 00 00 00 00"), HexBytes(from36)});
}

// Five PLUs: 320 bytes, two blocks. BCD beside binary fields, the ties
// 0.125 x 100 and 0.0625 x 1000 kept even, shelf life -5, a name of 36
// characters.
inline std::string FivePluFile(char separator = '.') {
  auto n = [separator](std::string number) {
    for (char& c : number)
      if (c == '.') c = separator;
    return number;
  };
  std::string file;
  file += PluLine({.number = "1", .department = "12", .name = "Apples", .label = "3", .barcode = "7", .unit = "0",
                   .price = n("12.5"), .shelf = "300", .tare = n("0.25"), .message = "5"});
  file += PluLine({.number = "123456", .department = "99", .name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
                   .unit = "4", .price = n("0.125"), .shelf = "-5", .tare = n("0.0625")});
  file += PluLine({.number = "42", .department = "1", .name = "", .label = "1", .barcode = "2", .unit = "5",
                   .price = n("abc"), .tare = n("1.25"), .message = "255"});
  file += PluLine({.number = "999999", .name = "Z", .label = "7", .barcode = "127", .unit = "12",
                   .price = n("999999.99"), .shelf = "32767", .tare = n("2.5")});
  file += PluLine({.number = "7", .department = "5", .name = "Pears", .label = "2", .barcode = "1", .unit = "10",
                   .price = n("0.5"), .shelf = "1", .tare = n("0.001"), .message = "2"});
  return file;
}

inline Bytes FivePluStream() {
  //                  number   lab rb dp bc price       unit shelf m1 m2 fixwt    fx tare     code
  return Cat({
      PluRecord(Ascii("Apples"), "00 00 01 03 00 12 07 00 00 12 50 00 2C 01 05 00 00 00 00 00 00 00 00 00 00 00 00 01"),
      // 30 characters and no terminator; the shelf life's sign in the high
      // byte, sent second; 0.125 and 0.0625 x 1000 are ties, kept even.
      PluRecord(Ascii("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"),
                "12 34 56 00 00 99 00 00 00 00 12 04 05 80 00 00 00 00 00 00 00 00 62 00 00 12 34 56"),
      // No name: the terminator alone. A price that is no number is 0;
      // unit 5 scales the tare by 10 (12.5 to even: 12).
      PluRecord(Bytes{}, "00 00 42 01 00 01 02 00 00 00 00 05 00 00 FF 00 00 00 00 00 00 00 12 00 00 00 00 42"),
      PluRecord(Ascii("Z"), "99 99 99 07 00 00 7F 99 99 99 99 0C FF 7F 00 00 00 00 00 00 00 25 00 00 00 99 99 99"),
      PluRecord(Ascii("Pears"), "00 00 07 02 00 05 01 00 00 00 50 0A 01 00 02 00 00 00 00 00 00 00 01 00 00 00 00 07"),
  });
}

inline std::string DiscountLine(const std::string& type, const std::string& start, const std::string& end,
                                const std::string& discount, const std::string& amount, const std::string& id) {
  return type + "\t" + start + "\t" + end + "\t1\t2\t3\t4\t" + discount + "\t" + amount + "\t9\t" + id + "\r\n";
}

inline const Bytes kDiscountHead = HexBytes("54 49 4D 45 44 49 53 43 54 42 4C 00 00 00 00 00");

// Two periods, written in the given regional format, and the 3256-byte
// table.
inline std::string TwoPeriodFile(const TRegionalFormat& fmt = TRegionalFormat::Iso()) {
  auto at = [&](int y, int mo, int d, int h, int mi) {
    TDateTimeParts p;
    p.Year = y;
    p.Month = mo;
    p.Day = d;
    p.Hour = h;
    p.Minute = mi;
    double value = 0;
    EncodeDateTime(p, value);
    return fmt.FormatDateTime(value);
  };
  return DiscountLine("2", at(2024, 5, 17, 8, 30), at(2024, 12, 31, 23, 59), "20", fmt.FormatFloat(1.5), "7") +
         DiscountLine("1", at(2024, 1, 2, 0, 0), at(2024, 1, 3, 0, 1), "0", "0", "1");
}

inline Bytes TwoPeriodStream() {
  Bytes out = Cat({kDiscountHead,
                   HexBytes("20 24 05 17 08 30 20 24 12 31 23 59 50 00 00 01 50 81 00 00 00 00 00 00"),
                   HexBytes("20 24 01 02 00 00 20 24 01 03 00 01 00 00 00 00 00 80 00 00 00 00 00 00")});
  out.resize(3256, 0);
  return out;
}

inline std::string MessageLine(const std::string& text, const std::string& number = "1") {
  return "0\t0\t0\t" + text + "\t" + number + "\r\n";
}

inline Bytes Layout(const std::string& table, const Bytes& text) {
  Bytes out = HexBytes(table);
  out.insert(out.end(), text.begin(), text.end());
  out.resize(256, 0);
  return out;
}

inline std::string TwoMessageFile() { return MessageLine("AB,CD", "9") + MessageLine("E", "3"); }

inline Bytes TwoMessageStream() {
  return Cat({Layout("0B 0F 00 00 00 00 00", HexBytes("41 42 FF FF 43 44 FF FF")),
              Layout("0A 00 00 00 00 00 00", HexBytes("45 FF FF"))});
}

}  // namespace tovem::testing::oldfix
