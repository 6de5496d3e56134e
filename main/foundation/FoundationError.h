#pragma once
// Base of the errors the foundation helpers raise: an Italian (or class-library)
// message the caller shows as it stands.
#include "LmError.h"

class EFoundationError : public lm::Error {
public:
  using lm::Error::Error;
};
