#pragma once
// The base of the suite's errors that carry a message for the user (Italian,
// or Firebird's own): the message as QString for the window that shows it, and
// as UTF-8 in what() for logs. Catch lm::Error where any of them may arrive.
#include <QString>
#include <stdexcept>

namespace lm {

class Error : public std::runtime_error {
public:
  explicit Error(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  QString message() const { return m_message; }

private:
  QString m_message;
};

}  // namespace lm
