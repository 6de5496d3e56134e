#pragma once
// For tests only (defined with the password hashes, PasswordHash.cpp): a test that
// checks many typed values against one stored hash makes that hash here. Each check
// against a hash costs what the limits stored in the hash say, and these are the
// lowest; the program's hashes and checks keep theirs, and PasswordNeedsRehash asks
// to replace such a hash. Never for a stored password.
#include <QString>

// An Argon2id hash string of text as given (not normalised, not folded).
QString LowCostPasswordHashForTests(const QString& text);
