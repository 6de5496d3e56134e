/*
 * Composes the dated diary lines and ties them to their commands. All three commands run one
 * closure, which checks the folder and the editor, asks for a note if the tag needs one, has
 * DiaryCommandLine build the text and passes it to AppendDiaryLine. An empty line means there is
 * nothing to write.
 */
#include "DiaryCommands.h"

#include <QDate>
#include <QTextEdit>

#include "Commands.h"
#include "DMShared.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DiaryLine.h"
#include "Prompter.h"
#include "RecOp.h"
#include "SqlDataSet.h"

QString DiaryCommandLine(TDMClt& dm, int tag, const QString& note) {
  const QString date = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
  const TRecOp& op = dmshared::RecOpState(dm);
  switch (tag) {
    case 0: return date + QLatin1Char('\t');
    case 100: {
      const QString code = dmshared::OPAv(dm) ? op.Sigla : FieldText(dmshared::IBIMP_CLIN(dm), "OP_PRINC");
      return date + QLatin1Char(' ') + code.trimmed() + QLatin1Char('\t');
    }
    case 1: {
      if (note.trimmed().isEmpty()) return {};
      // Both conditions are needed for the code: with Sigla "AB" the note follows the tab as "AB
      // note", otherwise as "note".
      const QString who = dmshared::OPAv(dm) && op.State.contains(TOpState::noLimitNote) ? op.Sigla.trimmed() + QLatin1Char(' ') : QString();
      return date + QLatin1Char('\t') + who + note;
    }
    default: return {};
  }
}

void BindDiaryCommands(TDMClt& dm) {
  // The commands keep copies of this closure, which refers to dm, so dm must outlive the bindings.
  auto write = [&dm](int tag) {
    if (dmshared::ReadOnly(dm)) return;
    if (!dmshared::EditorClin(dm)) return ui::showMessage(QStringLiteral("Aprire la cartella clinica per scrivere nel diario"));
    QString note;
    if (tag == 1) {
      if (!DMDialogs().MemoTipiciClin(2, 0, QStringLiteral("Inserisci Linea"), note)) return;
    }
    const QString line = DiaryCommandLine(dm, tag, note);
    if (!line.isEmpty()) AppendDiaryLine(dmshared::EditorClin(dm), line, false);
  };
  dmshared::BindCommand(dm, cmd::ActionClinInsertData, [write] { write(0); });
  dmshared::BindCommand(dm, cmd::ActionInsDataOp, [write] { write(100); });
  dmshared::BindCommand(dm, cmd::ActionClinLineaDiario, [write] { write(1); });
}
