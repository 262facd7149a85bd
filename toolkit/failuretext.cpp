/*
 * Words the two failure reports and shows nothing itself. The ordinary one only settles the
 * message's final period, while the last-resort one also names the exception's class and where it
 * arose. An exception not derived from Exception carries no address, so it is reported against the
 * program's own file at offset zero.
 */
#include "toolkit/failuretext.h"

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
  // The demangler allocates its result with malloc, hence free as the deleter; if it fails, the
  // mangled name is reported.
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
    // Address 0x7f0000001234 in a module based at 0x7f0000000000 gives 0x1234, wherever the module
    // was loaded.
    return {module,
            reinterpret_cast<quintptr>(address) - reinterpret_cast<quintptr>(info.dli_fbase)};
  }
  return {QFileInfo(QCoreApplication::applicationFilePath()).fileName(), 0};
}

}  // namespace

QString FailureBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

QString LastResortText(const std::exception& failure) {
  const auto* known = dynamic_cast<const Exception*>(&failure);
  const auto [module, offset] = ModuleAndOffset(known ? known->Address() : nullptr);
  const QString message = QString::fromUtf8(failure.what());
  const bool addPeriod = !message.isEmpty() && message.back() != QLatin1Char('.');
  // One arg call fills all five places in a single pass, so a "%1" inside the message stays as it
  // is. Offset 0x1a2b reads 00001A2B.
  return QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n")
      .arg(ClassNameOf(failure), module,
           QStringLiteral("%1")
               .arg(static_cast<qulonglong>(offset), 8, 16, QLatin1Char('0'))
               .toUpper(),
           message, addPeriod ? QStringLiteral(".") : QString());
}

}  // namespace toolkit
