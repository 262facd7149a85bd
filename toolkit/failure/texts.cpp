#include "toolkit/failure/texts.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "base/exception.h"

namespace toolkit {

namespace {

QString ClassNameOf(const std::exception& failure) {
  if (const auto* known = dynamic_cast<const Exception*>(&failure)) {
    return QString::fromLatin1(known->ClassName());
  }
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(failure).name(), nullptr, nullptr, &status), std::free);
  return QString::fromLatin1(status == 0 && demangled ? demangled.get() : typeid(failure).name());
}

// The module that holds `address`, and the address's offset from its start.
std::pair<QString, quintptr> ModuleAndOffset(const void* address) {
  Dl_info info{};
  if (address != nullptr && dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    QString module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
    if (module.isEmpty()) module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return {module,
            reinterpret_cast<quintptr>(address) - reinterpret_cast<quintptr>(info.dli_fbase)};
  }
  return {QFileInfo(QCoreApplication::applicationFilePath()).fileName(), 0};
}

constexpr QChar kLeftToRightMark(0x200E);
constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kPopDirectionalIsolate(0x2069);

// The characters that end a paragraph for the layout of bidirectional text.
bool IsParagraphBreak(QChar c) {
  const char16_t code = c.unicode();
  return code == u'\n' || code == u'\r' || (code >= 0x1C && code <= 0x1E) || code == 0x85 ||
         code == 0x2029;
}

// Every paragraph starts left to right.
void AppendMarkingParagraphs(QString& shown, QStringView text) {
  for (const QChar c : text) {
    shown += c;
    if (IsParagraphBreak(c)) shown += kLeftToRightMark;
  }
}

// `piece` in an isolate of its own. A closing isolate mark with no opening
// one before it in the piece would close ours early, and an opening one never
// closed would swallow ours: both are balanced.
void AppendIsolated(QString& shown, QStringView piece) {
  qsizetype unopened = 0, unclosed = 0;
  for (const QChar c : piece) {
    if (c.unicode() >= 0x2066 && c.unicode() <= 0x2068) {
      ++unclosed;
    } else if (c == kPopDirectionalIsolate) {
      if (unclosed > 0) {
        --unclosed;
      } else {
        ++unopened;
      }
    }
  }
  shown += QString(unopened + 1, kFirstStrongIsolate);
  shown += piece;
  shown += QString(unclosed + 1, kPopDirectionalIsolate);
}

// A text with none of these reads left to right as it is; any of them can
// turn the paragraph or the sentence around it.
bool CanTurnDirection(const QString& text) {
  for (const char32_t code : text.toUcs4()) {
    switch (QChar::direction(code)) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirAN:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirLRE:
      case QChar::DirLRO:
      case QChar::DirPDF:
      case QChar::DirRLI:
      case QChar::DirLRI:
      case QChar::DirFSI:
      case QChar::DirPDI:
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

QString FailureBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

QString FailureDisplayText(const QString& text) {
  // Left alone, the text is what a screen reader and a braille line get.
  if (!CanTurnDirection(text)) return text;
  const qsizetype open = text.indexOf(QLatin1Char('\''));
  const qsizetype close = text.lastIndexOf(QLatin1Char('\''));
  QString shown;
  shown.reserve(text.size() + 8);
  shown += kLeftToRightMark;
  if (open < 0 || close == open) {
    AppendMarkingParagraphs(shown, text);
    return shown;
  }
  const QStringView whole(text);
  AppendMarkingParagraphs(shown, whole.left(open + 1));
  // An isolate ends at a paragraph break: each line of the quotation gets
  // its own.
  qsizetype start = open + 1;
  for (qsizetype i = start; i <= close; ++i) {
    if (i < close && !IsParagraphBreak(text.at(i))) continue;
    AppendIsolated(shown, whole.mid(start, i - start));
    if (i < close) {
      shown += text.at(i);
      shown += kLeftToRightMark;
    }
    start = i + 1;
  }
  AppendMarkingParagraphs(shown, whole.mid(close));
  return shown;
}

QString LastResortText(const std::exception& failure) {
  const auto* known = dynamic_cast<const Exception*>(&failure);
  const auto [module, offset] = ModuleAndOffset(known ? known->Address() : nullptr);
  const QString message = QString::fromUtf8(failure.what());
  const bool addPeriod = !message.isEmpty() && message.back() != QLatin1Char('.');
  return QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n")
      .arg(ClassNameOf(failure), module,
           QStringLiteral("%1")
               .arg(static_cast<qulonglong>(offset), 8, 16, QLatin1Char('0'))
               .toUpper(),
           message, addPeriod ? QStringLiteral(".") : QString());
}

}  // namespace toolkit
