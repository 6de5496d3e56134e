// The view commands of the appointment-book window: time range, privacy,
// memo, drag and drop settings, delete, first and last row of the day.
#include <QToolBar>

#include "AgBook.h"
#include "DM1.h"
#include "UserRegistry.h"

using namespace agtest;

TEST(AgComandi, TimeRangePrivacyAndToggles) {
  AgBook b;
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '10:00', 'Verdi', 0)"});
  b.reload();
  // "Tutto" while all keeps all; the same half twice returns to all.
  struct Step {
    const char* action;
    TShowOrary after;
    const char* checked;
  } steps[] = {{"ActionOrTutto", dsAll, "ActionOrTutto"},
               {"ActionOrMattina", dsMorning, "ActionOrMattina"},
               {"ActionOrMattina", dsAll, "ActionOrTutto"},
               {"ActionOrPomeriggio", dsAfternoon, "ActionOrPomeriggio"},
               {"ActionOrMattina", dsMorning, "ActionOrMattina"},
               {"ActionOrTutto", dsAll, "ActionOrTutto"}};
  for (const Step& s : steps) {
    w.Action(s.action)->trigger();
    EXPECT_EQ(DM1->FShowOrary, s.after) << s.action;
    EXPECT_TRUE(w.Action(s.checked)->isChecked()) << s.action;
  }
  // Privacy hides the names and shows them again.
  b.view()->CurData = kMonday;
  w.Action("ActionVisNomi")->trigger();
  b.reload();
  EXPECT_EQ(b.view()->CellText(2, 1), "***");
  w.Action("ActionVisNomi")->trigger();
  b.reload();
  EXPECT_EQ(b.view()->CellText(2, 1), "Verdi");
  w.AggiornaComandi();
  EXPECT_TRUE(w.Action("ActionVisNomi")->isChecked());
  // Drag and drop and the memo are saved for the next start.
  const bool memo = ShowMemo;
  w.Action("ActionDrag")->trigger();
  w.Action("ActionShowmemo")->trigger();
  EXPECT_FALSE(IsDrag);
  EXPECT_EQ(ShowMemo, !memo);
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(QString::fromLatin1(kAgendaKey)));
  EXPECT_FALSE(reg.ReadBool("IsDrag"));
  settings::UserRegistry setup;
  ASSERT_TRUE(setup.OpenKeyReadOnly("\\Software\\quor software\\Vudive Zir\\Setup\\"));
  EXPECT_EQ(setup.ReadBool("ShowMemo"), !memo);
  w.Action("ActionDrag")->trigger();
  w.Action("ActionShowmemo")->trigger();
  EXPECT_TRUE(IsDrag);
  // A toolbar hidden and shown again.
  w.Action("ActionBarraColori")->trigger();
  EXPECT_FALSE(w.Action("ActionBarraColori")->isChecked());
  w.Action("ActionBarraColori")->trigger();
  EXPECT_EQ(w.Action("ActionBarraColori")->isChecked(), w.TBXColori->isVisible());
}

TEST(AgComandi, DeleteAsksAndTheDaysEnds) {
  AgBook b;
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '10:00', 'Verdi', 0)"});
  b.reload();
  const auto count = [&] { return scalar(b.file, "select count(*) from ROSSI").toInt(); };
  b.focus(2, 1);
  b.prompter.answer(ui::Button::No);
  w.Action("ActionDelete")->trigger();
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(b.prompter.texts().last(), "Cancellare l'appuntamento di Verdi");
  b.prompter.answer(ui::Button::Yes);
  w.Action("ActionDelete")->trigger();
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(w.Timer1.isActive());
  // Home and End: the first and the last row of the day.
  ASSERT_EQ(w.VaiGiornata().size(), 2);
  w.VaiGiornata()[1]->trigger();
  EXPECT_EQ(b.view()->CurrentRow(), b.view()->kbmMemTable1.recordCount() - 1);
  w.VaiGiornata()[0]->trigger();
  EXPECT_EQ(b.view()->CurrentRow(), 0);
}
