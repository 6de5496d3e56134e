#pragma once
// Passwords that are only checked (operators, section passwords) are stored as salted
// Argon2id hashes. Letter case never counted in these passwords, so the hash is taken
// of the trimmed, case-folded text. A value stored before hashing was introduced (an
// upgraded or imported database) is still accepted when it matches as clear text; the
// caller then replaces it with PasswordHash(typed) (see PasswordNeedsRehash).
#include <QString>

// The form that is hashed and compared: surrounding blanks dropped, case folded.
QString PasswordNormalize(const QString& password);

// A new Argon2id hash string ("$argon2id$v=19$m=...") of the normalised password,
// at most 127 characters. Throws EFoundationError when the hash cannot be made.
QString PasswordHash(const QString& password);

// Whether a stored value is one of our hashes (else it is clear text).
bool IsPasswordHash(const QString& stored);

// Whether typed matches stored, ignoring letter case and surrounding blanks: against
// the hash, or, for a value still in clear, against the text. An empty (or NULL)
// stored value means no password and matches only an empty typed one.
bool PasswordMatches(const QString& typed, const QString& stored);

// Whether a stored value that typed has just matched should be rewritten: a clear
// non-empty value, or a hash made with weaker settings than today's.
bool PasswordNeedsRehash(const QString& stored);

// The case-keeping pair, for the section passwords (and the other passwords whose letter
// case counts): the hash is taken of the text as typed. A value still in clear matches
// only the same text (stored blanks around it dropped); an empty stored value matches
// only an empty typed one.
QString FilePasswordHash(const QString& password);
bool FilePasswordMatches(const QString& typed, const QString& stored);
bool FilePasswordNeedsRehash(const QString& stored);

// The access password of a patient data file (IMPOSTAZIONI.PASSWD), the same rule in
// the main and the summaries programs: letter case never counts. The hash is taken of
// the case-folded text (typed blanks kept). A hash stored before case stopped counting
// was taken of the text as typed: it is still matched so, and then *rehash says that the
// stored value should become DataFilePasswordHash(typed). A value still in clear matches
// ignoring case (stored blanks dropped) and asks for a hash too.
QString DataFilePasswordHash(const QString& password);
bool DataFilePasswordMatches(const QString& typed, const QString& stored, bool* rehash = nullptr);
// Whether the password a data-file list carries for a file (table DB, "pwd file")
// opens it without asking: the file has none, the list holds the same stored form,
// or the list holds the clear text of an older row that matches (any letter case).
bool FilePasswordKnown(const QString& listed, const QString& stored);
