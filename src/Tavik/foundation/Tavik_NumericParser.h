#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tavik {

// Text to numbers of a given kind, with range checks; stateless and
// independent of the process locale.
//
// Integers: leading white space, one optional sign, then decimal digits; the
// rest of the text from the first non-digit on is ignored ("12abc" reads 12,
// "1e3" reads 1). The unsigned kinds refuse a leading "-". Reals read as the
// C library's strtod in the "C" locale (decimal, hexadecimal, inf, nan; rest
// ignored); overflow and underflow with a range error fail.
//
// query/tryParse forms answer nothing on failure; check forms raise
// NumericParserErrors with the caller's component and operation name.
class NumericParser {
public:
  static std::optional<uint64_t> queryUnsignedInteger(const std::string &text);
  static std::optional<int64_t> queryInteger(const std::string &text);
  static std::optional<double> queryReal(const std::string &text);

  static std::optional<uint8_t> queryRangeUInt8(uint64_t number);
  static std::optional<uint16_t> queryRangeUInt16(uint64_t number);
  static std::optional<uint32_t> queryRangeUInt32(uint64_t number);
  static std::optional<uint64_t> queryRangeUInt64(uint64_t number);
  static std::optional<int8_t> queryRangeInt8(int64_t number);
  static std::optional<int16_t> queryRangeInt16(int64_t number);
  static std::optional<int32_t> queryRangeInt32(int64_t number);
  // In range when |number| is at most the largest finite float; NaN and the
  // infinities are not.
  static std::optional<float> queryRangeFloat(double number);
  // The float that number rounds to, IEEE round to nearest (ties to even),
  // as a float store of the double rounds it, when that float is finite:
  // doubles a little past the largest float, up to half its last unit past
  // it, give the largest float; from there on they round to an infinity and
  // give nothing, as NaN and the infinities do.
  static std::optional<float> queryNearestFloat(double number);
  static std::optional<double> queryRangeDouble(double number);
  // The floats' range as refusals name it, the largest finite float (as a
  // double, in its shortest digits) either way:
  // "-3.4028234663852886e+38 to 3.4028234663852886e+38".
  static const std::string &floatRangeText();

  // Exactly "true" or "false".
  static std::optional<bool> tryParseBool(const std::string &text);
  static std::optional<uint8_t> tryParseUInt8(const std::string &text);
  static std::optional<uint16_t> tryParseUInt16(const std::string &text);
  static std::optional<uint32_t> tryParseUInt32(const std::string &text);
  static std::optional<uint64_t> tryParseUInt64(const std::string &text);
  static std::optional<int8_t> tryParseInt8(const std::string &text);
  static std::optional<int16_t> tryParseInt16(const std::string &text);
  static std::optional<int32_t> tryParseInt32(const std::string &text);
  static std::optional<int64_t> tryParseInt64(const std::string &text);
  // The text's double narrowed to a float when it lies within the floats'
  // range; past it, the float nearest to the text's digits when that float is
  // finite: digits a little past the largest float that round to it give it,
  // digits that round to an infinity give nothing.
  static std::optional<float> tryParseFloat(const std::string &text);
  static std::optional<double> tryParseDouble(const std::string &text);

  static uint64_t checkUnsignedInteger(const std::string &component, const std::string &operation,
                                       const std::string &text);
  static int64_t checkInteger(const std::string &component, const std::string &operation,
                              const std::string &text);
  static double checkReal(const std::string &component, const std::string &operation,
                          const std::string &text);

  static uint8_t checkUInt8(const std::string &component, const std::string &operation,
                            const std::string &text);
  static uint16_t checkUInt16(const std::string &component, const std::string &operation,
                              const std::string &text);
  static uint32_t checkUInt32(const std::string &component, const std::string &operation,
                              const std::string &text);
  static uint64_t checkUInt64(const std::string &component, const std::string &operation,
                              const std::string &text);
  static int8_t checkInt8(const std::string &component, const std::string &operation,
                          const std::string &text);
  static int16_t checkInt16(const std::string &component, const std::string &operation,
                            const std::string &text);
  static int32_t checkInt32(const std::string &component, const std::string &operation,
                            const std::string &text);
  static int64_t checkInt64(const std::string &component, const std::string &operation,
                            const std::string &text);
  static float checkFloat(const std::string &component, const std::string &operation,
                          const std::string &text);
  static double checkDouble(const std::string &component, const std::string &operation,
                            const std::string &text);

  static uint8_t checkRangeUInt8(const std::string &component, const std::string &operation, uint64_t number);
  static uint16_t checkRangeUInt16(const std::string &component, const std::string &operation,
                                   uint64_t number);
  static uint32_t checkRangeUInt32(const std::string &component, const std::string &operation,
                                   uint64_t number);
  static int8_t checkRangeInt8(const std::string &component, const std::string &operation, int64_t number);
  static int16_t checkRangeInt16(const std::string &component, const std::string &operation, int64_t number);
  static int32_t checkRangeInt32(const std::string &component, const std::string &operation, int64_t number);
  // queryNearestFloat, or an error showing the number in fixed notation with
  // six decimals. A float's refusals name the floats' range after the kind:
  // "... is not in the range of float (floatRangeText()) [operation].".
  static float checkRangeFloat(const std::string &component, const std::string &operation, double number);
};

} // namespace Tavik
