#pragma once
// Fonts as settings rows and the per-user store keep them: "%s,%d,%d%d%d%d,%s" =
// name, size in points, bold/italic/underline/strike-out flags, colour name.
// QFont carries no colour, so the colour travels beside it as a TColor.
#include "FoundationError.h"

#include <QColor>
#include <QFont>
#include <QString>

// A colour as the stored texts write it: 0x00BBGGRR, or a system colour 0xFF0000nn.
using TColor = qint32;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = TColor(0xFF000008);
constexpr TColor clBtnFace = TColor(0xFF00000F);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// A text that cannot be converted ("Invalid string to font conversion", or an integer).
class EConvertError : public EFoundationError {
public:
  using EFoundationError::EFoundationError;
};

// "clRed" for a named colour, "$00BBGGRR" otherwise.
QString ColorToString(TColor color);
// A colour name, or an integer (decimal, "$hex", "0xhex"); throws EConvertError.
TColor StringToColor(const QString& text);
// System colours take the application palette's colour for the nearest role.
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);

QString FontToString(const QFont& font, TColor color);
// Throws EConvertError for a malformed text; on error font and color are unchanged.
void StringToFont(const QString& text, QFont& font, TColor& color);
