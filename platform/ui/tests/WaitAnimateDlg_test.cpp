// The wait box: the turning mark runs only while shown, the main program's text by
// default, and "Annulla" (when offered) sets FAbort and calls the caller's hook;
// showing the box again clears FAbort.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>

#include "WaitAnimateDlg.h"

TEST(WaitAnimateDlg, AnimatesWhileShownAndAbortsOnAnnulla) {
  TWaitAnimateDlg plain;
  EXPECT_EQ(plain.Text(), TWaitAnimateDlg::DefaultText());
  EXPECT_FALSE(plain.Animating());
  plain.show();
  EXPECT_TRUE(plain.Animating());
  EXPECT_FALSE(plain.AbortButton->isVisible());
  EXPECT_FALSE(plain.ProgressBar1->isVisible());
  plain.hide();
  EXPECT_FALSE(plain.Animating());

  TWaitAnimateDlg wait(nullptr, QStringLiteral("Attendere. Preparazione del file di stampa in corso."));
  int hooks = 0;
  wait.SetAbortable([&] { ++hooks; });
  wait.ShowProgress(true);
  wait.show();
  EXPECT_TRUE(wait.AbortButton->isVisible());
  EXPECT_TRUE(wait.ProgressBar1->isVisible());
  EXPECT_FALSE(wait.FAbort);
  wait.AbortButton->click();
  EXPECT_TRUE(wait.FAbort);
  EXPECT_EQ(hooks, 1);
  wait.hide();
  wait.show();
  EXPECT_FALSE(wait.FAbort);
}
