// The photo sets of "Immagini": the patient's sets listed and shown one at once on
// the layered view Image32 through the layout renderer, photos added by the main
// program's image commands, swapped by dragging, zoomed, dropped from the file
// manager; and the image strip of "Diario Clinico".
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFrame>
#include <QCursor>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>

#include "ArchiveRules.h"
#include "DMShared.h"
#include "DMCltCartelle.h"
#include "EsteticaDialogs.h"
#include "EsteticaDlg.h"
#include "EsteticaFoto.h"
#include "EsteticaMarkup.h"
#include "LayerView.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "RenderStatus.h"
#include "SqlDataSet.h"
#include "StatusStore.h"
#include "ThumbStrip.h"
#include "ThumbView.h"

namespace {

// The two pager pages this code tells apart: on the first the strip is filled and code 4 answers
// with a file name, on the second the sets are listed.
constexpr int kPaginaDiario = 9;
constexpr int kPaginaImmagini = 11;

void processaEventi() { QCoreApplication::processEvents(); }

// A null dataset, a missing column and a NULL value all give 0, which the callers read as no set
// or no record.
int intero(ds::DataSet* d, const char* column) {
  ds::Field* f = d ? d->findField(QString::fromLatin1(column)) : nullptr;
  return f && !f->isNull() ? f->asInteger() : 0;
}

QString testo(ds::DataSet* d, const char* column) {
  ds::Field* f = d ? d->findField(QString::fromLatin1(column)) : nullptr;
  return f ? f->asString().trimmed() : QString();
}

}  // namespace

// A pointer variable, not a plain function, so the event processing between dropped files can be
// replaced.
void (*TCartelleEstetica::ProcessaEventi)() = processaEventi;

// --- creation (step 3) and the folder's life cycle

void TCartelleEstetica::CreaRenderStatus() {
  // Ties the renderer to the view: the mouse hooks end in SetSelection, which keeps FSelection and
  // the renderer's own selection in step. The lambdas hold this, so the window must outlive the
  // view's and the renderer's callbacks.
  RenderStatus = std::make_unique<TRenderStatus>();
  TRenderStatus& r = *RenderStatus;
  r.ImgView321 = Image32;
  r.DSIMG = Source(QStringLiteral("DSImg"));
  r.DSImgDet = Source(QStringLiteral("DSImgDet"));
  // SfondoSetMouseDown, RiquadroMouseDown, FotoMouseDown and FotoMouseUp.
  r.FOnMouseDown1 = [this](imaging::Layer*, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) { SetSelection(nullptr); };
  r.FOnMouseDown2 = [this](imaging::Layer* l, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) {
    // The static_cast relies on the renderer calling this hook with slot layers alone. Pressing a
    // filled slot clears the selection, so a slot selected here is an empty one.
    auto* slot = static_cast<TMyPositionedLayer*>(l);
    SetSelection(slot->stItem && slot->stItem->Empty() ? l : nullptr);
  };
  // The photo takes the band, which moves it with the mouse; its release over
  // another slot is the renderer's swap.
  r.FOnMouseDown = [this](imaging::Layer* l, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) { SetSelection(l); };
  r.FOnMouseUp = [](imaging::Layer*, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) {};
  r.OnSwapped = [this] {
    // 2125 code 4 with no buffer: the set is shown again once the release is over.
    QTimer::singleShot(0, this, [this] { ImmagineSelezione(4, 0); });
  };
  r.DeleteImageRecord = [this](int id) {
    ds::DataSet* img = Source(QStringLiteral("DSImg"));
    if (!img) return;
    if (!img->active()) img->open();
    if (!img->locate(QStringLiteral("AUTOID"), id)) return;
    const int tag = img->tag();
    // The tag is -1000 just while remove runs; the guard puts the former value back even when
    // remove throws.
    img->setTag(-1000);
    const auto restore = qScopeGuard([img, tag] { img->setTag(tag); });
    img->remove();
  };
  Image32->onEmptyMouseDown = [this](Qt::MouseButton, const QPoint&) { SetSelection(nullptr); };
  Image32->bandRule = [this](const QRectF& o, const QRectF& n, imaging::BandHandle h, Qt::KeyboardModifiers) {
    return RenderStatus->RBResizing(o, n, h);
  };
  Image32->onBandMouseUp = [this](Qt::MouseButton b, const QPoint& pt) {
    // The release reaches the renderer when a photo is selected; a selected slot also has a band,
    // but nothing to swap.
    if (dynamic_cast<TMyBitmapLayer*>(FSelection)) RenderStatus->RBMouseUp(b, pt);
  };
  Image32->canDrop = [this](const QPointF&, const QMimeData* m) {
    // The point plays no part in this test, so an empty one will do; a drag without local files is
    // refused.
    return FDropAccettati && estetica::TDropFiles(m, QPointF()).Count() > 0;
  };
  Image32->dropped = [this](const QPointF& pt, const QMimeData* m) {
    // Paths and point are copied here because the mime data belongs to the drag and may be gone
    // when the timer fires.
    const estetica::TDropFiles drop(m, pt);
    // Handled once the drop has returned to the file manager.
    QTimer::singleShot(0, this, [this, drop] {
      // An exception must not escape from a timer callback into Qt's event loop, so it ends as a
      // message.
      try {
        DropFiles(drop);
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    });
  };
  Image32->viewport()->installEventFilter(this);
  AccettaFile(false);
  connect(TimerInsPrest, &QTimer::timeout, PanelInsImg, &QWidget::hide);
  SendMain(MsgImpostaControlliClinica, 102, ipc::LPARAM(RenderStatus.get()));
  // Looked at after the send, so a source set by the receiver is kept and FDM serves as the
  // fallback. AdvPanelSetFotoAnchorClick tries the same again if there is still none.
  if (!r.Source.LocalFile && FDM) r.Source = layouts::PictureSource(*FDM);
  AggiornaAzioniFoto();
}

// DropFiles reads the flag again when it starts and before each file of its loop, so switching it
// off here also stops a drop that is already queued or under way.
void TCartelleEstetica::AccettaFile(bool on) {
  FDropAccettati = on;
  Image32->setAcceptDrops(on);
  Image32->viewport()->setAcceptDrops(on);
}

// The shown set's number lives in the label's dynamic property "Tag". 0 means no set, and a
// property never written also reads as 0.
int TCartelleEstetica::SetMostrato() const { return LabelSetFotoSel ? LabelSetFotoSel->property("Tag").toInt() : 0; }

void TCartelleEstetica::SvuotaSetFoto() {
  // FSelection is cleared before DeleteSelection, so it holds no layer while the renderer drops
  // its own. The other methods that clear the view keep the same order.
  SetSelection(nullptr);
  if (RenderStatus) RenderStatus->DeleteSelection();
  AdvPanelSetFoto->clear();
  LabelSetFotoSel->clear();
  LabelSetFotoSel->setProperty("Tag", 0);
  PanelInsImg->hide();
  AggiornaAzioniFoto();
}

void TCartelleEstetica::AggiornaAzioniFoto() {
  // This one action stands for the whole group: once it exists, the other photo actions are used
  // without a test, so they must be created together. The two strip actions have their own check.
  if (!ActionImgAddSetFoto) return;
  const bool paziente = PazienteAperto();
  for (QAction* a : {ActionImgAddSetFoto, ActionImgAddFile, ActionImgSelect, ActionImgAddScan}) a->setEnabled(paziente);
  // Deleting depends on the label's text, printing on the Tag and on layers in the view; text and
  // Tag must therefore change together.
  ActionImgDelSet->setEnabled(!LabelSetFotoSel->text().isEmpty());
  const bool foto = dynamic_cast<TMyBitmapLayer*>(FSelection) != nullptr;
  for (QAction* a : {ActionImgDel, ActionImgSigla, ActionImgZoom}) a->setEnabled(foto);
  ActionImgStampa->setEnabled(SetMostrato() > 0 && Image32->layerCount() > 0);
  if (ActionAddThumImg) {
    ActionAddThumImg->setEnabled(paziente);
    ActionDelThumbImg->setEnabled(FStrip && FStrip->HasSelection());
  }
}

// --- the list of sets and the shown set

void TCartelleEstetica::CaricaSetFoto() {
  // On another page nothing is touched, not even the label, so callers that need it changed must
  // do so themselves, as the rename and the deletion of a set do.
  if (AdvOfficePager->currentIndex() != kPaginaImmagini || !PazienteAperto()) return;
  // 1.
  AdvPanelSetFoto->clear();
  LabelSetFotoSel->clear();
  LabelSetFotoSel->setProperty("Tag", 0);
  // 2.
  QList<estetica::TSetFoto> sets;
  IBSQLCount->close();
  IBSQLCount->setParam(QStringLiteral("codice_cliente"), DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
  IBSQLCount->open();
  for (IBSQLCount->first(); !IBSQLCount->eof(); IBSQLCount->next())
    sets << estetica::TSetFoto{intero(IBSQLCount, "INDEX_STATUS"), testo(IBSQLCount, "DESCRIZIONE")};
  // The rows are already copied into sets, so the query is closed before a set is shown.
  IBSQLCount->close();
  // Counted after filtering: rows numbered 0 and 4 give one listed set, and set 4 is shown at
  // once.
  const QList<estetica::TSetFoto> listed = estetica::SetElencati(sets);
  // 3.
  AdvPanelSetFoto->setText(estetica::RichText(estetica::CaptionSetFoto(sets)));
  // 4.
  if (listed.size() == 1) {
    // A set that cannot be shown is logged and goes no further, so the list of links stays in
    // place and the caller carries on.
    try {
      AdvPanelSetFotoAnchorClick(QString::number(listed.first().index));
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Medicina Estetica, set di foto: %1").arg(QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
  }
  AggiornaAzioniFoto();
}

namespace {
// The set dataset reopened on the patient's set n.
void apriSet(ds::DataSet* det, int patient, int n) {
  // Does nothing for a dataset of another class, so callers check what the dataset holds
  // afterwards. The parameters are set while it is closed and take effect on opening.
  auto* sql = qobject_cast<ds::SqlDataSet*>(det);
  if (!sql) return;
  sql->close();
  sql->setParam(QStringLiteral("codice_cliente"), patient);
  sql->setParam(QStringLiteral("index_status"), n);
  sql->open();
}
// The set dataset on the shown set (reopened when it holds another); false when
// there is no such set row.
bool assicuraSet(ds::DataSet* det, int patient, int n) {
  if (!det || n <= 0) return false;
  // A dataset already on set n is left as it is, which spares a query; a closed or empty one, or
  // one on another number, is reopened.
  if (!det->active() || det->isEmpty() || intero(det, "INDEX_STATUS") != n) apriSet(det, patient, n);
  // A row with AUTOID above 0 does not count as a set row; a NULL AUTOID reads as 0 and passes.
  return det->active() && !det->isEmpty() && intero(det, "AUTOID") <= 0;
}
}  // namespace

// Shows the set whose number the link carries. It is also the common way to redraw a set: after
// adding, deleting or swapping, other methods call it with the number as text.
void TCartelleEstetica::AdvPanelSetFotoAnchorClick(const QString& index) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  bool ok = false;
  const int n = index.toInt(&ok);
  // 1. The label follows what is shown: a number that is no set shows nothing.
  SetSelection(nullptr);
  RenderStatus->DeleteSelection();
  LabelSetFotoSel->clear();
  LabelSetFotoSel->setProperty("Tag", 0);
  // Runs on each way out, so the actions match the label even after an early return or an
  // exception. Being declared later than the cursor guard, it runs before the cursor is restored.
  const auto done = qScopeGuard([this] { AggiornaAzioniFoto(); });
  if (!ok || !PazienteAperto()) return;
  // 2.
  ds::DataSet* img = Source(QStringLiteral("DSImg"));
  ds::DataSet* det = Source(QStringLiteral("DSImgDet"));
  if (!det) return;
  if (img && !img->active()) img->open();
  const int patient = DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger();
  // Reopened even if the dataset is already on this set, unlike in assicuraSet, so a redraw reads
  // the stored rows anew.
  apriSet(det, patient, n);
  // 3.
  if (det->isEmpty() || intero(det, "AUTOID") > 0) return;
  // 4.
  const int shown = intero(det, "INDEX_STATUS");
  LabelSetFotoSel->setText(estetica::RichText(estetica::LabelSetSelezionato(shown, testo(det, "DESCRIZIONE"))));
  // Taken from the row, not from the link, and set before drawing, so the label names the set even
  // if VisualizzaStatus throws.
  LabelSetFotoSel->setProperty("Tag", shown);
  // 5.
  if (!RenderStatus->Source.LocalFile) {
    SendMain(MsgImpostaControlliClinica, 102, ipc::LPARAM(RenderStatus.get()));
    if (!RenderStatus->Source.LocalFile && FDM) RenderStatus->Source = layouts::PictureSource(*FDM);
  }
  // 6.
  RenderStatus->CodiceCliente = patient;
  RenderStatus->VisualizzaStatus();
}

void TCartelleEstetica::LabelSetFotoSelClick() {
  const int n = SetMostrato();
  ds::DataSet* det = Source(QStringLiteral("DSImgDet"));
  const int patient = PazienteAperto() ? DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger() : 0;
  // Edits need the dataset on the shown set's row; otherwise the new name would go to another row.
  if (!patient || !assicuraSet(det, patient, n)) return;
  ds::Field& f = det->fieldByName(QStringLiteral("DESCRIZIONE"));
  const QString stored = f.asString();
  const QString name = ui::inputBox(QStringLiteral("Set di Foto"), QStringLiteral("Descrizione"), stored);
  if (name.isEmpty() || name == stored) return;
  // The column's own size sets the limit; 30 stands in when the field reports none.
  const int room = f.size() > 0 ? f.size() : 30;
  if (name.size() > room) {
    ui::warning(QStringLiteral("Il nome del set di foto può contenere al massimo %1 caratteri.").arg(room));
    return;
  }
  det->edit();
  f.setAsString(name);
  try {
    det->post();
  } catch (...) {
    // Leaves edit mode so the dataset is not stuck with the refused name, then lets the caller see
    // the error.
    det->cancel();
    throw;
  }
  CaricaSetFoto();
  // CaricaSetFoto has cleared the label when several sets are listed, or rewritten it in the plain
  // form for a single one. Name and number are therefore put back here, in the form used after a
  // rename.
  LabelSetFotoSel->setText(estetica::RichText(estetica::LabelSetSelezionato(n, name, true)));
  LabelSetFotoSel->setProperty("Tag", n);
  AggiornaAzioniFoto();
}

void TCartelleEstetica::ActionImgAddSetFotoExecute() {
  ds::DataSet* det = Source(QStringLiteral("DSImgDet"));
  if (!det || !PazienteAperto()) return;
  // Closed first, so that an active dataset with a row after the message means a set was made.
  // Left open, the old row would look like a new one.
  det->close();
  SendMain(MsgImpostaControlliClinica, 110, 1);
  if (!det->active() || det->isEmpty()) {
    // Cancelled: the shown set stays shown.
    if (const int n = SetMostrato()) apriSet(det, DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger(), n);
    return;
  }
  const int n = intero(det, "INDEX_STATUS");
  SetSelection(nullptr);
  RenderStatus->DeleteSelection();
  CaricaSetFoto();
  // CaricaSetFoto shows a set by itself when it is the sole one. With sets 1 and 2 present and 3
  // added, it leaves nothing shown, so 3 is opened here.
  if (SetMostrato() != n) AdvPanelSetFotoAnchorClick(QString::number(n));
}

void TCartelleEstetica::ActionImgDelSetExecute() {
  ds::DataSet* det = Source(QStringLiteral("DSImgDet"));
  const int n = SetMostrato();
  const int patient = PazienteAperto() ? DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger() : 0;
  // 1.
  if (!patient || !assicuraSet(det, patient, n)) return;
  // 2.
  if (!ui::confirm(QStringLiteral("Cancellare il set di foto: ") + testo(det, "DESCRIZIONE") + QStringLiteral("?"),
                   ui::Button::No))
    return;
  // 3.
  SetSelection(nullptr);
  // 4.
  if (RenderStatus->HasImage && ui::confirm(QStringLiteral("Cancellare anche i file delle immagini?"), ui::Button::No)) {
    ds::DataSet* img = Source(QStringLiteral("DSImg"));
    if (img && !img->active()) img->open();
    // The ids are collected before the first removal, because removing a row can notify the
    // windows and change itemList during the loop.
    QList<int> ids;
    for (TStatusItem* it : RenderStatus->itemList)
      if (it->IDImage > 0) ids << it->IDImage;
    for (int id : ids) {
      // A photo whose row is not found is passed over, and the set is still deleted.
      if (!img || !img->locate(QStringLiteral("AUTOID"), id)) continue;
      const int tag = img->tag();
      img->setTag(-1000);
      const auto restore = qScopeGuard([img, tag] { img->setTag(tag); });
      img->remove();
    }
  }
  // 5. The set row again: the deletes above told the windows and may have moved it.
  if (assicuraSet(det, patient, n)) det->remove();
  det->close();
  RenderStatus->DeleteSelection();
  CaricaSetFoto();
  // CaricaSetFoto returned at once on this page, so the label would still name the deleted set and
  // offer it to the actions.
  if (AdvOfficePager->currentIndex() != kPaginaImmagini) {
    LabelSetFotoSel->clear();
    LabelSetFotoSel->setProperty("Tag", 0);
  }
  AggiornaAzioniFoto();
}

// --- selection and the renderer's hooks

void TCartelleEstetica::SetSelection(imaging::Layer* l) {
  // FSelection is assigned here for the whole document. The renderer lets go of the old layer
  // before it takes the new one; selecting the same layer again just refreshes the actions.
  if (l != FSelection) {
    if (RenderStatus) RenderStatus->ResetSelection();
    FSelection = l;
    if (RenderStatus && l) RenderStatus->SetSelection(l);
  }
  AggiornaAzioniFoto();
}

TMyPositionedLayer* TCartelleEstetica::RiquadroSuccessivo() const {
  // A selected photo is no slot layer, so the cast gives null and there is no next slot.
  auto* slot = dynamic_cast<TMyPositionedLayer*>(FSelection);
  if (!slot || !slot->stItem || !RenderStatus) return nullptr;
  TStatusItem* next = estetica::RiquadroSuccessivo(RenderStatus->itemList, slot->stItem);
  return next ? next->Layer : nullptr;
}

void TCartelleEstetica::AggiungiFoto(int tag) {
  // 1.
  if (!FSelection) {
    ActionImgAddSetFotoExecute();
    // A cancelled creation leaves an earlier set shown, and the photo then goes to the first empty
    // slot of that set.
    if (!SetMostrato() || RenderStatus->itemList.empty()) return;
    TStatusItem* empty = estetica::PrimoRiquadroVuoto(RenderStatus->itemList);
    if (!empty) {
      ui::showMessage(QStringLiteral("Il set di foto è già riempito. Impossibile aggiungere altre immagini"));
      return;
    }
    SetSelection(empty->Layer);
  }
  // 3.
  SendMain(MsgImpostaControlliClinica, 103, tag);
}

void TCartelleEstetica::Image32DblClick() {
  // Works on FSelection, which the mouse press hooks have already set, not on the click's
  // position.
  if (dynamic_cast<TMyBitmapLayer*>(FSelection)) {
    RenderStatus->Zoom();
    return;
  }
  if (auto* slot = dynamic_cast<TMyPositionedLayer*>(FSelection); slot && slot->stItem && slot->stItem->Empty())
    MostraPanelInsImg(Image32->viewport()->mapFromGlobal(QCursor::pos()));
}

void TCartelleEstetica::MostraPanelInsImg(const QPoint& viewPt) {
  PanelInsImg->adjustSize();
  const QRect area = Image32->viewport()->rect();
  // Keeps the panel inside the view: with a view 800 wide and a panel 200 wide, x = 750 becomes
  // 600. The inner qMax keeps the upper bound from falling below 0 when the panel is larger than
  // the view. The width is right because adjustSize ran first.
  PanelInsImg->move(qBound(0, viewPt.x(), qMax(0, area.width() - PanelInsImg->width())),
                    qBound(0, viewPt.y(), qMax(0, area.height() - PanelInsImg->height())));
  // Starting again on each showing restarts the full interval, after which the timer hides the
  // panel.
  TimerInsPrest->start(InsPrestInterval);
  PanelInsImg->show();
  PanelInsImg->raise();
}

void TCartelleEstetica::PanelInsImgClick(int tag) {
  PanelInsImg->hide();
  TimerInsPrest->stop();
  SendMain(MsgImpostaControlliClinica, 103, tag);
}

void TCartelleEstetica::ActionImgDelExecute() {
  auto* photo = dynamic_cast<TMyBitmapLayer*>(FSelection);
  if (!photo) return;
  const int n = SetMostrato();
  // The set dataset must be on the shown set before the renderer changes it.
  if (!assicuraSet(Source(QStringLiteral("DSImgDet")), DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger(), n))
    return;
  // A false result leaves selection and picture as they were; otherwise the set is read and drawn
  // again with the number saved above.
  if (!RenderStatus->DeleteSelectedImg(photo, true)) return;
  SetSelection(nullptr);
  AdvPanelSetFotoAnchorClick(QString::number(n));
}

void TCartelleEstetica::ActionImgStampaExecute() {
  FormDeactivate();
  // Brings the window back to work when the dialog closes, and also when opening it throws.
  const auto again = qScopeGuard([this] { AttivaFinestra(); });
  ApriDialogoEstetica(QStringLiteral("TEsteticaStampaImgDlg"), *this);
}

// --- what the main program tells the window

void TCartelleEstetica::ImmagineAggiornata(ipc::WPARAM w, ipc::LPARAM l) {
  // The strip is rebuilt on each way out, even for codes ignored below. Emptying comes first
  // because RiempiStrip does nothing while thumbnails are present.
  const auto strip = qScopeGuard([this] {
    SvuotaMiniature();
    if (AdvOfficePager->currentIndex() == kPaginaDiario) RiempiStrip();
  });
  if (w != 0 && w != 3) return;
  ds::DataSet* img = Source(QStringLiteral("DSImg"));
  if (!img || !SetMostrato() || !FSelection) return;
  // With code 3, l is the image's id and the row is looked up; with code 0 the current row is
  // taken, and its zone must match the slot's name further down.
  if (w == 3) {
    if (!img->active()) img->open();
    if (!img->locate(QStringLiteral("AUTOID"), int(l))) return;
  }
  if (!img->active() || img->isEmpty()) return;
  // Id and zone are copied before the set dataset may be reopened, so a move of the image row
  // cannot change them.
  const int id = intero(img, "AUTOID");
  const QString zona = testo(img, "ZONA");
  if (id <= 0) return;
  if (!assicuraSet(Source(QStringLiteral("DSImgDet")), DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger(),
                   SetMostrato()))
    return;
  if (auto* photo = dynamic_cast<TMyBitmapLayer*>(FSelection)) {
    TStatusItem* it = photo->ItemPaz;
    if (!it || !it->Layer || (w == 0 && !estetica::ZonaDelRiquadro(it->Descrizione, zona))) return;
    // The slot is saved before the selection is dropped; the new image then takes the place of the
    // selected photo, and nothing stays selected.
    TMyPositionedLayer* slot = it->Layer;
    SetSelection(nullptr);
    RenderStatus->AddImageToStatus(slot, id);
    AggiornaAzioniFoto();
    return;
  }
  auto* slot = dynamic_cast<TMyPositionedLayer*>(FSelection);
  if (!slot || !slot->stItem || !slot->stItem->Empty()) return;
  if (w == 0 && !estetica::ZonaDelRiquadro(slot->stItem->Descrizione, zona)) return;
  // Worked out before the image is added, while FSelection is still the slot being filled.
  // Selecting the result lets a series run on: after slot 1 is filled, slot 2 is ready for the
  // next image. With no such slot the selection ends.
  TMyPositionedLayer* next = RiquadroSuccessivo();
  RenderStatus->AddImageToStatus(slot, id);
  SetSelection(next);
}

// Answers by code. For 0, 1 and the strip case of 4, l is the address of a buffer and 1 is
// returned once it is written; for 3, l is an image id. The other outcomes return 0.
ipc::LRESULT TCartelleEstetica::ImmagineSelezione(ipc::WPARAM w, ipc::LPARAM l) {
  auto* slot = dynamic_cast<TMyPositionedLayer*>(FSelection);
  auto* photo = dynamic_cast<TMyBitmapLayer*>(FSelection);
  auto mostraAncora = [this] {
    SetSelection(nullptr);
    // The number is copied first because AdvPanelSetFotoAnchorClick clears the Tag before it reads
    // the set.
    if (const int n = SetMostrato()) AdvPanelSetFotoAnchorClick(QString::number(n));
  };
  switch (w) {
    case 0:
      if (!l || !slot || !slot->stItem || !slot->stItem->Empty() || slot->stItem->Descrizione.isEmpty()) return 0;
      // The size is passed in bytes: 15 units of two bytes make 30.
      archive::WriteAnswer(reinterpret_cast<void*>(l), estetica::kBufferZona * 2, slot->stItem->Descrizione);
      return 1;
    case 1:
      if (!l || !photo || !photo->ItemPaz || photo->ItemPaz->IDImage <= 0) return 0;
      archive::WriteAnswer(reinterpret_cast<void*>(l), estetica::kBufferZona * 2, QString::number(photo->ItemPaz->IDImage));
      return 1;
    case 2:
      if (photo && photo->ItemPaz && photo->ItemPaz->IDImage > 0) mostraAncora();
      return 0;
    case 3: {
      if (!SetMostrato() || l <= 0) return 0;
      // Takes the first slot that holds this image and returns from inside the loop, so itemList
      // is not walked further after the redraw has changed it.
      for (TStatusItem* it : RenderStatus->itemList)
        if (it->IDImage == int(l)) {
          if (!assicuraSet(Source(QStringLiteral("DSImgDet")),
                           DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger(), SetMostrato()))
            return 0;
          SetSelection(nullptr);
          if (it->BLayer) {
            RenderStatus->DeleteSelectedImg(it->BLayer, false);
          } else {
            // A slot can hold an id without a bitmap layer; with no layer to delete, the id is
            // cleared and the set written back.
            it->IDImage = 0;
            RenderStatus->WriteBack();
          }
          mostraAncora();
          return 0;
        }
      return 0;
    }
    case 4:
      if (AdvOfficePager->currentIndex() == kPaginaDiario) {
        if (!l || !FStrip || !FStrip->HasSelection() || !FDM) return 0;
        // The index is -1 when no thumbnail is selected; then no file is found and the answer is
        // 0.
        const int i = ImageEnMView->selectedIndex();
        TAddListInfo* info = i >= 0 ? FStrip->ThumbInfo(i) : nullptr;
        const QString file = info ? ThumbImageFile(*FDM, *info) : QString();
        if (file.isEmpty()) return 0;
        archive::WriteAnswer(reinterpret_cast<void*>(l), estetica::kBufferFile * 2, file);
        return 1;
      }
      mostraAncora();
      return 0;
    default:
      return 0;
  }
}

// --- dropped files

void TCartelleEstetica::DropFiles(const estetica::TDropFiles& drop) {
  // One drop at a time: the loop below runs the event loop.
  if (FDropInCorso || !FDropAccettati) return;
  FDropInCorso = true;
  // Also runs when a send throws; a flag left set would block later drops, and a leftover path
  // would stay in the renderer.
  const auto done = qScopeGuard([this] {
    FDropInCorso = false;
    if (RenderStatus) RenderStatus->DraggedFile.clear();
  });
  // 1.
  if (!SetMostrato()) {
    ActionImgAddSetFotoExecute();
    if (!SetMostrato()) return;
  }
  if (drop.Count() == 0) return;
  // Remembered because the events processed between files can let the user open another set.
  const int set = SetMostrato();
  // 3.
  if (drop.Count() == 1) {
    // A point between slots gives null, which EsitoDrop turns into InOrdine, so the single file
    // goes through the loop below.
    TMyPositionedLayer* at = RenderStatus->SlotAt(drop.DropPoint());
    switch (estetica::EsitoDrop(1, at ? at->stItem : nullptr)) {
      case estetica::TDropEsito::Riquadro:
        // The path must be in the renderer before the send, since the message carries just the
        // renderer's address.
        RenderStatus->DraggedFile = drop.FileName(0);
        SetSelection(at);
        SendMain(MsgImpostaControlliClinica, 104, ipc::LPARAM(RenderStatus.get()));
        return;
      case estetica::TDropEsito::Occupato:
        ui::showMessage(QStringLiteral("Immagine già presente. Selezionare una posizione vuota"));
        return;
      case estetica::TDropEsito::InOrdine: break;
    }
  }
  // 4. Each file into the next empty slot while the set is still shown.
  for (int i = 0; i < drop.Count(); ++i) {
    if (!FDropAccettati || SetMostrato() != set || !RenderStatus->Layout()) return;
    // Searched anew for each file: a filled slot is skipped, and one that stayed empty is offered
    // to the next file. Three files on a set with two free slots fill both, and the third is
    // dropped.
    TStatusItem* empty = estetica::PrimoRiquadroVuoto(RenderStatus->itemList);
    if (!empty || !empty->Layer) return;  // the rest is left out
    RenderStatus->DraggedFile = drop.FileName(i);
    SetSelection(empty->Layer);
    SendMain(MsgImpostaControlliClinica, 104, ipc::LPARAM(RenderStatus.get()));
    ProcessaEventi();
  }
}

// --- the image strip of "Diario Clinico"

void TCartelleEstetica::RichiestaStrip(int mode) {
  if (!FStrip) return;
  TThumbStripCommand cmd;
  // The command is a local variable, so its address is good just while SendMain runs and the
  // receiver must not keep it.
  cmd.strip = FStrip.get();
  cmd.source = mode == 1 ? nullptr : Source(QStringLiteral("DSImg"));
  cmd.command = mode;
  SendMain(MsgImpostaControlliClinica, 1006, ipc::LPARAM(&cmd));
  AggiornaAzioniFoto();
}

void TCartelleEstetica::RiempiStrip() {
  // Fills an empty strip alone, so repeated calls do not load it twice. isVisibleTo asks whether
  // the dock would show if DockTerapie did, so a hidden DockTerapie does not prevent the filling.
  if (!FStrip || FStrip->ThumbCount() > 0 || !PazienteAperto() || !DockImmagini || !DockImmagini->isVisibleTo(DockTerapie))
    return;
  RichiestaStrip(0);
}

// Mode 1 goes out without an image dataset; afterwards RiempiStrip can fill the strip again.
void TCartelleEstetica::SvuotaMiniature() { RichiestaStrip(1); }
