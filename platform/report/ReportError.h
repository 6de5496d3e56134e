#pragma once
// Errors of the report layer, with an Italian message for the user.
#include "LmError.h"

namespace rpt {

// A template that cannot be read (another program's, truncated, a newer
// version) or a property value that is not valid.
class FormatError : public lm::Error {
public:
  using lm::Error::Error;
};

// An expression that cannot be parsed; the message names the object.
class ExpressionError : public lm::Error {
public:
  using lm::Error::Error;
};

}  // namespace rpt
