/*
 * Keeps the picture behind the clinical chart in step with the IMMAGINE_SFONDO text of the folder
 * row. Choosing or removing a picture writes the row first, and CaricaSfondoCartella then reads it
 * back into the chart control. Zoom, opacity and the show toggle go the other way: they change the
 * control, and SalvaSfondoCartella stores what it now holds. Both directions write through
 * WriteFolderBackground, which commits. BindChartBackgroundCommands creates the state object that
 * remembers the local file, and UpdateChartBackgroundCommands sets the actions from the current
 * patient, chart and rows.
 */
#include "ChartBackground.h"

#include <QAction>
#include <QFileInfo>
#include <QPixmap>
#include <QScopeGuard>

#include "ImagesContext.h"
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "ImageRules.h"
#include "LogFile.h"
#include "Prompter.h"
#include "SmallDialogs.h"
#include "SqlDataSet.h"
#include "FbDatabase.h"

namespace images {

namespace {

// The data module's background state (curfilecartella), a child of the data module.
class TChartBackgroundState : public QObject {
public:
  explicit TChartBackgroundState(QObject* parent) : QObject(parent) {
    // state() finds the object by this name, so the two strings must stay equal.
    setObjectName(QStringLiteral("ChartBackgroundState"));
  }
  QString curfilecartella;
};

// By name and dynamic type: the class has no meta-object of its own, so findChild
// by type alone would take any child of the data module.
TChartBackgroundState* state(TImagesContext& dm) {
  return dynamic_cast<TChartBackgroundState*>(
      dm.Owner().findChild<QObject*>(QStringLiteral("ChartBackgroundState"), Qt::FindDirectChildrenOnly));
}

// The commands that write the folder or the chart's picture test this first: the dataset must
// exist, be open and have a row.
bool folderRow(TImagesContext& dm) { return dm.Folder() && dm.Folder()->active() && !dm.Folder()->isEmpty(); }

TSfondoCartella stored(TImagesContext& dm) { return ReadSfondoCartella(FieldText(dm.Folder(), "IMMAGINE_SFONDO")); }

void dropBackground(IDentalChart& chart) {
  if (chart.PictureId() > 0 || chart.PictureShown()) chart.ResetPictureContainer();
}

// True only with a non-null chart, which lets a caller use the chart after testing this result.
bool hasBackground(TImagesContext& dm) {
  IDentalChart* chart = dm.DentalChart();
  return dm.CurId() > 0 && chart && chart->PictureId() > 0;
}

// A chosen image becomes the folder's background alone (position and opacity
// take their defaults), applied and shown.
void takeImage(TImagesContext& dm, int id) {
  // The row must be written before the load, because CaricaSfondoCartella takes the picture from
  // the row and not from the id given here. An id of 0 or less clears the column.
  WriteFolderBackground(dm, id > 0 ? QString::number(id) : QString());
  CaricaSfondoCartella(dm);
  if (IDentalChart* chart = dm.DentalChart(); chart && chart->PictureId() > 0) chart->SetShowPictureContainer(true);
}

void fromPatientImages(TImagesContext& dm) {
  if (dm.CurId() <= 0 || !folderRow(dm)) return;
  if (!DMDialogs().ImgSeleziona) return DialogMissing("TImgSelezionaDlg");  // a program without the image windows
  if (!dm.Images()->active()) dm.Images()->open();
  const int current = stored(dm).id;
  int chosen = current;
  if (!DMDialogs().ImgSeleziona(nullptr, chosen, true, true)) return;
  // Only a different image rewrites the row. Confirming the one already in use reloads it with its
  // stored position and opacity, which takeImage would put back to their defaults, and makes it
  // visible.
  if (chosen != current) takeImage(dm, chosen);
  else {
    CaricaSfondoCartella(dm);
    if (IDentalChart* chart = dm.DentalChart(); chart && chart->PictureId() > 0) chart->SetShowPictureContainer(true);
  }
}

void fromFile(TImagesContext& dm) {
  if (dm.CurId() <= 0 || !folderRow(dm)) return;
  if (!dm.Images()->active()) dm.Images()->open();
  const QString file = ui::openFileName(
      QString(), QStringLiteral("Immagini (*.jpg *.jpeg *.bmp *.png *.tif *.tiff *.gif);;Tutti i file (*)"),
      QStringLiteral("Scelta foto da file esterno"));
  if (file.isEmpty()) return;
  // The id of the current image row is taken before and after the insertion. Only a new positive
  // id proves that a row was added; with the same id, the image that was current before would
  // become the background.
  const int before = FieldInt(dm.Images(), "AUTOID");
  if (!dm.InsertImgFromStream(QByteArray(), file, true, false)) return;
  const int after = FieldInt(dm.Images(), "AUTOID");
  if (after <= 0 || after == before) return;
  // Stored in the database (the data file's storage setting): the chart shows
  // only pictures held in files. Said, and the folder keeps no background it
  // could never show.
  if (FieldText(dm.Images(), "EXTFILE").trimmed().isEmpty()) {
    ui::error(QStringLiteral("L'immagine è stata memorizzata su database e non su file: lo sfondo della cartella "
                             "clinica supporta solo immagini su file"));
    return;
  }
  takeImage(dm, after);
}

void removeBackground(TImagesContext& dm) {
  if (!folderRow(dm)) return;
  // "No" is passed as the button, and nothing is written unless the question is confirmed.
  if (!ui::confirm(QStringLiteral("Eliminare l'immagine come sfondo della cartella clinica?"), ui::Button::No)) return;
  WriteFolderBackground(dm, QString());
  CaricaSfondoCartella(dm);
  if (IDentalChart* chart = dm.DentalChart()) chart->SetShowPictureContainer(false);
}

// Tag 0 zoom in, 1 out, 2 opacity up, 3 down; then stored.
void zoomOrFade(TImagesContext& dm, int tag) {
  IDentalChart* chart = dm.DentalChart();
  if (!chart || !folderRow(dm)) return;
  switch (tag) {
    case 0:
    // Tags 0 and 1 differ only in the flag: 0 passes true and enlarges, 1 passes false and
    // shrinks. Below, tag 2 raises the opacity and any other tag lowers it.
    case 1: chart->ResizePictureContainer(tag == 0); break;
    default: chart->SetInitPictureOpacity(StepOpacity(chart->PictureOpacity(), tag == 2));
  }
  // Must follow the change, since the values to store are read back from the chart control.
  SalvaSfondoCartella(dm);
}

void toggleShown(TImagesContext& dm) {
  IDentalChart* chart = dm.DentalChart();
  if (!chart || !folderRow(dm)) return;
  chart->SetShowPictureContainer(!chart->PictureShown());
  SalvaSfondoCartella(dm);
}

// The chart rows' X and Y cleared with their own rules quiet: the current row
// (all false) or every row of the folder.
void putBack(TImagesContext& dm, bool all) {
  ds::SqlDataSet& rows = *dm.ChartRows();
  if (!rows.active() || rows.isEmpty()) return;
  if (all && !ui::confirm(QStringLiteral("Riposizione tutte le prestazioni sulle zone sensibili?"))) return;
  // Clears the row under the cursor. A tag of -1 keeps the dataset's own rules quiet while X and Y
  // are set to null.
  auto clear = [&rows] {
    const int tag = rows.tag();
    rows.setTag(-1);
    // Runs on an exception too. A row still being edited is cancelled while the tag is still -1,
    // so the rules stay quiet for that as well. A tag that was already -1 on entry becomes 0, so
    // that the rules do not stay switched off.
    const auto restore = qScopeGuard([&rows, tag] {
      if (rows.state() != ds::State::Browse) rows.cancel();
      rows.setTag(tag == -1 ? 0 : tag);
    });
    rows.edit();
    SetColumn(rows, "X", QVariant());
    SetColumn(rows, "Y", QVariant());
    rows.post();
  };
  if (all) {
    rows.disableControls();
    // The guard ends with this block, so the controls are enabled again before the rows are closed
    // and reopened, even if a row fails to post.
    const auto enable = qScopeGuard([&rows] { rows.enableControls(); });
    for (rows.first(); !rows.eof(); rows.next()) clear();
  } else {
    clear();
  }
  // The rows are read again before the chart rebuilds its collection, so that the symbols are made
  // from the cleared positions.
  rows.close();
  rows.open();
  if (IDentalChart* chart = dm.DentalChart()) chart->CreaCollection();
}

// A picture of the whole chart at its size plus 5 pixels, never beyond the desktop.
void zoomChart(TImagesContext& dm) {
  IDentalChart* chart = dm.DentalChart();
  if (!chart) return;
  const QImage picture = chart->CreaPicture();
  if (picture.isNull()) return;
  ShowPicturePreview(QPixmap::fromImage(picture), false);
}

}  // namespace

// Empty until BindChartBackgroundCommands has created the state object.
QString CurFileCartella(TImagesContext& dm) {
  const TChartBackgroundState* s = state(dm);
  return s ? s->curfilecartella : QString();
}

void WriteFolderBackground(TImagesContext& dm, const QString& text) {
  if (!folderRow(dm)) return;
  ds::SqlDataSet& cart = *dm.Folder();
  const int tag = cart.tag();
  cart.setTag(-1);
  // Every exit from here on passes through this guard. If post throws, the edit is cancelled under
  // the quiet tag, and only then is the tag restored; an entry tag of -1 is turned into 0.
  const auto restore = qScopeGuard([&dm, &cart, tag] {
    if (cart.state() == ds::State::Edit) cart.cancel();
    cart.setTag(tag == -1 ? 0 : tag);
    dm.SetOperating(false);
  });
  // A row that is already being edited is not put into edit again; its pending changes are posted
  // together with the background.
  if (cart.state() == ds::State::Browse) cart.edit();
  SetColumn(cart, "IMMAGINE_SFONDO", text.isEmpty() ? QVariant() : QVariant(text));
  cart.post();
  // The retaining commit makes the change permanent but keeps the transaction's context, so work
  // on the open datasets can go on.
  if (db::Transaction* tr = cart.transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

// Reads the stored text, finds the local file and sets up the chart control. Each failing step
// ends with the picture reset, so the chart never goes on showing the picture of the folder that
// was open before.
void CaricaSfondoCartella(TImagesContext& dm) {
  IDentalChart* chart = dm.DentalChart();
  if (!chart) return;
  TChartBackgroundState* st = state(dm);
  try {
    const TSfondoCartella s = stored(dm);
    // Id 0 means that the folder has no background, which is a normal case and writes no log line.
    if (s.id == 0) {
      dropBackground(*chart);
      return;
    }
    const QString file = dm.LocalImageFile(s.id);
    if (st) st->curfilecartella = file;
    if (file.isEmpty() || !QFileInfo::exists(file)) {
      // A folder whose picture is gone shows no picture rather than the last folder's one.
      WriteLogLine(QStringLiteral("Immagine di sfondo %1 non trovata: %2").arg(s.id).arg(file), QStringLiteral("messaggi"));
      dropBackground(*chart);
      return;
    }
    // The old picture is hidden before the id, position and opacity change, so that it is not seen
    // with the values of the new one. The stored shown state is applied last, once the file has
    // been read.
    if (chart->PictureShown()) chart->SetShowPictureContainer(false);
    chart->SetPictureId(s.id);
    chart->SetPicturePos(QPoint(s.x, s.y));
    chart->SetInitPictureOpacity(AppliedOpacity(s.opacity));
    if (!chart->SetPictureContainer(file)) {
      WriteLogLine(QStringLiteral("Immagine di sfondo %1 non leggibile: %2").arg(s.id).arg(file), QStringLiteral("messaggi"));
      // The id and position were already set above; the reset takes them back, so hasBackground
      // does not report a picture that could not be read.
      chart->ResetPictureContainer();
      return;
    }
    // Only the value 1 shows the picture; any other number leaves it loaded but hidden.
    chart->SetShowPictureContainer(s.shown == 1);
  } catch (const std::exception& e) {
    // An exception can come after some of the values were set, so the control is emptied before
    // the message appears.
    chart->ResetPictureContainer();
    ui::error(QString::fromUtf8(e.what()));
  }
}

void SalvaSfondoCartella(TImagesContext& dm) {
  IDentalChart* chart = dm.DentalChart();
  if (!chart) return;
  const QPoint pos = chart->PicturePos();
  // The shown state is stored as 1 or 0, the form that CaricaSfondoCartella compares with 1 when
  // it loads.
  WriteFolderBackground(
      dm, WriteSfondoCartella({chart->PictureId(), pos.x(), pos.y(), chart->PictureOpacity(), chart->PictureShown() ? 1 : 0}));
}

void BindChartBackgroundCommands(TImagesContext& dm) {
  // Created once, however often the commands are bound; its parent owns it and deletes it.
  if (!state(dm)) new TChartBackgroundState(&dm.Owner());
  auto bind = [&dm](const char* name, const char* caption, int tag, std::function<void()> fn) {
    QAction* a = dm.Action(QString::fromLatin1(name));
    // A caption that the action already has is kept, and the one given here only fills an empty
    // text.
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(caption));
    a->setProperty("Tag", tag);
    dm.BindCommand(name, std::move(fn));
  };
  bind("ActionRxClinAddSfondo", "Scelta foto da immagini paziente", 0, [&dm] { fromPatientImages(dm); });
  bind("ActionRxClinAddSfondo2", "Scelta foto da file esterno", 0, [&dm] { fromFile(dm); });
  bind("ActionRxClinDelSfondo", "Rimuovi immagine", 0, [&dm] { removeBackground(dm); });
  bind("ActionRxMostraImmagine", "Mostra/Nascondi Immagine", 0, [&dm] { toggleShown(dm); });
  dm.Action("ActionRxMostraImmagine")->setCheckable(true);
  // The position in this table is the tag that zoomOrFade switches on, so changing the order would
  // change what each command does.
  const std::pair<const char*, const char*> steps[] = {{"ActionRxClinZoompiu", "Zoom +"},
                                                       {"ActionRxClinZoomMeno", "Zoom -"},
                                                       {"ActionRxClinOpacitaPiu", "Opacità +"},
                                                       {"ActionRxClinOpacitaMeno", "Opacità -"}};
  // Each command copies its own tag, as the loop variable is gone when the command runs. The
  // context is held by reference and must outlive the commands.
  for (int tag = 0; tag < 4; ++tag)
    bind(steps[tag].first, steps[tag].second, tag, [&dm, tag] { zoomOrFade(dm, tag); });
  bind("ActionRXClinDiagnosi", "Mostra/Nascondi Diagnosi", 0, [&dm] {
    if (IDentalChart* chart = dm.DentalChart()) chart->SetDiagPazVisible(!chart->GetDiagPazVisible());
  });
  dm.Action("ActionRXClinDiagnosi")->setCheckable(true);
  bind("ActionClinEliminaXY", "Riposiziona sulle zone sensibili", 0, [&dm] { putBack(dm, false); });
  bind("ActionClinEliminaXYAll", "Riposiziona tutte le prestazioni sulle zone sensibili", 1, [&dm] { putBack(dm, true); });
  bind("ActionZoomClinica", "Zoom..", 0, [&dm] { zoomChart(dm); });
  dm.Action("ActionZoomClinica")->setToolTip(QStringLiteral("Zoom cartella clinica"));
}

void UpdateChartBackgroundCommands(TImagesContext& dm) {
  const bool patient = dm.CurId() > 0;
  IDentalChart* chart = dm.DentalChart();
  const bool background = hasBackground(dm);
  // The chart pointer may be null, but it is used only when background is true, and hasBackground
  // has then checked it.
  const bool shown = background && chart->PictureShown();
  for (const char* n : {"ActionRxClinAddSfondo", "ActionRxClinAddSfondo2"})
    dm.Action(QString::fromLatin1(n))->setEnabled(patient);
  QAction* show = dm.Action("ActionRxMostraImmagine");
  QAction* del = dm.Action("ActionRxClinDelSfondo");
  const char* const steps[] = {"ActionRxClinZoompiu", "ActionRxClinZoomMeno", "ActionRxClinOpacitaPiu",
                               "ActionRxClinOpacitaMeno"};
  del->setEnabled(background);
  // In the chart section, commands that have no use are hidden. Elsewhere they stay visible and
  // are disabled instead, so each branch sets both properties; otherwise a state left by the other
  // branch would remain.
  if (dm.ChartSection()) {
    show->setVisible(background);
    show->setEnabled(true);
    show->setChecked(background && shown);
    for (const char* n : steps) {
      dm.Action(QString::fromLatin1(n))->setVisible(shown);
      dm.Action(QString::fromLatin1(n))->setEnabled(true);
    }
  } else {
    show->setVisible(true);
    show->setEnabled(background);
    show->setChecked(shown);
    for (const char* n : steps) {
      dm.Action(QString::fromLatin1(n))->setVisible(true);
      dm.Action(QString::fromLatin1(n))->setEnabled(shown);
    }
  }
  if (chart) {
    QAction* diag = dm.Action("ActionRXClinDiagnosi");
    diag->setEnabled(patient && chart->GetDiagPazExists());
    diag->setChecked(chart->GetDiagPazVisible());
  }
  // Putting symbols back changes the chart rows, so it also needs a context that is not read-only
  // and at least one row.
  for (const char* n : {"ActionClinEliminaXY", "ActionClinEliminaXYAll"})
    dm.Action(QString::fromLatin1(n))->setEnabled(patient && !dm.ReadOnly() && dm.ChartRows()->active() && !dm.ChartRows()->isEmpty());
}

}  // namespace images
