/*
 * Checks the text form of a font and its colour, "family,size,styles,colour", in both directions.
 * The styles are four digits of 0 or 1, the first for bold, the others for italic, underline and
 * strikeout.
 */
#include "FontText.h"

#include <gtest/gtest.h>

TEST(lmfoundation_FontText, RoundTripTahomaBoldRed) {
  QFont f("Tahoma", 10);
  f.setBold(true);
  const QString s = FontToString(f, clRed);
  EXPECT_EQ(s, "Tahoma,10,1000,clRed");
  QFont g;
  TColor c = clBlack;
  StringToFont(s, g, c);
  EXPECT_EQ(g.family(), "Tahoma");
  EXPECT_EQ(g.pointSize(), 10);
  EXPECT_TRUE(g.bold());
  EXPECT_FALSE(g.italic() || g.underline() || g.strikeOut());
  EXPECT_EQ(c, clRed);
}

TEST(lmfoundation_FontText, StylesAndColourForms) {
  QFont g;
  TColor c = 0;
  StringToFont("Arial,12,0111,$00123456", g, c);
  EXPECT_FALSE(g.bold());
  EXPECT_TRUE(g.italic() && g.underline() && g.strikeOut());
  EXPECT_EQ(c, 0x123456);
  EXPECT_EQ(FontToString(g, c), "Arial,12,0111,$00123456");

  StringToFont("Arial,9,0000,clBtnFace", g, c);
  EXPECT_EQ(c, clBtnFace);
  // As 32 bits this is $FF00000F.
  StringToFont("Arial,9,0000,-16777201", g, c);  // the same system colour as an integer
  EXPECT_EQ(c, clBtnFace);
  StringToFont("Arial,9,0000,clLtGray", g, c);
  // Both names share one value, so the text written back may differ from the one read.
  EXPECT_EQ(ColorToString(c), "clSilver");
  EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
  // TColor keeps red in the lowest byte, so the order is reversed.
  EXPECT_EQ(QColorToColor(QColor(0x12, 0x34, 0x56)), 0x563412);
}

TEST(lmfoundation_FontText, MalformedTextsRaiseAndLeaveTheFont) {
  // Too few fields, or three or five style digits instead of four.
  const char* invalid[] = {"Tahoma", "Tahoma,10", "Tahoma,10,100,clRed", "Tahoma,10,10000,clRed", ""};
  for (const char* t : invalid) {
    QFont g("Courier", 8);
    TColor c = clBlue;
    try {
      StringToFont(t, g, c);
      ADD_FAILURE() << t;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.message(), "Invalid string to font conversion") << t;
    }
    // Nothing may be assigned before the whole text is accepted.
    EXPECT_EQ(g.family(), "Courier");
    EXPECT_EQ(c, clBlue);
  }
  QFont g;
  TColor c;
  EXPECT_THROW(StringToFont("Tahoma,dieci,1000,clRed", g, c), EConvertError);
  EXPECT_THROW(StringToFont("Tahoma,10,1000,rosso", g, c), EConvertError);
}
