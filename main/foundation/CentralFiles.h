#pragma once
// The connection text of a centralised data file as table DBT keeps it (column
// FILEF): enciphered with the suite's settings cipher and its fixed key. The
// data module reads it; the centralised-files dialog writes it.
#include <QByteArray>
#include <QString>

QByteArray EncodeCentralFileConnection(const QString& connection);
// False (connection emptied) when the stored bytes do not decipher.
bool DecodeCentralFileConnection(const QByteArray& stored, QString& connection);
