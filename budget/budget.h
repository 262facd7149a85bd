// The month's budget: five amount texts in, the remainder and its verdict out.
//
// The window hands over the texts of its five amount fields as they stand;
// CalculateBudget reads them in the order income, food, clothing, study,
// entertainment (amount.h gives the rules), subtracts the four expenses from
// the income and says whether the month ends in surplus. The first text that
// is not an amount ends the calculation with EConvertError quoting it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "budget/amount.h"

struct TBudgetResult {
  // Exact: five 32-bit amounts cannot overflow 64 bits, so a month that ends
  // in surplus is never reported as a deficit.
  std::int64_t Remainder;
  std::string RemainderText;
  std::string_view VerdictText;  // one of two static texts, UTF-8
};

[[nodiscard]] TBudgetResult CalculateBudget(std::string_view income, std::string_view food,
                                            std::string_view clothing, std::string_view study,
                                            std::string_view entertainment);
