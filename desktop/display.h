// The proof the display must give before Qt opens it: a display server that
// takes the connection and never answers (a hung X server or compositor)
// would hold Qt's start for ever. The displays Qt would try are tried in the
// same order, in a bounded child (boundedchild.h): the first that takes the
// connection must answer one round trip. Reading the X root window's
// AT_SPI_BUS property is that round trip, since Qt's accessibility looks for
// its bus there too.
#pragma once

#include <string>

namespace desktop {

struct DisplayProof {
  // The display that took the connection and said nothing; empty when the
  // display Qt will use answered, or when none took the connection (Qt's
  // own start then says what went wrong), or for a platform with nothing
  // to prove here.
  std::string silent;
  std::string accessibilityBus;  // the X root window's AT_SPI_BUS, when set
};

DisplayProof ProveDisplay(int timeoutMs);

}  // namespace desktop
