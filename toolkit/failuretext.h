// The texts of the two failure boxes.
#pragma once

#include <QString>
#include <exception>

namespace toolkit {

// The failure box shows the message with a period added when its last
// character's code is above that of "." (so after a letter, a digit, "?" or
// ":", but not after ".", "!", ")", "," or a blank). An empty message stays empty.
QString FailureBoxText(const QString& message);

// The text of the last-resort box for a failure that escaped before the
// program's window was running:
// "Exception <class> in module <file> at <offset>.\r\n<message>[.]\r\n"
// Its period rule is not the failure box's: here a period is added unless the
// message already ends in one, so "Disk full!" becomes "Disk full!.". That is
// how this report has always read, and users compare it with what they were
// told before. The carriage returns are part of the report too: the box shows
// them as line breaks, and a copied report pastes the same everywhere.
QString LastResortText(const std::exception& failure);

}  // namespace toolkit
