// Conversions between the text of an amount field and a whole amount.
//
// Grammar of an amount text, read byte by byte, ASCII only:
//   leading blanks  any number of spaces (code 32); no other blank is skipped
//   sign            at most one "-" or "+"
//   digits          either decimal: one or more of 0-9, leading zeros allowed,
//                   or hexadecimal: a prefix "$", "x", "X", "0x" or "0X" and
//                   one or more of 0-9, A-F, a-f
//   nothing else    not even a trailing space
// Range: a decimal text must lie in [-2147483648, 2147483647]. A hexadecimal
// text may have at most eight significant digits; its 32-bit pattern is read
// as a signed number, and a minus sign negates that pattern modulo 2^32.
//
//   "  42" -> 42        "+5"   -> 5             "$FFFFFFFF"  -> -1
//   "0x64" -> 100       "-$1"  -> -1            "-$80000000" -> -2147483648
//   "42 "  -> fails     "1e3"  -> fails         "$100000000" -> fails
//   ""     -> fails     "- 5"  -> fails         "2147483648" -> fails
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

using Amount = std::int32_t;

// Reads `text` as an amount. On success writes `value` and returns true; on
// failure returns false and leaves `value` as it was. Reads only the bytes of
// the view and allocates nothing.
[[nodiscard]] bool TryStrToAmount(std::string_view text, Amount& value) noexcept;

// Reads `text` as an amount or throws EConvertError quoting the whole text:
// "'<text>' is not a valid integer value".
[[nodiscard]] Amount StrToAmount(std::string_view text);

// The signed decimal form of any 64-bit number (an amount, or a remainder of
// five of them): "-" for negative values only, no plus sign, no leading
// zeros, no grouping. Held in place, without allocation.
class DecimalText {
 public:
  explicit DecimalText(std::int64_t value) noexcept;
  [[nodiscard]] std::string_view View() const noexcept {
    return {chars_.data() + first_, chars_.size() - first_};
  }

 private:
  std::array<char, 20> chars_;  // "-9223372036854775808" is the longest form
  std::size_t first_;
};
