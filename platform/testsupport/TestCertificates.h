#pragma once
// A test certificate authority and a server certificate for hostName and
// 127.0.0.1, written into folder as ca.pem, server.pem and server.key (PEM).
// Shared by the loopback servers that speak TLS (FakeHttpsServer, SmtpSink).
#include <QString>

namespace lmtest {

bool makeTestCertificates(const QString& folder, const QString& hostName);

}  // namespace lmtest
