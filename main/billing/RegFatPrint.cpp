// The invoice editor's printing: it owns the report the data module's print
// commands run while it is up (template group "Fatturazione", "FatturazionePF" for
// pro-forma invoices) and answers their messages: 1025 before a template runs
// (stamp identifier, variables, a new invoice saved first, the reprint question),
// 1026 after the printed PDF was stored (the link to it), 1028 after printing
// (closing the editor). Also the stamp identifier and the PDF link's commands.
#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

#include "Alias.h"
#include "DMClt.h"
#include "DataSetModel.h"
#include "DMCltFields.h"
#include "DMCltReport.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "ManualPages.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "PrintMenu.h"
#include "Prompter.h"
#include "QuorDevice.h"
#include "RegFat.h"
#include "Report.h"
#include "Folders.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "Window.h"

namespace {

const char* const PrintKey = "\\software\\quor software\\lumetra\\Print";

const QString OppositionText = QStringLiteral(
    "Fattura non trasmessa al sistema tessera sanitaria ai fini della predisposizione del 730 precompilato, per "
    "opposizione dell'assistito. Ai sensi dell'art. 3 d.m.31/07/2015 e dell'art. 7 d.lgs. n.196/2003 e ss.mm.ii");

// Looks a code up in a dataset and gives its DESCRIZIONE; the dataset's position is kept.
QString describe(ds::SqlDataSet* d, const char* key, const QString& code) {
  if (!d || code.isEmpty()) return {};
  if (!d->active()) {
    if (!d->database() || !d->database()->connected()) return {};
    d->open();
  }
  const ds::Bookmark here = d->bookmark();
  QString out;
  if (d->locate(QString::fromLatin1(key), code)) out = FieldText(d, "DESCRIZIONE");
  if (d->bookmarkValid(here)) d->gotoBookmark(here);
  return out;
}

// The wording of the exempt VAT row: the health services' one ("80") when there,
// else the first rate of 0.
QString exemptionWording(ds::SqlDataSet* iva) {
  if (!iva) return {};
  if (!iva->active()) {
    if (!iva->database() || !iva->database()->connected()) return {};
    iva->open();
  }
  const ds::Bookmark here = iva->bookmark();
  QString out;
  for (iva->first(); !iva->eof(); iva->next()) {
    if (FieldInt(iva, "VALORE") != 0) continue;
    const QString descr = FieldText(iva, "DESCR");
    if (FieldText(iva, "SIGLA") == QLatin1String("80")) {
      out = descr;
      break;
    }
    if (out.isEmpty()) out = descr;
  }
  if (iva->bookmarkValid(here)) iva->gotoBookmark(here);
  return out;
}

}  // namespace

void TRegFatDlg::OpenMessageWindow() {
  // Made when the editor is shown (the print commands reach it only then): registering
  // a window rewrites the session's window list on disk.
  if (FWindow) return;
  FWindow = new ipc::Window(
      QStringLiteral("TRegFatDlg"),
      [this](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
        try {
          switch (msg) {
            case MsgPrimaDiStampa: return PrimaDiStampa(l == 1);
            case MsgDocumentoEmesso: DocumentoEmesso(); return 0;
            case MsgFineStampa: FineStampa(w == 1); return 0;
            case MsgAttivaReport: dm->ActivateReport(reportGroup, 0, frxReport, TBXComboReport, nullptr); return 0;
            default: return ipc::DefWindowProc(h, msg, w, l);
          }
        } catch (const ds::Abort&) {
        } catch (const std::exception& e) {
          ui::error(ds::errorText(e));
        }
        return msg == MsgPrimaDiStampa ? -1 : 0;
      },
      this);
}

void TRegFatDlg::BuildPrint(QBoxLayout* into) {
  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  // "Firma*" objects print the patient's signature shown on the signature page.
  frxReport->OnBeforePrint = [this](rpt::ReportObject& o) {
    if (!o.name.startsWith(QLatin1String("firma"), Qt::CaseInsensitive) || m_firma.isEmpty()) return;
    if (o.kind == rpt::ObjectKind::Picture) o.data = m_firma;
  };

  ButtonStampa = new QPushButton(QStringLiteral("Stampa"), this);
  ButtonStampa->setObjectName(QStringLiteral("ButtonStampa"));
  ButtonStampa->setAutoDefault(false);
  QAction* directPdf = nullptr;
  TBXSubmenuStampa = BuildPrintMenu(*dm, this, TBXComboReport, directPdf);
  directPdf->setVisible(FieldText(dm->IBIMP_CLIN, "NO_GEN_DOC") != QLatin1String("1"));
  QAction* manuale = TBXSubmenuStampa->addAction(QStringLiteral("Manuale"));
  manuale->setObjectName(QStringLiteral("ActionManuale"));
  connect(manuale, &QAction::triggered, this, [] {
    // Page 6 of the manual; without the manual's pages beside the program, said plainly.
    if (ManualPageFile(6).isEmpty())
      ui::warning(QStringLiteral("Manuale non trovato: le pagine del manuale non sono accanto al programma"));
    else
      OpenManualPage(6);
  });
  ButtonStampa->setMenu(TBXSubmenuStampa);
  into->addWidget(ButtonStampa);

  // The stored PDF of the invoice.
  LabelPdf = new QLabel(QStringLiteral("<a href=\"pdf\">Apri Pdf Fattura</a>"), this);
  LabelPdf->setObjectName(QStringLiteral("LabelPdf"));
  connect(LabelPdf, &QLabel::linkActivated, this, [this] { ApriPdf(); });
  ImageSigillo = new QLabel(QStringLiteral("\u2713"), this);
  ImageSigillo->setObjectName(QStringLiteral("ImageSigillo"));
  ImageSigillo->setToolTip(QStringLiteral("Documento firmato digitalmente"));
  AlClic(ImageSigillo, [this] { FirmaPdf(); });
  ButtonCartellaPdf = new QPushButton(QStringLiteral(".."), this);
  ButtonCartellaPdf->setObjectName(QStringLiteral("ButtonCartellaPdf"));
  ButtonCartellaPdf->setToolTip(QStringLiteral("Apri la cartella del pdf"));
  ButtonScollegaPdf = new QPushButton(QStringLiteral("-"), this);
  ButtonScollegaPdf->setObjectName(QStringLiteral("ButtonScollegaPdf"));
  ButtonScollegaPdf->setToolTip(QStringLiteral("Scollega ed elimina il pdf"));
  for (QPushButton* b : {ButtonCartellaPdf, ButtonScollegaPdf}) {
    b->setAutoDefault(false);
    b->setMaximumWidth(28);
  }
  connect(ButtonCartellaPdf, &QPushButton::clicked, this, &TRegFatDlg::CartellaPdf);
  connect(ButtonScollegaPdf, &QPushButton::clicked, this, &TRegFatDlg::ScollegaPdf);
  for (QWidget* w : {static_cast<QWidget*>(LabelPdf), static_cast<QWidget*>(ImageSigillo),
                     static_cast<QWidget*>(ButtonCartellaPdf), static_cast<QWidget*>(ButtonScollegaPdf)}) {
    into->addWidget(w);
    w->setVisible(false);
  }
}

// --- the print commands' messages

void TRegFatDlg::ImpostaVariabili() {
  rpt::Report& r = *frxReport;
  auto set = [&r](const char* name, const QString& text) {
    const QString n = QString::fromLatin1(name);
    if (!r.VariableExists(n)) r.AddVariable(n);
    r.SetVariable(n, rpt::Report::QuotedString(text));
  };
  set("TIPOPAG", describe(dm->IBTipoPag, "SIGLA", FieldText(m_fat, "TIPOPAG")));
  set("DOTTORE", describe(dm->IBDSOperatori, "SIGLA", FieldText(m_fat, "DOTTORE")));
  set("OPPOSIZIONE_TS", FieldText(m_fat, "NO_TS") == QLatin1String("1") ? OppositionText : QString());
  // What an Italian invoice must carry: the practice's printed heading (its name,
  // address, tax code and VAT number), the VAT of the lines or their exemption.
  PreparaIntestazioneStampa(*dm, r, FieldText(m_fat, "INTESTAZIONE"));
  const auto money = [](ds::DataSet* d, const char* column) {
    const ds::Field* f = d && d->active() ? d->findField(QString::fromLatin1(column)) : nullptr;
    return f ? f->asCurrency() : Currency();
  };
  const fattura::TVatPrint vat = fattura::VatPrintTexts(FieldText(m_fat, "CONIVA"), money(dm->IBImpCont, "IVA"), exemptionWording(dm->IBIva),
                                      money(m_fat, "IMPORTOIVA"));
  set("IVA_RIGA", vat.line);
  set("IVA_TESTO", vat.total);
  // Payment method and operator are printed when the invoice has them.
  for (auto [object, value] : {std::pair{"Pagamento", "TIPOPAG"}, {"Operatore", "DOTTORE"}})
    if (rpt::ReportObject* o = r.FindObject(QString::fromLatin1(object)))
      o->visible = !FieldText(m_fat, value).isEmpty();
  // The lines shown, the folder's quote figures, the amounts per operator.
  r.SetDataSet(QStringLiteral("DBLineeFatt"), m_linesModel->dataSet());
  r.SetDataSet(QStringLiteral("MemTablePrevGen"), MemTablePrevGen);
  r.SetDataSet(QStringLiteral("frxDBDatasetOpImporti"), kbmOpImporti);
  r.Model().page.copies = std::max(1, FieldInt(dm->IBImpCont, "NCOPIEFATT"));
}

qint64 TRegFatDlg::PrimaDiStampa(bool preview) {
  // 1. a required stamp identifier
  if (FieldInt(dm->IBImpCont, "MOD_BOLLO") == 2 && FieldText(m_fat, "MARCA_BOLLO").isEmpty()) {
    MarcaBollo();
    if (FieldText(m_fat, "MARCA_BOLLO").isEmpty()) {
      ui::error(QStringLiteral("Inserire la marca da bollo prima di stampare"));
      return -1;
    }
  }
  // 2. the identifier in the stamp text
  const QString marca = FieldText(m_fat, "MARCA_BOLLO");
  if (!marca.isEmpty())
    if (rpt::ReportObject* o = frxReport->FindObject(QStringLiteral("Memo18")); o && o->text.contains(QLatin1String("Bollo"))) {
      o->text = dm->InDesignReport ? QStringLiteral("Bollo")
                                   : QStringLiteral("Imposta di bollo assolta sull\u2019originale ID ") + marca;
      o->stretch = true;
      o->wordWrap = true;
    }
  // 3.
  ImpostaVariabili();
  if (preview) return 0;
  // 4. a new invoice is saved before it is printed: never a printed invoice that is not stored
  if (isNuova || FieldInt(m_fat, "TIPO") == -1) {
    if (!SalvaFattura()) return -1;
  }
  // 5. an invoice printed before
  if (!dm->InDesignReport && !FieldText(m_fat, "SCANDOC").isEmpty()) {
    const ui::Button b = ui::messageDlg(
        QStringLiteral("La fattura è stata già stampata.\r\nPremere Si per Aprire il PDF, Premere No per proseguire con la "
                       "ristampa,  Premere Cancel per fermare l'operazione"),
        ui::Kind::Confirmation, {ui::Button::Yes, ui::Button::No, ui::Button::Cancel}, ui::Button::Yes);
    if (b == ui::Button::Yes) {
      ApriPdf();
      return -1;
    }
    if (b != ui::Button::No) return -1;
    if (dm->savePdfReport == 1) {
      ui::showMessage(QStringLiteral("La fattura viene ristampata ma non viene generato il nuovo PDF."));
      dm->savePdfReport = 0;
      dm->Action(QStringLiteral("ActionMemorizzaPdf"))->setProperty("Tag", 0);
    }
    if (dm->GeneraClientFirma == 1) {
      dm->GeneraClientFirma = 0;
      dm->Action(QStringLiteral("ActionStampeFirma"))->setProperty("Tag", 0);
      dm->ReportActionsUpdate();
    }
  }
  return 0;
}

void TRegFatDlg::DocumentoEmesso() {
  ds::SqlDataSet* doc = dm->IBDoc;
  if (!doc->active() || doc->isEmpty()) return;
  doc->edit();
  const QDate d = m_fat->fieldByName(QStringLiteral("DATA")).asDate();
  doc->fieldByName(QStringLiteral("TITOLO"))
      .setAsString((QStringLiteral("N. ") + FieldText(m_fat, "NUMERO") + QStringLiteral(" del ") +
                    d.toString(QStringLiteral("dd/MM/yyyy")))
                       .left(60));
  doc->post();
  const QString guid = FieldText(doc, "GUID_DOC");
  if (guid.isEmpty()) return;
  if (!m_fat->isEditing()) m_fat->edit();
  m_fat->fieldByName(QStringLiteral("SCANDOC")).setAsString(guid);
  m_fat->post();
  MostraLinkPdf();
}

void TRegFatDlg::FineStampa(bool preview) {
  if (preview || m_multi) return;  // a multiple invoicing closes the editor at its end
  settings::UserRegistry r;
  const bool close = !r.OpenKey(QString::fromLatin1(PrintKey), false) || !r.ValueExists(QStringLiteral("closefattura")) ||
                     r.ReadBool(QStringLiteral("closefattura"), true);
  if (close) Ok();
}

// --- stamp identifier

bool TRegFatDlg::MarcaBollo() {
  QString v = FieldText(m_fat, "MARCA_BOLLO");
  const QString before = v;
  if (!ui::inputQuery(QStringLiteral("Marca da bollo"), QStringLiteral("Codice marca bollo (14 car.)"), v)) return false;
  v = v.trimmed();
  if (v == before) return false;
  ds::Field& f = m_fat->fieldByName(QStringLiteral("MARCA_BOLLO"));
  if (!m_fat->isEditing()) m_fat->edit();
  if (v.isEmpty())
    f.clear();
  else
    f.setAsString(f.size() > 0 ? v.left(f.size()) : v);
  return true;
}

void TRegFatDlg::EliminaMarca() {
  if (FieldText(m_fat, "MARCA_BOLLO").isEmpty()) return;
  if (!m_fat->isEditing()) m_fat->edit();
  m_fat->fieldByName(QStringLiteral("MARCA_BOLLO")).clear();
}

// --- the stored PDF

void TRegFatDlg::MostraLinkPdf() {
  const QString scandoc = FieldText(m_fat, "SCANDOC");
  const bool linked = !scandoc.isEmpty();
  LabelPdf->setVisible(linked);
  ButtonCartellaPdf->setVisible(linked);
  ButtonScollegaPdf->setVisible(linked && !m_readOnly);
  ImageSigillo->setVisible(false);
  if (!linked) return;
  ds::SqlDataSet* doc = dm->IBDoc;
  if (doc->active() && doc->locate(QStringLiteral("GUID_DOC"), scandoc)) {
    LabelPdf->setToolTip(FieldText(doc, "LINK"));
    ImageSigillo->setVisible(FieldText(doc, "SIGNED") == QLatin1String("1") || dm->QuorDevice().UseWacom);
  }
}

// The stored path (LINK) of the invoice's PDF document; none, told to the user, when
// the invoice has no PDF or its document row is gone.
static std::optional<QString> linkOfPdf(TDMClt& dm, const QString& scandoc) {
  ds::SqlDataSet* doc = dm.IBDoc;
  if (scandoc.isEmpty() || !doc->active() || !doc->locate(QStringLiteral("GUID_DOC"), scandoc)) {
    ui::showMessage(QStringLiteral("Pdf della fattura non trovato. Controllare fra i documenti emessi"));
    return std::nullopt;
  }
  return FieldText(doc, "LINK");
}

// Hands a local file or folder to the program the system associates with it; a system
// that has none says so instead of doing nothing.
static void openLocal(const QString& path) {
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return;
  const QString text = QStringLiteral("Impossibile aprire %1: nessun programma associato.").arg(QDir::toNativeSeparators(path));
  WriteLogLine(text, QStringLiteral("messaggi"));
  ui::showMessage(text);
}

void TRegFatDlg::ApriPdf() {
  const std::optional<QString> link = linkOfPdf(*dm, FieldText(m_fat, "SCANDOC"));
  if (!link) return;
  // A file of the FTP store comes to the local cache first.
  QString path;
  if (!dm->ApriFilePdf(*link, false, path) || path.isEmpty()) return;  // the reason was said
  if (!QFileInfo::exists(path)) {
    ui::showMessage(QStringLiteral("Pdf della fattura non trovato. Controllare fra i documenti emessi"));
    return;
  }
  openLocal(path);
}

void TRegFatDlg::FirmaPdf() {
  if (!dm->QuorDevice().UseWacom) return;
  if (!linkOfPdf(*dm, FieldText(m_fat, "SCANDOC"))) return;  // the documents row made current
  dm->Action(QStringLiteral("ActionFirmaIBDoc"))->trigger();
  MostraLinkPdf();
}

void TRegFatDlg::CartellaPdf() {
  const std::optional<QString> link = linkOfPdf(*dm, FieldText(m_fat, "SCANDOC"));
  if (!link) return;
  if (link->startsWith(QLatin1Char('-'))) {
    ui::showMessage(QStringLiteral("Attenzione. Il file corrente è memorizzato in Ftp.\r\nImpossibile aprire la cartella"));
    return;
  }
  openLocal(QFileInfo(dm->Alias->AliasToPath(*link)).absolutePath());
}

void TRegFatDlg::ScollegaPdf() {
  if (!ui::confirm(QStringLiteral("Confermi lo scollegamento e la elimininazione  del file allegato?"))) return;
  ds::SqlDataSet* doc = dm->IBDoc;
  const QString scandoc = FieldText(m_fat, "SCANDOC");
  if (doc->active() && !scandoc.isEmpty() && doc->locate(QStringLiteral("GUID_DOC"), scandoc)) {
    const QString link = FieldText(doc, "LINK");
    doc->remove();
    // The file goes with its row (a file on FTP stays where it is).
    if (!link.isEmpty() && !link.startsWith(QLatin1Char('-'))) QFile::remove(dm->Alias->AliasToPath(link));
  }
  if (!m_fat->isEditing()) m_fat->edit();
  m_fat->fieldByName(QStringLiteral("SCANDOC")).clear();
  m_fat->post();
  MostraLinkPdf();
}

// --- the pro-forma template

void TRegFatDlg::PreparaReportProForma() {
  const QString group = QStringLiteral("FatturazionePF");
  const QString previous = dm->tipoStampe;
  dm->tipoStampe = group;
  dm->OpenStampe();
  const bool empty = dm->IBStampe->isEmpty();
  if (!empty) {
    dm->tipoStampe = previous;
    return;
  }
  const QString stock = QDir(settings::programFolder()).filePath(QStringLiteral("report/FatturazionePF/ProForma.fr3"));
  if (QFileInfo::exists(stock)) {
    dm->ImportReportFile(stock, QStringLiteral("ProForma"), false, false);
    dm->tipoStampe = previous;
    return;
  }
  // No stock file: a copy of the invoice template the user prints with.
  QByteArray content;
  {
    db::Query q(dm->IBDatabaseConfig, dm->IBStampe->transaction());
    q.setSQL(QStringLiteral("select REPORT_FR4 from STAMPE where TIPO = :TIPO order by ID"));
    q.bind(QStringLiteral("TIPO"), QStringLiteral("Fatturazione"));
    q.execute();
    int remembered = 0;
    settings::UserRegistry r;
    if (r.OpenKey(ReportMemoryKey(QStringLiteral("Fatturazione")), false) && r.ValueExists(QStringLiteral("Report")))
      remembered = r.ReadInteger(QStringLiteral("Report"));
    for (int i = 0; q.next(); ++i)
      if (i == 0 || i == remembered) content = q.value(0).asBytes();
  }
  if (content.isEmpty()) {
    dm->tipoStampe = previous;
    return;
  }
  dm->IBStampe->append();
  dm->IBStampe->fieldByName(QStringLiteral("NOME_REPORT")).setAsString(QStringLiteral("ProForma"));
  dm->IBStampe->fieldByName(QStringLiteral("REPORT_FR4")).setAsBytes(content);
  try {
    dm->IBStampe->post();
  } catch (...) {
    dm->IBStampe->cancel();
    dm->tipoStampe = previous;
    throw;
  }
  if (dm->IBStampe->transaction()->inTransaction()) dm->IBStampe->transaction()->commitRetaining();
  dm->tipoStampe = previous;
  ui::showMessage(QStringLiteral("N.B. E' stato creato un nuovo report per gli le Fatture ProForma partendo dal report "
                                 "fatture.\r\nEntrare in personalizzazione report e cambiare le diciture ove necessario"));
}
