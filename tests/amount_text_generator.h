// Generates amount-like texts that sit near every rule of the grammar: blanks,
// signs, prefixes, digit runs around the range limits, and junk bytes.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

// Builds each text in the grammar's order, with every part optional and some deliberately wrong,
// so that accepted and rejected texts both come up. The same seed repeats the same sequence under
// one standard library.
class AmountTextGenerator {
 public:
  explicit AmountTextGenerator(std::uint32_t seed) : random_(seed) {}

  std::string Next() {
    std::string text;
    // The repeated empty entries are weights: half the texts get no leading blank.
    text.append(Pick(std::array<std::string_view, 6>{"", "", "", " ", "  ", "\t"}));
    text.append(Pick(std::array<std::string_view, 7>{"", "", "", "-", "+", "--", "-+"}));
    const bool hex = Chance(3);
    if (hex) {
      text.append(Pick(std::array<std::string_view, 6>{"$", "x", "X", "0x", "0X", "0x0x"}));
    }
    if (Chance(3)) text.append(Below(4), '0');
    if (Chance(3)) {
      text.append(hex ? Pick(kHexLimits) : Pick(kDecimalLimits));
    } else {
      const std::string_view alphabet = hex ? "0123456789abcdefABCDEF" : "0123456789";
      // Zero to eleven digits: none can leave a bare sign or prefix, and eleven can exceed the ten
      // digits of the decimal limits.
      for (std::size_t n = Below(12); n > 0; --n) text += alphabet[Below(alphabet.size())];
    }
    if (Chance(5)) InsertJunk(text);
    if (Chance(10)) text += ' ';
    return text;
  }

 private:
  static constexpr std::array<std::string_view, 10> kDecimalLimits = {
      "2147483647", "2147483648",  "2147483646", "2147483649", "214748364",
      "214748365",  "21474836470", "4294967295", "4294967296", "9999999999"};
  static constexpr std::array<std::string_view, 8> kHexLimits = {
      "FFFFFFFF", "80000000", "7FFFFFFF", "0FFFFFFF", "100000000", "FFFFFFFF0", "80000001", "1"};

  std::size_t Below(std::size_t n) {
    // `n` must be at least 1, since 0 - 1 would wrap to the largest size.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  bool Chance(std::size_t oneIn) { return Below(oneIn) == 0; }
  template <std::size_t N>
  std::string_view Pick(const std::array<std::string_view, N>& options) {
    return options[Below(N)];
  }

  void InsertJunk(std::string& text) {
    // The null byte needs its explicit length; as a plain literal it would be an empty view.
    static constexpr std::array<std::string_view, 12> kJunk = {
        " ",    ".",        ",",        "e",    "-", "$", std::string_view("\0", 1),
        "\xA0", "\xC2\xA0", "\xD0\x90", "\xFF", "g"};
    // The + 1 allows insertion at the end, and into an empty text.
    text.insert(Below(text.size() + 1), kJunk[Below(kJunk.size())]);
  }

  std::mt19937 random_;
};
