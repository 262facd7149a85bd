#include "budget/budget.h"

namespace {

constexpr std::string_view kSurplusVerdict = "В этом месяце вы в доходе";
constexpr std::string_view kDeficitVerdict = "Вы не укладываетесь в заработную плату";

}  // namespace

TBudgetResult CalculateBudget(std::string_view income, std::string_view food,
                              std::string_view clothing, std::string_view study,
                              std::string_view entertainment) {
  // One statement per text: the first bad text in this order is the one reported.
  std::int64_t remainder = StrToAmount(income);
  remainder -= StrToAmount(food);
  remainder -= StrToAmount(clothing);
  remainder -= StrToAmount(study);
  remainder -= StrToAmount(entertainment);

  const DecimalText text(remainder);
  return {remainder, std::string(text.View()), remainder > 0 ? kSurplusVerdict : kDeficitVerdict};
}
