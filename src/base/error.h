// Error values. Operations return an Error beside their result instead of
// throwing; an empty Error means success. The program's coded errors (the
// page's vocabulary) are built on these in backend/errors.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace velvo {

// What an error is made of. Subclass it for errors that carry data.
class ErrorValue {
 public:
  virtual ~ErrorValue() = default;
  virtual std::string Message() const = 0;
};

class Error {
 public:
  Error() = default;  // no error
  explicit Error(std::string message);
  explicit Error(std::shared_ptr<const ErrorValue> value) : value_(std::move(value)) {}

  // Keeps `cause` reachable; the message is the outer text only, which
  // already carries the cause's text where that matters.
  static Error Wrap(std::string message, Error cause);

  explicit operator bool() const { return value_ != nullptr; }
  std::string Message() const { return value_ ? value_->Message() : std::string(); }
  const Error* Cause() const;

  // Identity: the same constant, not merely the same text.
  bool Is(const Error& other) const { return value_ && value_ == other.value_; }

  template <class T>
  const T* As() const {
    return dynamic_cast<const T*>(value_.get());
  }

 private:
  std::shared_ptr<const ErrorValue> value_;
};

// A value together with the error of the operation that produced it.
template <class T>
struct Result {
  T value{};
  Error err;
};

// The error-detail form used in the log and as the payload of "SendError":
// "Error: " + message + line feed.
std::string ErrorDetail(const Error& err);

}  // namespace velvo
