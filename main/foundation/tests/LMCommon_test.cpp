/*
 * Checks how the toolbar label setting is read and how it is applied to toolbars.
 * ReadToolbarLabelsSetting reads the user's registry and leaves its answer in shared state, which
 * ToolbarLabelsOn returns, so the fixture moves the configuration to a temporary folder and reads
 * again at the end. ApplyToolbarLabels gets the wanted state as an argument and does not depend on
 * the stored value here.
 */
#include "LMCommon.h"

#include "Folders.h"
#include "TestSupport.h"
#include "UserRegistry.h"

#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace {

class lmfoundation_LMCommon : public ::testing::Test {
protected:
  void SetUp() override { settings::setUserConfigFolder(m_home.path()); }
  void TearDown() override {
    // The folder goes back first and the setting is read after it; in the other order the last
    // test's value would stay in force for later tests.
    settings::setUserConfigFolder(QString());
    ReadToolbarLabelsSetting();
  }
  lmtest::TempDir m_home;
};

}  // namespace

TEST_F(lmfoundation_LMCommon, LabelsSettingIsTrueUnlessTheValueSaysFalse) {
  // key present? value (none = missing)
  struct Case {
    bool key;
    std::optional<bool> value;
    bool expected;
  } cases[] = {{false, {}, true}, {true, {}, true}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    settings::UserRegistry r;
    // The stored key outlives the registry object, so it is deleted to keep one case's value out
    // of the next.
    r.DeleteKey(QString::fromLatin1(ToolbarLabelsKey));
    if (c.key) {
      ASSERT_TRUE(r.OpenKey(QString::fromLatin1(ToolbarLabelsKey), true));
      if (c.value) r.WriteBool(QStringLiteral("Etichette"), *c.value);
    }
    EXPECT_EQ(ReadToolbarLabelsSetting(), c.expected) << c.key << " " << c.value.value_or(-1);
    EXPECT_EQ(ToolbarLabelsOn(), c.expected);
  }
}

TEST_F(lmfoundation_LMCommon, LabelsChangeOnlyExtendedToolbarsAndOnlyFlaggedOnesGetCaptions) {
  QWidget window;
  auto* flagged = new QToolBar(&window);
  flagged->setProperty(ToolbarCaptionProperty, true);
  auto* plain = new QToolBar(&window);
  auto* other = new QWidget(&window);  // not a toolbar: ignored
  // This starting style is neither of the two that ApplyToolbarLabels sets, so an untouched
  // toolbar can be told from a changed one.
  for (QToolBar* t : {flagged, plain}) t->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  ApplyToolbarLabels(true, flagged);
  ApplyToolbarLabels(true, plain);
  EXPECT_EQ(flagged->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  EXPECT_EQ(plain->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);  // no caption flag: unchanged

  ApplyToolbarLabels(false, flagged);
  ApplyToolbarLabels(false, plain);
  EXPECT_EQ(flagged->toolButtonStyle(), Qt::ToolButtonIconOnly);
  // Switching labels off needs no caption flag.
  EXPECT_EQ(plain->toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_TRUE(flagged->updatesEnabled());

  ApplyToolbarLabels(false, other);
  ApplyToolbarLabels(true, nullptr);
  EXPECT_TRUE(other->updatesEnabled());

  // Styled while its window holds updates off: painted again once the window
  // lets go; a toolbar that held its own updates keeps holding them.
  window.setUpdatesEnabled(false);
  // The toolbar reports its updates as off here only because the window's hold reaches its
  // children. Putting that reading back as the toolbar's own state would leave it frozen after the
  // window lets go.
  ApplyToolbarLabels(true, flagged);
  window.setUpdatesEnabled(true);
  EXPECT_TRUE(flagged->updatesEnabled());
  plain->setUpdatesEnabled(false);
  ApplyToolbarLabels(false, plain);
  EXPECT_FALSE(plain->updatesEnabled());
}
