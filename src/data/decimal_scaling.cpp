/*
 * Scales numbers by powers of ten with results decided by exact arithmetic instead of by a rounded
 * product. The double path keeps the rounding error of its multiplication or division beside the
 * result and uses its sign to settle ties; the integer path works on digits and remainders alone.
 * Nothing is shared but a constant table, so calls are independent.
 */
#include "data/decimal_scaling.h"

#include <cmath>
#include <limits>

namespace tovem {

namespace {

constexpr int kExactPowers = 22;

const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

void Split(double a, double& hi, double& lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  // The rounding in these subtractions does the split, so the compiler must not reassociate them:
  // simplified algebraically, hi would equal a and lo would be zero.
  hi = c - (c - a);
  lo = a - hi;
}

}  // namespace

void TwoProduct(double a, double b, double& p, double& e) {
  p = a * b;
  double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

double PowerOfTen(int decimals) {
  if (decimals >= 0 && decimals <= kExactPowers) return kPow10[decimals];
  if (decimals < 0 && decimals >= -kExactPowers) return 1.0 / kPow10[-decimals];
  return std::pow(10.0, decimals);
}

bool ScaleToInt64(double value, int decimals, int64_t& out) {
  if (!std::isfinite(value)) return false;
  double p = value;
  double e = 0;  // sign of (exact result - p)
  if (decimals > 0 && decimals <= kExactPowers) {
    TwoProduct(value, kPow10[decimals], p, e);
  } else if (decimals < 0 && decimals >= -kExactPowers) {
    const double d = kPow10[-decimals];
    p = value / d;
    double h, l;
    TwoProduct(p, d, h, l);
    // A positive e means the true quotient lies above p when d is positive, as it is here.
    e = (value - h) - l;  // the remainder value - p*d, exact near p
  } else if (decimals != 0) {
    p = value * PowerOfTen(decimals);
  }
  // Written as a negated less-than so that a NaN or infinite p is refused before the cast.
  if (!(std::fabs(p) < 9223372036854775808.0)) return false;
  const double fl = std::floor(p);
  const double frac = p - fl;  // exact
  int64_t r = static_cast<int64_t>(fl);
  // With decimals 0, 2.5 has floor 2, which is even, and stays 2; -2.5 has floor -3, which is odd,
  // and becomes -2.
  if (frac > 0.5 || (frac == 0.5 && (e > 0 || (e == 0 && (r & 1) != 0)))) {
    if (r == std::numeric_limits<int64_t>::max()) return false;
    ++r;
  }
  out = r;
  return true;
}

bool ScaleInteger(int64_t v, int32_t decimals, int64_t& out) {
  if (decimals >= 0) {
    int64_t r = v;
    for (int32_t i = 0; i < decimals; ++i) {
      // Zero stays zero, so a huge decimals value ends at once.
      if (r == 0) break;
      if (r > std::numeric_limits<int64_t>::max() / 10 || r < std::numeric_limits<int64_t>::min() / 10) {
        return false;
      }
      r *= 10;
    }
    out = r;
    return true;
  }
  if (decimals < -18) {
    out = 0;
    return true;
  }
  int64_t d = 1;
  for (int32_t i = 0; i < -decimals; ++i) d *= 10;
  int64_t q = v / d, rem = v % d;  // truncated toward zero
  const int64_t twice = rem < 0 ? -2 * rem : 2 * rem;  // |2*rem| < 2*10^18 fits
  // The step takes its sign from v because q may be 0: -7 with decimals -1 gives q 0, twice 14
  // over d 10, hence -1.
  if (twice > d || (twice == d && (q & 1) != 0)) q += v < 0 ? -1 : 1;
  out = q;
  return true;
}

double Unscale(double value, int32_t decimals) {
  if (decimals >= 0) {
    // 25 decimals divide by 1e22, then by 1e3, keeping the table index in range.
    while (decimals > kExactPowers) {
      value /= kPow10[kExactPowers];
      decimals -= kExactPowers;
    }
    return value / kPow10[decimals];
  }
  while (decimals < -kExactPowers) {
    value *= kPow10[kExactPowers];
    decimals += kExactPowers;
  }
  return value * kPow10[-decimals];
}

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

}  // namespace tovem
