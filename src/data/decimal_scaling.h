#pragma once
// Decimal scaling of the scale records' numbers: a value times or over a
// power of ten, and the decimal number of a digit field. Every record coder,
// the field codec and the regional conversions take their scaling from here,
// so both targets compute the same bits: nothing goes through a library pow.
#include <cstdint>
#include <string_view>

namespace tovem {

// 10^decimals as the nearest double (exact for |decimals| <= 22).
double PowerOfTen(int decimals);

// Round-half-even of value * 10^decimals computed exactly (the product is not
// rounded before the tie is decided). False when the value is not finite or
// the result does not fit 64 bits. decimals may be negative.
bool ScaleToInt64(double value, int decimals, int64_t& out);

// An integer times 10^decimals, exact; for negative decimals rounded half to
// even. False on overflow.
bool ScaleInteger(int64_t value, int32_t decimals, int64_t& out);

// value / 10^decimals (value * 10^-decimals for negative decimals), divided
// in steps that are exact powers of ten, so any decimal count a record holds
// gives the same double on both targets.
double Unscale(double value, int32_t decimals);

// The decimal number of a digit text read from a record: decimal digits
// only (a nibble above 9 shows as a letter and is no number). False also
// when the number does not fit 64 bits.
bool DigitsValue(std::string_view text, int64_t& out);

// Exact product a*b = p + e (Dekker/Veltkamp; no fused multiply-add needed,
// so both targets give the same bits).
void TwoProduct(double a, double b, double& p, double& e);

}  // namespace tovem
