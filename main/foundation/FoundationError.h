#pragma once
// Base of the errors the foundation helpers raise: an Italian (or class-library)
// message the caller shows as it stands.
#include <QString>
#include <stdexcept>

class EFoundationError : public std::runtime_error {
public:
  explicit EFoundationError(const QString& message)
      : std::runtime_error(message.toStdString()), m_message(message) {}
  QString message() const { return m_message; }

private:
  QString m_message;
};
