#pragma once
// The runtime's exception classes. Every failure in the program is an
// Exception carrying a message; units derive their own classes from these.

#include <cstdint>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

// Declares an exception class that only adds its name to the hierarchy.
#define TUNEBARN_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {                   \
  public:                                      \
    using Base::Base;                          \
  }

TUNEBARN_DECLARE_EXCEPTION(EConvertError, Exception);
TUNEBARN_DECLARE_EXCEPTION(EAssignError, EConvertError);
TUNEBARN_DECLARE_EXCEPTION(EIntError, Exception);
TUNEBARN_DECLARE_EXCEPTION(EDivByZero, EIntError);
TUNEBARN_DECLARE_EXCEPTION(EIntOverflow, EIntError);
TUNEBARN_DECLARE_EXCEPTION(ERangeError, EIntError);
TUNEBARN_DECLARE_EXCEPTION(EMathError, Exception);
TUNEBARN_DECLARE_EXCEPTION(EInvalidOp, EMathError);
TUNEBARN_DECLARE_EXCEPTION(EZeroDivide, EMathError);
TUNEBARN_DECLARE_EXCEPTION(EOverflow, EMathError);
TUNEBARN_DECLARE_EXCEPTION(EListError, Exception);
TUNEBARN_DECLARE_EXCEPTION(EOutOfMemory, Exception);
TUNEBARN_DECLARE_EXCEPTION(EOutOfResources, Exception);
// A stream failure; one that a system error caused carries its I/O result
// code (IOResultCode in Streams.h), the others 0.
class EStreamError : public Exception {
public:
  explicit EStreamError(std::string message, std::int32_t errorCode = 0)
      : Exception(std::move(message)), FErrorCode(errorCode) {}
  std::int32_t ErrorCode() const noexcept { return FErrorCode; }

private:
  std::int32_t FErrorCode;
};
TUNEBARN_DECLARE_EXCEPTION(EFCreateError, EStreamError);
TUNEBARN_DECLARE_EXCEPTION(EFOpenError, EStreamError);
TUNEBARN_DECLARE_EXCEPTION(EReadError, EStreamError);
TUNEBARN_DECLARE_EXCEPTION(EWriteError, EStreamError);
TUNEBARN_DECLARE_EXCEPTION(EClassNotFound, EReadError);
TUNEBARN_DECLARE_EXCEPTION(EPropertyError, Exception);
TUNEBARN_DECLARE_EXCEPTION(EComponentError, Exception);
TUNEBARN_DECLARE_EXCEPTION(EThread, Exception);
TUNEBARN_DECLARE_EXCEPTION(EInOutError, Exception);
TUNEBARN_DECLARE_EXCEPTION(EInvalidOperation, Exception);

// Raised instead of trapping: every division whose divisor may be 0 checks.
[[noreturn]] void RaiseDivByZero();
[[noreturn]] void RaiseIntOverflow();

// The standard texts the runtime uses for its own failures.
inline constexpr const char* SDivByZero = "Division by zero";
inline constexpr const char* SIntOverflow = "Integer overflow";
inline constexpr const char* SOutOfMemory = "Out of memory";
inline constexpr const char* SOutOfResources = "Not enough timers available";
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SDuplicateString = "String list does not allow duplicates";
inline constexpr const char* SSortedListError = "Operation not allowed on sorted string list";
