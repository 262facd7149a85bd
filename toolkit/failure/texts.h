// The rules of the two failure boxes' texts, which the box applies (box.h).
#pragma once

#include <QString>
#include <exception>

namespace toolkit {

// The failure box shows the message with a period added when its last
// character's code is above that of "." (so after a letter, a digit, "?" or
// ":", but not after ".", "!", ")", "," or a blank). An empty message stays empty.
QString FailureBoxText(const QString& message);

// The failure box's text as it is laid out on screen: the sentence always
// reads left to right, whatever a quotation in it holds. A left-to-right
// mark leads (Qt takes a paragraph's direction from its first strong
// character, even inside an isolate), and what stands between the first and
// the last apostrophe is isolated (FSI ... PDI), so that it keeps its own
// direction and no right-to-left or override mark typed into it reaches the
// rest. Isolates typed into the quotation are balanced inside it, and every
// line of the text starts left to right too. A text with no right-to-left
// letter, Arabic digit or direction mark needs none of this and stays as it
// is. Only the screen gets these marks; what is copied is the text itself.
QString FailureDisplayText(const QString& text);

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
