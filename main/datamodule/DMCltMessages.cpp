// What the main window's messages ask of the data module. A request it cannot
// serve (an unknown sub-code, nothing to act on) answers nothing, changes nothing
// and writes one line to the log "messaggi", so it is visible and harmless.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "QuorDevice.h"
#include "chartrows/ChartNoteBox.h"
#include "modules/ModulesGateway.h"
#include "Commands.h"
#include "CloudLink.h"
#include "DMClt.h"
#include "DMCltImagesContext.h"
#include "images/Devices.h"
#include "images/LayoutLink.h"
#include "images/PictureControl.h"
#include "DMCltCartelle.h"
#include "DMCltOperator.h"
#include "DMMain.h"
#include "FbDatabase.h"
#include "FiscalCode.h"
#include "Folders.h"
#include "IniFile.h"
#include "Ipc.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "DMCltTabletContext.h"
#include "tablet/LocalServerGateway.h"
#include "documents/DocumentCommands.h"
#include "registers/RegistersWindows.h"

namespace {

// Why a layout request does nothing: the program keeps no layout archive.
const QString noLayouts = QStringLiteral("nessun archivio delle disposizioni in questo programma");

// A request that cannot be served (unknown, or nothing to act on): logged, nothing done.
void ignored(const char* request, const QString& why) {
  WriteLogLine(QStringLiteral("%1: richiesta ignorata (%2)").arg(QString::fromLatin1(request), why), QStringLiteral("messaggi"));
}

QString messageDetail(const TMessage& m) { return QStringLiteral("wParam %1, lParam %2").arg(m.WParam).arg(m.LParam); }

}  // namespace

// --- requests of the appointment book and the local HTTP server library
void TDMClt::HttpLocaleServizi(TMessage& m) { TLocalServerGateway::Of(TabletContextOf(*this)).HttpLocaleServizi(m); }
void TDMClt::RicercaPerAgenda(TMessage& m) { FAgenda->RicercaPerAgenda(m); }
void TDMClt::RicercaInfoPerAgenda(TMessage& m) { FAgenda->RicercaInfoPerAgenda(m); }
void TDMClt::NuovaPazDaAgenda(TMessage& m) { FAgenda->NuovaPazDaAgenda(m); }
void TDMClt::NuovaPrestDaAgenda(TMessage& m) { FAgenda->NuovaPrestDaAgenda(m); }
void TDMClt::EmailDaAgenda(TMessage& m) { FAgenda->EmailDaAgenda(m); }
void TDMClt::MostraDataConsegnaLab(TMessage& m) { FAgenda->MostraDataConsegnaLab(m); }
void TDMClt::MsgElencoPrescr(TMessage& m, bool currentPatient) { registers::MsgElencoPrescr(*this, m, currentPatient); }

// --- chart and folder
void TDMClt::AggiornaClinica() {
  if (IBClin && IBClin->active()) {
    IBClin->close();
    IBClin->open();
  }
}
void TDMClt::CambiaModulo(int folder, int module) { TModulesGateway::Of(*this).CambiaModulo(folder, module); }
// The sender's component does not survive the message's narrowing: new widgets
// go to the chart window (FormWidgetOwner empty).
void TDMClt::CambiaPtInsPrest(int /*w*/, int lo, int hi) {
  FormWidgetOwner.clear();
  PtInsPrest = QPoint(lo, hi);
}

void TDMClt::ImpostaControlliClinica(TMessage& m) {
  switch (m.WParam) {
    case 101:
      try {
        ConnettiServerFtp();
      } catch (const std::exception& e) {
        WriteLogLine(QStringLiteral("Archivio FTP non raggiunto: %1").arg(QString::fromUtf8(e.what())),
                     QStringLiteral("messaggi"));
      }
      return;
    case 103: {
      static const char* const sources[] = {"ActionImgFileAddVeloce", "ActionImgTwainScan", "ActionImgSelect",
                                            "ActionImgFirmaPaz",      "ActionImgPaste",     "ActionImgFileAdd"};
      if (m.LParam < 0 || m.LParam > 5) return;
      QAction* a = Action(QString::fromLatin1(sources[m.LParam]));
      if (m.LParam == 1 || m.LParam == 4) a->setProperty("Tag", 1);
      a->trigger();
      if (m.LParam == 4) a->setProperty("Tag", 0);
      return;
    }
    case 110: {
      QAction* a = Action(cmd::ActionImgStatusAdd);
      a->setProperty("Tag", m.LParam == 1 ? 1 : 0);
      a->trigger();
      a->setProperty("Tag", 0);
      return;
    }
    case 102:
      if (!m.LParam) return;
      if (LayoutLink().RegisterRenderer) LayoutLink().RegisterRenderer(*this, reinterpret_cast<void*>(m.LParam));
      else ignored("ImpostaControlliClinica", noLayouts);
      return;
    case 105:
      // A chart window's notes box, edited in the letter editor.
      chartrows::EditNoteBox(reinterpret_cast<QTextEdit*>(m.LParam), QStringLiteral("Modificare le Note"));
      return;
    case 104:
      if (!m.LParam) return;
      if (LayoutLink().StoreDraggedFile) LayoutLink().StoreDraggedFile(*this, reinterpret_cast<void*>(m.LParam));
      else ignored("ImpostaControlliClinica", noLayouts);
      return;
    case 1006:
      // An image strip of a chart window: the record lives in the sender's memory.
      if (m.LParam) ThumbStripCommand(*reinterpret_cast<TThumbStripCommand*>(m.LParam));
      return;
    case 1007: FPatient->SetCurId(CurId() != -1 ? -1 : 0); return;
    case 100:
      // A window's document signed on the device; the record lives in the sender's memory.
      if (m.LParam) {
        const auto& r = *reinterpret_cast<const TSignDeviceRecord*>(m.LParam);
        FirmaDocumentoDevice(*this, nullptr, r.picture, r.control);
      }
      return;
    case 0:
    case 1003:
    case 1004:
    case 1005: ImpostaControlliClinicaChart(m); return;
    default: ignored("ImpostaControlliClinica", messageDetail(m)); return;
  }
}

void TDMClt::ImpostaCaricaImmagine(TMessage& m) {
  if (m.LParam) images::CaricaImmagineInControllo(ImagesContextOf(*this), int(m.WParam), *reinterpret_cast<images::IPictureControl*>(m.LParam));
}
void TDMClt::AvviaAgenda(int mode) { FAgenda->AvviaAgenda(mode); }
void TDMClt::ProntuarioLiberaRisorse() {
  // The drug handbook is freed; the device settings were saved: read them again.
  TModulesGateway::Of(*this).ProntuarioLiberaRisorse();
  QuorDevice().LeggiDati();
}
// The settings command, opened on its cloud page.
void TDMClt::ActionCloudConfiguraExecute() { Action(cmd::ActionCloudConfigura)->trigger(); }

void TDMClt::CaricaSensori() { images::CaricaSensori(ImagesContextOf(*this)); }

void TDMClt::ConfermaPrivacy() {
  if (!IBAn || !IBAn->active() || CurId() <= 0) return;
  ds::Field* f = IBAn->findField(QStringLiteral("PRIVACY"));
  if (!f || f->asString() == QLatin1String("1")) return;
  if (!ui::confirm(QStringLiteral("Il paziente ha dato il consenso al trattamento dei dati personali?"),
                   ui::Button::Yes, QStringLiteral("Conferma Privacy")))
    return;
  if (IBAn->state() == ds::State::Browse) IBAn->edit();
  f->setAsString(QStringLiteral("1"));
  IBAn->post();
}

// --- patients by personal code (the patient session searches the listed files)
bool TDMClt::CaricaPazientePerCodice(const QString& code, bool load, QString* contacts) {
  return FPatient->CaricaPazientePerCodice(code, load, contacts);
}

void TDMClt::StartBadgeSearch(const QString& code) { FPatient->StartBadgeSearch(code); }

void TDMClt::MakeFirstFileCurrent() {
  if (CurIdFile() < 0 && !listDB.empty()) SetCurIdFile(0);
}

// --- documents and images (the image store's requests: images/ImageStoreLink.cpp)

bool TDMClt::StorePatientPhoto(const QByteArray& jpeg) {
  if (!IBAn || !IBAn->active() || IBAn->isEmpty() || !IBAn->findField(QStringLiteral("FOTO"))) {
    ignored("StorePatientPhoto", QStringLiteral("nessun paziente caricato"));
    return false;
  }
  if (IBAn->state() == ds::State::Browse) IBAn->edit();
  IBAn->fieldByName(QStringLiteral("FOTO")).setAsBytes(jpeg);
  if (IBAn->state() == ds::State::Edit) IBAn->post();
  return true;
}

bool TDMClt::StoreOrthoPicture(const QByteArray& jpeg) {
  if (!IBSClin || !IBSClin->active()) {
    ignored("StoreOrthoPicture", QStringLiteral("nessuna cartella aperta"));
    return false;
  }
  IBSClin->append();
  const int x = IBSClin->recordCount();
  auto set = [this](const char* name, const QVariant& v) {
    if (ds::Field* f = IBSClin->findField(QString::fromLatin1(name))) f->setValue(v);
  };
  set("ID", -1);
  set("X", x);
  set("Y", 0);
  set("ANGLE", 0);
  set("SCALE", 100);
  set("OPACITY", 255);
  set("TRANSPARENT", QStringLiteral("1"));
  set("IMMAGINE", jpeg);
  set("NOME", QStringLiteral("%1 - %2 %3").arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")),
                                               QStringLiteral("Scatto"), QString::number(x + 1)));
  IBSClin->post();
  return true;
}
