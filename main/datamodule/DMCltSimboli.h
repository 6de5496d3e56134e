#pragma once
// Chart backgrounds and symbol pictures: the conversion of a stored picture to
// the PNG with transparency the chart draws.
#include <QByteArray>
#include <QString>

// Bits per pixel of a stored picture as its file says (BMP, PNG); for other
// kinds the decoded depth (24 for an opaque true-colour picture); 0 when unreadable.
int StoredBitDepth(const QByteArray& bytes);

// The PNG of a stored picture with one colour made fully transparent: black, or
// for a symbol whose picture is 24-bit RGB the colour of its top-left pixel.
// Empty when the picture cannot be decoded.
QByteArray TransparentPng(const QByteArray& stored, bool symbol);

