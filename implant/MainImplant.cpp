/*
 * Drives the implant chart from first show to close: it takes messages, loads and closes the
 * patient's case, and guards page changes. The first show posts a patient message to the window
 * itself; WndProc hands it to StatoPaziente, which opens the cases and calls Carica_caso. Loading
 * sets the picture and its resolution first, then the implants that lie on it. isCasoLoaded gates
 * the cycle: a new load does nothing until Chiudi_Caso has cleared it. Edits are committed from
 * the editors before the data is saved, on close, on patient change and on return to the first
 * page.
 */
#include "MainImplant.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "DMShared.h"
#include "DMImpl.h"
#include "FieldBinder.h"
#include "ImplActions.h"
#include "ImplDialogs.h"
#include "ImplantPictures.h"
#include "Ipc.h"
#include "LMCommon.h"
#include "LayerView.h"
#include "Report.h"
#include "MainMessages.h"
#include "PictureFiles.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "Window.h"
#include "ImplViewControl.h"
#include "ImplLayers.h"
#include "ImplView.h"

namespace {
constexpr unsigned MsgImmagineAggiornata = 2124;
const QString kPositionsKey = QStringLiteral("\\software\\quor software\\lumetra\\implant");

// Without a main window the message is dropped and 0 returned, so the chart also runs alone.
ipc::LRESULT toMain(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  return dmshared::MainWindowHandle() ? ipc::SendMessage(dmshared::MainWindowHandle(), msg, w, l) : 0;
}

// The busy cursor for the length of a load.
struct BusyCursor {
  // Tied to scope, so the early returns of Carica_caso give the cursor back too.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

TFormImplant* TFormImplant::Instance = nullptr;

// The order matters: UpdateActions reads the view, the tabs and the actions, so it runs after the
// parts are built. PageChanged is connected after the first setCurrentIndex calls, so setting up
// the tabs triggers no page rules. IsLoading stays true until the first show.
TFormImplant::TFormImplant(TDMClt* dm, TDMImpl* data, QWidget* parent) : QMainWindow(parent), m_dm(dm), m_data(data) {
  // FormCreate.
  IsLoading = true;
  setObjectName(QStringLiteral("FormImplant"));
  setWindowTitle(QStringLiteral("Cartella d'implantologia"));
  setProperty("Tag", 8);
  // QMainWindow makes itself a top-level window by default; plain widget flags let it sit inside
  // an MDI subwindow.
  setWindowFlags(Qt::Widget);
  m_data->setParent(this);  // freed with the window
  FWindow = new ipc::Window(QStringLiteral("TFormImplant"),
                            [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); },
                            this);
  cxPageControl1 = new QTabWidget(this);
  cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
  setCentralWidget(cxPageControl1);
  BuildGrafico();
  BuildDati();
  BuildSchede();
  BuildNote();
  BuildReport();
  BuildToolbars();
  BindImplActions(*m_data, *this);
  m_data->OnCloseCase = [this] { Chiudi_Caso(); };
  m_data->OnLoadCase = [this] { Carica_caso(); };
  cxPageControl1->setCurrentIndex(0);
  cxPageControl2->setCurrentIndex(0);
  connect(cxPageControl1, &QTabWidget::currentChanged, this, &TFormImplant::PageChanged);
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(m_data->IBImpl), static_cast<ds::DataSet*>(m_data->IBImplDet)}) {
    connect(d, &ds::DataSet::dataSetChanged, this, [this] { UpdateActions(); });
    connect(d, &ds::DataSet::scrolled, this, [this] {
      UpdateActions();
      UpdateCaseLabels();
    });
  }
  isCasoLoaded = false;
  Instance = this;
  UpdateActions();
}

TFormImplant::~TFormImplant() {
  // A newer chart may already have taken Instance, since closeEvent clears it before this window
  // is destroyed; only its own entry is reset.
  if (Instance == this) Instance = nullptr;
  delete m_viewControl;
}

ipc::HWND TFormImplant::Handle() const { return FWindow->handle(); }

bool TFormImplant::event(QEvent* e) {
  // IsLoading makes this run on the first show only. The patient message is posted, not called
  // directly, so the load starts from the message loop after the show has been handled.
  if (e->type() == QEvent::Show && IsLoading) {
    // FormShow.
    m_data->HWNDImpl = Handle();
    FUpdating = false;
    RestorePositions();
    IsLoading = false;
    ipc::PostMessage(Handle(), MsgStatoPaziente, 1, 0);
  }
  return QMainWindow::event(e);
}

void TFormImplant::changeEvent(QEvent* e) { QMainWindow::changeEvent(e); }

void TFormImplant::SendActivation(bool active) {
  // Repeated notices of the same state are dropped, so the main window gets one message per
  // change.
  if (active == m_active) return;
  m_active = active;
  // The record lives on the stack and its address is sent, so it is valid only until toMain
  // returns.
  TLMVarCommon rec;
  rec.frxReport = frxReport1;
  rec.BXComboReport = TBXComboReport;
  rec.Tag = 8;
  if (active) rec.nrep = QStringLiteral("Cartella_Impianti");
  toMain(active ? MsgFiglioAttivato : MsgFiglioDisattivato, 0, ipc::LPARAM(&rec));
}

void TFormImplant::closeEvent(QCloseEvent* e) {
  // FormClose: pending edits posted; the window freed; the deactivation sent.
  try {
    // Values still being typed must reach the rows before Salva posts them. If either step fails
    // the close is refused and the window keeps the edits.
    implant::CommitEditors(this);
    m_data->Salva();
  } catch (const std::exception& ex) {
    ui::error(QStringLiteral("Dati del caso non salvati: ") + QString::fromUtf8(ex.what()));
    e->ignore();
    return;
  }
  SavePositions();
  // SendActivation ignores an unchanged state; forcing true here makes the deactivation go out
  // even if the window was already inactive.
  m_active = true;
  SendActivation(false);
  if (Instance == this) Instance = nullptr;
  e->accept();
}

void TFormImplant::RestorePositions() {
  settings::UserRegistry reg;
  if (!reg.OpenKeyReadOnly(kPositionsKey)) return;
  const QByteArray state = reg.ReadBinaryData(QStringLiteral("Toolbars"));
  // With no stored key or value the toolbars keep the layout they were built with.
  if (!state.isEmpty()) restoreState(state);
}

void TFormImplant::SavePositions() {
  settings::UserRegistry reg;
  if (reg.OpenKey(kPositionsKey, true)) reg.WriteBinaryData(QStringLiteral("Toolbars"), saveState());
}

ipc::LRESULT TFormImplant::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  switch (msg) {
    case MsgStatoPaziente:
      StatoPaziente(w, l);
      return 0;
    case MsgImplNuovo:
      NuovoImpianto(int(l));
      return 0;
    case MsgImplElimina:
      // Removal and type change act on the layer list, which is only filled while a case is
      // loaded.
      if (isCasoLoaded) ImplantRemoved();
      return 0;
    case MsgImplCambiaTipo:
      if (isCasoLoaded) ImplantTypeChanged();
      return 0;
    case MsgImplRicarica:
      Ricarica();
      return 0;
    case MsgImplNulla:
      return 0;
    case MsgImmagineAggiornata:
      if (TSceltaImmagineDlg::Current) TSceltaImmagineDlg::Current->ImmagineAggiornata(w, l);
      return 0;
    default:
      return ipc::DefWindowProc(h, msg, w, l);
  }
}

void TFormImplant::StatoPaziente(ipc::WPARAM w, ipc::LPARAM l) {
  // 1 brings a patient in, and with l = 1000 nothing at all is done. Any other value takes the
  // patient away: editors are committed while the case is still open, then the view is emptied and
  // the data saved.
  if (w == 1) {
    if (l == 1000) return;
    m_data->BindPatientFile();
    if (m_data->DSAn && m_data->DSAn->active()) {
      m_data->OpenCases();
      Carica_caso();
    }
  } else {
    implant::CommitEditors(this);
    Chiudi_Caso();
    m_data->Salva();
  }
  ApplyReadOnly();
  UpdateActions();
}

void TFormImplant::UpdateActions() {
  m_data->UpdateActions(cxPageControl1->currentIndex() == 0);
  const bool picture = !ImgView->pageSize().isEmpty();
  for (QAction* a : {ActionZoomIn, ActionZoomOut, ActionZoomAdatta, ActionZoomReal, ActionCalibra}) a->setEnabled(picture);
  // The measuring line needs the picture's own row to be current, the one with Tag 0; the checks
  // before it keep the index valid on an empty list.
  ActionLinea->setEnabled(!pnlList.isEmpty() && m_cur >= 0 && pnlList[m_cur]->Tag() == 0);
  ActionRealod->setEnabled(isCasoLoaded);
  ActionModificaTesto->setEnabled(isCasoLoaded && m_data->HasCase() && !TDMImpl::ReadOnly());
}

void TFormImplant::ApplyReadOnly() {
  const bool ro = TDMImpl::ReadOnly();
  for (QWidget* e : m_recordEditors) {
    // Text editors become read-only rather than disabled, so their text can still be selected and
    // copied.
    if (auto* line = qobject_cast<QLineEdit*>(e)) line->setReadOnly(ro);
    else if (auto* text = qobject_cast<QTextEdit*>(e)) text->setReadOnly(ro);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(e)) plain->setReadOnly(ro);
    else e->setEnabled(!ro);
  }
}

// --- loading and closing a case

void TFormImplant::SetPicture(const QImage& picture) { m_viewControl->SetPicture(picture); }

void TFormImplant::Carica_caso() {
  if (isCasoLoaded) return;
  // Set before anything is read, and kept even when there is no case or the picture fails. It
  // means a load was attempted, so another try must go through Chiudi_Caso first, as Ricarica
  // does.
  isCasoLoaded = true;
  BusyCursor busy;
  TDMImpl& d = *m_data;
  if (!d.HasCase()) {
    UpdateActions();
    UpdateCaseLabels();
    return;
  }
  ds::SqlDataSet* cases = d.IBImpl;
  const ds::Field& idImg = cases->fieldByName(QStringLiteral("ID_IMG"));
  bool picture = false;
  try {
    if (idImg.isNull()) {
      LoadOdontogram();
      picture = true;
    } else {
      ds::DataSet* img = d.DSIBImg;
      if (img && !img->active()) img->open();
      if (img && img->locate(QStringLiteral("AUTOID"), idImg.asInteger())) {
        const QString ext = img->fieldByName(QStringLiteral("EXTFILE")).asString();
        const ds::Field* graphics = img->findField(QStringLiteral("GRAPHICS"));
        if (!ext.isEmpty()) {
          // The hint doubles as the reply: it is cleared, the main window is asked to load the
          // picture into the control, and a filled hint afterwards is the file's path while an
          // empty one means failure.
          m_viewControl->SetHint(QString());
          // The cast to the interface comes before the conversion to an integer, so the receiver
          // gets the address of the IPictureControl part.
          toMain(MsgImpostaCaricaImmagine, ipc::WPARAM(idImg.asInteger()),
                 ipc::LPARAM(static_cast<images::IPictureControl*>(m_viewControl)));
          if (m_viewControl->Hint().isEmpty()) {
            // The case stays shown without picture and implants; a reload tries again.
            ImgView->setPage(QSize());
            ui::error(QStringLiteral("Impossibile caricare l'immagine del caso: %1").arg(ext));
            UpdateActions();
            UpdateCaseLabels();
            return;
          }
          FFileName = m_viewControl->Hint();
          m_viewControl->SetHint(QString());
          // A JFIF header gives the resolution, 0 included (implants then at 96 dpi).
          int x = XRes, y = YRes;
          imaging::ReadJpegFileDpi(FFileName, x, y);
          XRes = quint16(x), YRes = quint16(y);
          AddPictureRow(QFileInfo(FFileName).fileName());
          picture = true;
        } else if (graphics && !graphics->isNull()) {
          const QByteArray bytes = graphics->asBytes();
          const QImage pic = QImage::fromData(bytes);
          // Thrown to reach the handler below, which falls back to the odontogram.
          if (pic.isNull()) throw std::runtime_error("immagine non leggibile");
          SetPicture(pic);
          int x = XRes, y = YRes;
          // A JFIF header holds its density within the first 18 bytes of the file, so 64 are
          // enough.
          imaging::GetJpegFileDpi(bytes.left(64), x, y);
          XRes = quint16(x), YRes = quint16(y);
          FFileName.clear();
          AddPictureRow(QString());
          picture = true;
        }
      }
    }
  } catch (const std::exception&) {
    ui::error(QStringLiteral("Errore nel caricamento dell'immagine. Viene utilizzato un odontogramma standard"));
    LoadOdontogram();
    picture = true;
  }
  // Reached without a picture when the image row is not found or holds neither a file extension
  // nor a blob. The view is emptied, yet the implants are still loaded.
  if (!picture) ImgView->setPage(QSize());
  LoadImplants();
  UpdateActions();
  UpdateCaseLabels();
}

void TFormImplant::LoadOdontogram() {
  XRes = YRes = 96;
  // Stays empty when no folder is open, and then no tooth is whitened.
  QString mancanti;
  if (ds::SqlDataSet* cart = m_dm ? dmshared::IBCart(*m_dm) : nullptr; cart && cart->active() && !cart->isEmpty())
    if (ds::Field* f = cart->findField(QStringLiteral("MANCANTI"))) mancanti = f->asString();
  SetPicture(implant::OdontogramWithMissing(mancanti));
  FFileName.clear();
  AddPictureRow(QString());
}

void TFormImplant::Chiudi_Caso() {
  ClearList();
  ImgView->clearLayers();
  ImgView->setPage(QSize());
  if (IsLinea) ToggleLinea();
  FFileName.clear();
  // The guard keeps PageChanged from saving and refreshing while the case is being torn down; as
  // it also skips the bookkeeping, m_page is set by hand.
  m_pageGuard = true;
  cxPageControl1->setCurrentIndex(0);
  m_page = 0;
  m_pageGuard = false;
  isCasoLoaded = false;
  UpdateActions();
}

void TFormImplant::Ricarica() {
  if (!isCasoLoaded) return;
  Chiudi_Caso();
  // Lets pending events, such as the repaint of the emptied view, run before the load. If one of
  // them loads the case, Carica_caso returns at once.
  QCoreApplication::processEvents();
  Carica_caso();
}

void TFormImplant::UpdateCaseLabels() {
  const bool c = isCasoLoaded && m_data->HasCase();
  LabelData->setText(c ? m_data->IBImpl->fieldByName(QStringLiteral("DATA")).asString() : QString());
  LabelDescr->setText(c ? m_data->IBImpl->fieldByName(QStringLiteral("DESCRIZIONE")).asString() : QString());
}

// New implant (1125): its row placed at the middle of the view, above it for the
// upper arch (upside down), below it for the lower.
void TFormImplant::NuovoImpianto(int arch) {
  TDMImpl& d = *m_data;
  if (!d.HasCase() || !d.IBSelectImp->active() || d.IBSelectImp->isEmpty()) return;
  const int w = ImgView->viewport()->width() / 2;
  const int h = ImgView->viewport()->height() / 2;
  // In an 800 x 600 viewport arch 1 gives (400, 310) and any other value (400, 250). toPage then
  // turns the point into picture pixels, which is what X and Y store.
  const QPoint viewPt = arch == 1 ? QPoint(w, h + 10) : QPoint(w, h - 50);
  const QPointF p = ImgView->toPage(viewPt);
  ds::SqlDataSet* det = d.IBImplDet;
  if (!det->active()) det->open();
  det->append();
  // Checked before any field is written, so a refused append cannot overwrite the current implant.
  if (det->state() != ds::State::Insert) throw std::runtime_error("errore non in inseert");
  for (const char* c : {"SIGLA_IMP", "D_OCC", "LUNGHEZZA", "COLORE"})
    det->fieldByName(QString::fromLatin1(c)).setValue(d.IBSelectImp->fieldByName(QString::fromLatin1(c)).value());
  det->fieldByName(QStringLiteral("X")).setValue(int(p.x()));
  det->fieldByName(QStringLiteral("Y")).setValue(int(p.y()));
  det->fieldByName(QStringLiteral("ANGOLO")).setValue(arch == 1 ? 0.0 : 180.0);
  // The picture's row is counted in the list, so the first implant added beside it gets 1.
  det->fieldByName(QStringLiteral("IDENT_IMPL")).setValue(QString::number(pnlList.size()));
  det->post();
  AddImplantLayer();
  // The list has grown by now, so its size is the position of the new implant.
  SelectRow(int(pnlList.size()));
  UpdateActions();
}

// --- page rules

void TFormImplant::PageChanged(int index) {
  if (m_pageGuard) return;
  // The tab has already switched when the signal arrives, so refusing means switching back to
  // m_page; the guard stops that from coming in here again.
  auto refuse = [this] {
    m_pageGuard = true;
    cxPageControl1->setCurrentIndex(m_page);
    m_pageGuard = false;
  };
  if (!IsLoading) {
    if (!isCasoLoaded || !m_data->HasCase()) return refuse();
    ds::SqlDataSet* det = m_data->IBImplDet;
    // The record page needs at least one implant row to show.
    if (index == 2 && (!det->active() || det->isEmpty())) return refuse();
  }
  if (index == 0) {
    // Returning to the picture saves the record pages first; if that fails the user stays on the
    // page with the unsaved edits.
    try {
      implant::CommitEditors(this);
      m_data->Salva();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
      return refuse();
    }
    // The implant left current by the record pages is selected, as it now reads.
    if (isCasoLoaded) RefreshAfterRecords();
  }
  // Updated only once the change is accepted, so refuse has a valid page to return to.
  m_page = index;
  UpdateActions();
}
