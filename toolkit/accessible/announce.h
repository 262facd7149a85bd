// Telling a screen reader something that appeared without moving the focus.
#pragma once

#include <QString>

class QWidget;

namespace toolkit {

// Has assistive technology speak `text` as news from `from`, after whatever
// it is saying, leaving the focus and the screen as they are. Every call is
// announced, the same text twice included. Nothing happens while no
// assistive technology is listening.
void Announce(QWidget* from, const QString& text);

}  // namespace toolkit
