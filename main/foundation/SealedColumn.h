#pragma once
// A text column that holds a password for another service (the FTP server's
// PWDFTP): sealed through the secret store at every post, whatever window
// wrote it. Readers open it with secrets::Open.
#include <QString>

namespace ds {
class DataSet;
}

// Chains onto the dataset's beforePost: a filled value not sealed yet is sealed,
// when the column has room for the sealed form (an older VARCHAR(30) has not).
void SealColumnOnPost(ds::DataSet& dataSet, const QString& column);
