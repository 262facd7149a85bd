// The two verdicts the window shows below the remainder, as the tests of
// every layer expect them.
#pragma once

inline constexpr char kSurplusVerdict[] = "В этом месяце вы в доходе";
inline constexpr char kDeficitVerdict[] = "Вы не укладываетесь в заработную плату";
