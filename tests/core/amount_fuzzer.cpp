// Feeds arbitrary bytes to the amount reader and aborts on any disagreement
// with the independent reading, on a failure message that does not quote the
// text whole, or on an accepted amount that does not survive writing and
// reading back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "amount_reference.h"
#include "base/exception.h"
#include "budget/amount.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> expected = reference::ReadAmount(text);

  constexpr Amount kSentinel = 0x5EA7;
  Amount value = kSentinel;
  const bool ok = TryStrToAmount(text, value);
  if (ok != expected.has_value()) Fail("acceptance differs", text);
  if (ok && value != *expected) Fail("value differs", text);
  if (!ok && value != kSentinel) Fail("value written on failure", text);

  if (ok) {
    const DecimalText written(value);
    Amount reread = 0;
    if (!TryStrToAmount(written.View(), reread) || reread != value) Fail("round trip", text);
  } else {
    try {
      static_cast<void>(StrToAmount(text));  // only whether it throws matters
      Fail("no failure raised", text);
    } catch (const EConvertError& failure) {
      const std::string message = "'" + std::string(text) + "' is not a valid integer value";
      if (failure.Message() != message) Fail("message", text);
    }
  }
  return 0;
}
