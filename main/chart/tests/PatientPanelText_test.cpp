/*
 * Checks the HTML of a patient's phone and contact labels: empty parts are left out, and the text
 * shown stays as typed, apart from escaping.
 */
#include "PatientPanelText.h"

#include <gtest/gtest.h>

using namespace chart;

// The link drops blanks and puts +39 before a number without its own plus: 011 555 becomes
// +39011555, its leading zero kept.
TEST(lmchart_PatientPanelText, PhonesAreSkypeLinksWithTheItalianPrefixUnlessTheirOwn) {
  struct Case {
    const char *ab, *uff, *cell, *expected;
  } cases[] = {
      {"", "", "", "Nessun recapito Telefonico"},
      {" ", "", "", "Nessun recapito Telefonico"},
      {"", "", "333 1234567", "Cell. <a href=\"skype:+393331234567?call\">333 1234567</a>"},
      {"+41 22 123", "", "", "Ab. <a href=\"skype:+4122123?call\">+41 22 123</a>"},
      {"011 555", "02 777", "", "Ab. <a href=\"skype:+39011555?call\">011 555</a> Uff. <a href=\"skype:+3902777?call\">02 777</a>"},
  };
  for (const Case& c : cases) EXPECT_EQ(PhonesLabelHtml(c.ab, c.uff, c.cell), c.expected) << c.ab << c.cell;
}

TEST(lmchart_PatientPanelText, ContactsLeaveOutWhatIsMissing) {
  EXPECT_EQ(ContactsLabelHtml("", "", ""), "");
  EXPECT_EQ(ContactsLabelHtml("a@b.it", "", "A2"), "Email <a href=\"mail\">a@b.it</a> A2");
  EXPECT_EQ(ContactsLabelHtml("", "mario.r", ""), "Skype <a href=\"skype:mario.r?call\">mario.r</a>");
  // The address is escaped, so its "<" can't open a tag in the label.
  EXPECT_EQ(ContactsLabelHtml("x<y@z.it", "", ""), "Email <a href=\"mail\">x&lt;y@z.it</a>");
}
