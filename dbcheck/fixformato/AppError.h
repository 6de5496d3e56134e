#pragma once
// The text of the application's error box for a failure of any kind.
#include <QString>
#include <exception>

namespace fixformato {

// The Italian (or Firebird's) message of the suite's errors, what() otherwise.
QString ErrorText(const std::exception& e);
QString ErrorText(std::exception_ptr e);

}  // namespace fixformato
