#include "DiaryCommands.h"

#include <QDate>
#include <QTextEdit>

#include "Commands.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DiaryLine.h"
#include "NotAvailable.h"
#include "Prompter.h"
#include "RecOp.h"
#include "SqlDataSet.h"

QString DiaryCommandLine(TDMClt& dm, int tag, const QString& note) {
  const QString date = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
  const TRecOp& op = dm.RecOpState();
  switch (tag) {
    case 0: return date + QLatin1Char('\t');
    case 100: {
      const QString code = dm.OPAv() ? op.Sigla : FieldText(dm.IBIMP_CLIN, "OP_PRINC");
      return date + QLatin1Char(' ') + code.trimmed() + QLatin1Char('\t');
    }
    case 1: {
      if (note.trimmed().isEmpty()) return {};
      const QString who = dm.OPAv() && op.State.contains(TOpState::noLimitNote) ? op.Sigla.trimmed() + QLatin1Char(' ') : QString();
      return date + QLatin1Char('\t') + who + note;
    }
    default: return {};
  }
}

void BindDiaryCommands(TDMClt& dm) {
  auto write = [&dm](int tag) {
    if (dm.ReadOnly()) return;
    if (!dm.EditorClin) return ui::showMessage(QStringLiteral("Aprire la cartella clinica per scrivere nel diario"));
    QString note;
    if (tag == 1) {
      if (!DMDialogs().MemoTipiciClin) {
        RefuseNotAvailable(QStringLiteral("Inserisci Linea"));
        return;
      }
      if (!DMDialogs().MemoTipiciClin(2, 0, QStringLiteral("Inserisci Linea"), note)) return;
    }
    const QString line = DiaryCommandLine(dm, tag, note);
    if (!line.isEmpty()) AppendDiaryLine(dm.EditorClin, line, false);
  };
  dm.BindCommand(cmd::ActionClinInsertData, [write] { write(0); });
  dm.BindCommand(cmd::ActionInsDataOp, [write] { write(100); });
  dm.BindCommand(cmd::ActionClinLineaDiario, [write] { write(1); });
}
