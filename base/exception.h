// The failure family of the program. A failure carries a message and nothing
// else that the program acts on; the code address at which it was raised is
// kept only for the last-resort report that a failure before start-up gets.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  // The class name as a user-facing report names it ("EConvertError").
  virtual const char* ClassName() const noexcept { return "Exception"; }
  // Code address in the function that raised the failure.
  const void* Address() const noexcept { return address_; }

 protected:
  Exception(std::string message, const void* address);

 private:
  std::string message_;
  const void* address_;
};

// A text that is not a valid amount.
class EConvertError : public Exception {
 public:
  explicit EConvertError(std::string message);
  const char* ClassName() const noexcept override { return "EConvertError"; }
};

// The silent failure: it ends a command and the failure display drops it.
class EAbort : public Exception {
 public:
  explicit EAbort(std::string message = "Operation aborted");
  const char* ClassName() const noexcept override { return "EAbort"; }
};
