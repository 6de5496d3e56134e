#include <gtest/gtest.h>

#include <QApplication>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOption>
#include <QToolBar>

#include "StandardIcons.h"

// The same look (same style underneath), each icon read once and handed out
// again; a second call does not wrap the style twice.
TEST(StandardIcons, SameStyleIconsReadOnce) {
  const QString name = QApplication::style()->name();
  ui::CacheStandardIcons();
  QStyle* style = QApplication::style();
  ui::CacheStandardIcons();
  EXPECT_EQ(QApplication::style(), style);
  auto* proxy = qobject_cast<QProxyStyle*>(style);
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->baseStyle()->name(), name);

  const QIcon a = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
  QToolBar bar;
  QStyleOption plain;  // what a tool bar passes
  plain.initFrom(&bar);
  const QIcon b = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &plain, &bar);
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a.cacheKey(), b.cacheKey());
  EXPECT_NE(a.cacheKey(), style->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton).cacheKey());
}
