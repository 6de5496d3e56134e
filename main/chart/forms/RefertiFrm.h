#pragma once
// TRefertiFrm "Referti per immagni": the patient's image reports (documents of kind
// "7", ICONA -2, on the data module's IBDoc), one edited at a time: a text started
// from a typical report (group "Referti"), the images linked to it (DOCUMENTI_DETT),
// the signing operator and, once emitted, its stored PDF. Printing goes through the
// data module's print commands on the window's report set "Referti"; the template
// prints the report's text in its rich-text objects, the operator's signature in
// "FirmaMedico..." pictures and the linked images (data set "frDBImg") in the others.
#include <QDialog>
#include <QTemporaryDir>
#include <memory>

#include "MemDataSet.h"
#include "SqlDataSet.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QSortFilterProxyModel;
class QTableView;
class QTextEdit;
class QToolBar;
class QWidget;
class TDMClt;
class TDocumentStore;
class TThumbStrip;
namespace ds {
class DataSetModel;
}
namespace imaging {
class ThumbView;
}
namespace ipc {
class Window;
}
namespace rpt {
class Report;
struct ReportObject;
}

class TRefertiFrm : public QDialog {
  Q_OBJECT
public:
  explicit TRefertiFrm(TDMClt& dm, QWidget* parent = nullptr);
  ~TRefertiFrm() override;

  static const QStringList& VariabiliPaziente();  // the 24 registry variables

  ds::SqlDataSet* IBDoc;          // the data module's documents
  ds::SqlDataSet IBDocDett;       // the current report's linked images
  ds::SqlDataSet IBImg;           // the patient's images
  ds::MemDataSet kbmImg;          // "frDBImg": FileImmagine, Data
  rpt::Report* frxReport = nullptr;
  QMenu* TBXComboReport = nullptr;
  QTableView* GridReferti = nullptr;
  QTextEdit* RichReferto = nullptr;
  QComboBox* ComboOp = nullptr;
  QLabel* ImageFirma = nullptr;
  QLabel* LabelReport = nullptr;
  QCheckBox* CheckBozza = nullptr;
  imaging::ThumbView* ImageEnMView = nullptr;
  std::unique_ptr<TThumbStrip> Strip;
  QToolBar *ToolbarStampa = nullptr, *ToolbarEmesso = nullptr, *ToolbarImg = nullptr;
  QAction *ActionEsci, *ActionNuovo, *ActionModifica, *ActionCambia, *ActionElimina, *ActionDuplica, *ActionTipico,
      *ActionDaImmagini, *ActionCollegaFile, *ActionRecupera, *ActionIncolla, *ActionScansione, *ActionVisualizzaPdf,
      *ActionEliminaPdf, *ActionEliminaDaReferto;
  bool isLoadingSuspended = false;

  void CaricaReferto();           // the current report: bars, links, thumbnails, signature
  void Nuovo();
  void Modifica();
  void Cambia();
  void Elimina();
  void Duplica();
  void SalvaComeTipico();
  void DaImmagini();
  void CollegaImmagine(int autoId);  // a link row for the image, committed, its thumbnail added
  void EliminaDaReferto();           // the selected thumbnail's link
  void EliminaPdf();
  void ImmagineAcquisita();          // 2124: the current image of IBImg (reopened) linked
  void PreparaStampa();              // 1025
  void CaricaFirma();                // the signature of the report's operator
  void UpdateActions();
  bool HasReport() const;            // a current row of kind "7"
  // Adds a typical report of group tipo: DOC_ID_GEN never lowered, a GUID no template has.
  // False (after the message) when the title is in use.
  bool AggiungiRefertoTipico(const QString& descrizione, const QString& tipo, const QString& testo);
  void ImportaStampeDiSerie();       // the stock templates and the two typical reports

protected:
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void ReportBeforePrint(rpt::ReportObject& o);
  void apriLink();
  void commitPaz();
  bool scegliTipico(int& guid, QString& tipo, QString& titolo, QByteArray& rtf);
  void selezionaUltimo();
  void appendReport(const QString& tipo, const QString& titolo, const QByteArray& rtf);  // kind 7, committed
  TDMClt& dm;
  std::unique_ptr<TDocumentStore> FStore;
  ds::DataSetModel* m_model = nullptr;
  QSortFilterProxyModel* m_filter = nullptr;
  ipc::Window* FWindow = nullptr;
  QImage m_firma;
  QTemporaryDir m_tmp;
  bool m_closing = false;
};

// Fills the record windows' table of the data module (TNoteClinImpDlg, TRefertiFrm).
void RegisterRecordWindows();
