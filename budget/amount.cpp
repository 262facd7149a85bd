#include "budget/amount.h"

#include <string>

#include "base/exception.h"

namespace {

constexpr std::uint32_t kLargestPositive = 2147483647u;
constexpr std::uint32_t kLargestNegativeMagnitude = 2147483648u;
// Above this, one more decimal digit can only leave the range.
constexpr std::uint32_t kDecimalLimitBeforeDigit = 214748364u;
// Above this, one more hexadecimal digit would make nine significant digits.
constexpr std::uint32_t kHexLimitBeforeDigit = 0x0FFFFFFFu;

// Value of a hexadecimal digit, or 16 for any other byte.
constexpr unsigned HexDigitValue(unsigned char c) noexcept {
  if (c >= '0' && c <= '9') return c - unsigned{'0'};
  if (c >= 'a' && c <= 'f') return c - unsigned{'a'} + 10u;
  if (c >= 'A' && c <= 'F') return c - unsigned{'A'} + 10u;
  return 16u;
}

bool ReadHexDigits(const char* p, const char* end, bool negative, Amount& value) noexcept {
  if (p == end) return false;
  std::uint32_t pattern = 0;
  do {
    const unsigned digit = HexDigitValue(static_cast<unsigned char>(*p));
    if (digit > 15u || pattern > kHexLimitBeforeDigit) return false;
    pattern = (pattern << 4) | digit;
  } while (++p != end);
  value = static_cast<Amount>(negative ? 0u - pattern : pattern);
  return true;
}

// The value of up to nine decimal digits, which cannot leave the 32 bits;
// false at a byte that is no digit.
bool ReadNineDigits(const char* p, const char* end, std::uint32_t& magnitude) noexcept {
  magnitude = 0;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9u) return false;
    magnitude = magnitude * 10u + digit;
  }
  return true;
}

bool ReadDecimalDigits(const char* p, const char* end, bool negative, Amount& value) noexcept {
  if (p == end) return false;
  // Leading zeros add nothing; after them, ten digits at most fit the range.
  while (end - p > 9 && *p == '0') ++p;
  if (end - p > 10) return false;
  const char* const nine = end - p > 9 ? p + 9 : end;
  std::uint32_t magnitude = 0;
  if (!ReadNineDigits(p, nine, magnitude)) return false;
  if (nine != end) {
    const unsigned digit = static_cast<unsigned char>(*nine) - unsigned{'0'};
    if (digit > 9u || magnitude > kDecimalLimitBeforeDigit) return false;
    magnitude = magnitude * 10u + digit;
  }
  if (magnitude > (negative ? kLargestNegativeMagnitude : kLargestPositive)) return false;
  value = static_cast<Amount>(negative ? 0u - magnitude : magnitude);
  return true;
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowNotAnAmount(std::string_view text) {
  std::string message;
  message.reserve(text.size() + 32);
  message += '\'';
  message += text;
  message += "' is not a valid integer value";
  throw EConvertError(std::move(message));
}

}  // namespace

bool TryStrToAmount(std::string_view text, Amount& value) noexcept {
  const char* p = text.data();
  const char* const end = p + text.size();
  // What people type most: up to nine plain digits, which need none of the
  // checks below. "0x..." is hexadecimal, left to the full reading.
  if (p != end && end - p <= 9 && static_cast<unsigned char>(*p) - unsigned{'0'} <= 9u &&
      !(*p == '0' && end - p > 1 && (p[1] == 'x' || p[1] == 'X'))) {
    std::uint32_t magnitude = 0;
    if (!ReadNineDigits(p, end, magnitude)) return false;
    value = static_cast<Amount>(magnitude);
    return true;
  }

  while (p != end && *p == ' ') ++p;
  if (p == end) return false;

  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    if (++p == end) return false;
  }
  if (*p == '$' || *p == 'x' || *p == 'X') return ReadHexDigits(p + 1, end, negative, value);
  if (*p == '0' && end - p > 1 && (p[1] == 'x' || p[1] == 'X')) {
    return ReadHexDigits(p + 2, end, negative, value);
  }
  return ReadDecimalDigits(p, end, negative, value);
}

Amount StrToAmount(std::string_view text) {
  Amount value = 0;
  if (!TryStrToAmount(text, value)) ThrowNotAnAmount(text);
  return value;
}

DecimalText::DecimalText(std::int64_t value) noexcept : chars_{}, first_(chars_.size()) {
  // The magnitude in unsigned arithmetic, so the most negative value needs no
  // special case.
  const bool negative = value < 0;
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (negative) magnitude = 0u - magnitude;
  do {
    chars_[--first_] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0u);
  if (negative) chars_[--first_] = '-';
}
