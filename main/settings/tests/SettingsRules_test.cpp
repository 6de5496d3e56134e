// Rules of the settings dialog without windows.
#include <gtest/gtest.h>

#include "SettingsRules.h"

TEST(SettingsRules, IPv4Addresses) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"192.168.1.10", true}, {"0.0.0.0", true},    {"255.255.255.255", true}, {"", true},
               {"256.1.1.1", false},   {"1.2.3", false},      {"1.2.3.4.5", false},      {"a.b.c.d", false},
               {"1.2.3.999", false},   {"1..2.3", false}};
  for (const auto& c : cases) EXPECT_EQ(settingsdlg::IsValidIPv4(c.text), c.ok) << c.text;
}

TEST(SettingsRules, EveryPageHasItsCaptionInOrder) {
  EXPECT_EQ(settingsdlg::PageCaption(0), "Generale");
  EXPECT_EQ(settingsdlg::PageCaption(12), "Mod. Curanimbus");
  EXPECT_EQ(settingsdlg::PageCaption(16), "...Altro");
  EXPECT_TRUE(settingsdlg::PageDatasets(settingsdlg::pgPassword).contains("IBPwd"));
}

TEST(SettingsRules, NewPriceListNames) {
  const struct {
    const char* typed;
    const char* table;  // "" = refused
  } cases[] = {{"listino base", "COD_LISTINO_BASE"},
               {"codice 2024", "CODICE_2024"},
               {"Cod_extra", "COD_EXTRA"},
               {"abcdefghijklmnopqrstuvwxyz0123456789", "COD_ABCDEFGHIJKLMNOPQRSTUVWXYZ0"},
               {"", ""},
               {"   ", ""},
               {"prezzi'; drop table DB", ""},
               {"listino;", ""},
               {"listino\"x", ""},
               {"perché", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(settingsdlg::NewPriceListName(QString::fromUtf8(c.typed)), QString::fromUtf8(c.table)) << c.typed;
}
