#pragma once
// The cloud REST protocol: one HTTPS POST of a JSON object to a path under the
// cloud's base address, answered by {"codice", "response_message", "dati"}.
#include "Json.h"
#include "LmError.h"

// A refusal the library raises (Italian message).
class ECloudError : public lm::Error {
public:
  using lm::Error::Error;
};

// Local reply codes.
constexpr int kCodiceNoAnswer = 500;   // no answer, or one that is no JSON object
constexpr int kCodiceFtp = 20;         // the FTP transfer failed
constexpr int kCodiceMeasure = 10;     // the file to upload could not be measured
constexpr int kCodiceGone = 14;        // the cloud no longer has the thing

// Posts body to ServerRestUrl() + path and returns the reply; never raises for
// want of an answer: an empty or non-JSON answer gives
// {"codice": 500, "response_message": "errore interno del server"}.
// First reads the practice's account data when not read yet.
json::Object PostJson(const QString& path, const json::Object& body);

// A new body with "user_studio" and "pwd_studio".
json::Object StudioBody();
// The first element of "dati" (or "dati" itself when it is one object); an
// empty handle when there is none.
json::Object FirstDati(const json::Object& reply);
// {"codice": 500, "response_message": "errore interno del server"}
json::Object NoAnswerReply();
