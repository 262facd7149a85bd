// An independent reading of amount texts, for differential testing.
//
// It works on the digit string as a whole instead of digit by digit: the form
// is split off with string searches, leading zeros are stripped, and the range
// is decided by comparing digit counts and then the digits themselves with
// the limits written out as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace reference {

inline std::optional<std::int32_t> ReadAmount(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(start);

  bool negative = false;
  if (rest.starts_with('-') || rest.starts_with('+')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }

  bool hex = false;
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (rest.starts_with(prefix)) {
      hex = true;
      rest.remove_prefix(prefix.size());
      break;
    }
  }
  const std::string_view alphabet = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (rest.empty() || rest.find_first_not_of(alphabet) != std::string_view::npos) {
    return std::nullopt;
  }

  const std::size_t firstSignificant = rest.find_first_not_of('0');
  const std::string_view significant = firstSignificant == std::string_view::npos
                                           ? std::string_view{}
                                           : rest.substr(firstSignificant);

  if (hex) {
    if (significant.size() > 8) return std::nullopt;
    std::uint64_t pattern = 0;
    for (char c : significant) {
      const std::size_t digit = std::string_view("0123456789abcdef").find(c | 0x20);
      pattern = pattern * 16 + digit;
    }
    if (negative) pattern = (std::uint64_t{1} << 32) - pattern;
    pattern &= 0xFFFFFFFFu;
    const std::int64_t signedValue =
        pattern >= 0x80000000u ? static_cast<std::int64_t>(pattern) - (std::int64_t{1} << 32)
                               : static_cast<std::int64_t>(pattern);
    return static_cast<std::int32_t>(signedValue);
  }

  const std::string_view limit = negative ? "2147483648" : "2147483647";
  if (significant.size() > limit.size()) return std::nullopt;
  if (significant.size() == limit.size() && significant > limit) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : significant) magnitude = magnitude * 10 + (c - '0');
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace reference
