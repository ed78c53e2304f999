/*
 * Builds Error values from plain text, or from text wrapped around a cause. Both are hidden as
 * ErrorValue subclasses, so Cause finds a wrapped cause through As and a dynamic cast.
 */
#include "base/error.h"

namespace velvo {
namespace {

class TextError : public ErrorValue {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  std::string Message() const override { return text_; }

 private:
  std::string text_;
};

class WrappedError : public TextError {
 public:
  WrappedError(std::string text, Error cause) : TextError(std::move(text)), cause_(std::move(cause)) {}
  const Error& Cause() const { return cause_; }

 private:
  Error cause_;
};

}  // namespace

Error::Error(std::string message) : value_(std::make_shared<TextError>(std::move(message))) {}

Error Error::Wrap(std::string message, Error cause) {
  return Error(std::make_shared<WrappedError>(std::move(message), std::move(cause)));
}

const Error* Error::Cause() const {
  const auto* wrapped = As<WrappedError>();
  // Returns null both for an error that was not wrapped and for one wrapped around an empty Error,
  // so callers follow only real causes.
  return wrapped && wrapped->Cause() ? &wrapped->Cause() : nullptr;
}

std::string ErrorDetail(const Error& err) { return "Error: " + err.Message() + "\n"; }

}  // namespace velvo
