#pragma once
// TImpostazioniDlg "Configurazione": the practice-wide settings dialog. Its pages
// are bound to the data module's settings datasets; while it lives they post
// into the configuration transaction without committing. OK commits (retaining)
// what was posted and writes config.ini and "sensori.ini" where changed;
// "Annulla" rolls back (retaining) what no step committed on its own.
#include <QDialog>
#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QDateEdit;
class TDMClt;
class TPageOperatori;
class TPagePassword;
class TPageGenerale;
class TPageContabilita;
class TPageIntestazioni;
class TPageSistemaTS;
class TPageModDigitale;
class TPageCloud;
class TPageAgenda;
class TPageImmagini;
class TPageAnagrafiche;
class TPageCartelle;
class TPageConvenzioni;
class TPageDocumenti;
class TPageEmail;
class TPagePrestazioni;
class TPageAltro;
namespace ds {
class SqlDataSet;
}

class TImpostazioniDlg : public QDialog {
  Q_OBJECT
public:
  explicit TImpostazioniDlg(TDMClt& dm, QWidget* parent = nullptr);
  ~TImpostazioniDlg() override;

  int openpage = -1;          // the page it opens on (12 the cloud, 10 the fiscal headings)
  bool reOpenconfig = false;  // the configuration database was changed for this run
  bool reOpendataset = false; // the list of patient data files was changed
  bool generalMedicine = false;

  QTabWidget* PageControl1;
  QWidget* Pages[17] = {};          // by tab order; a page not built yet is an empty slot
  TPageOperatori* PageOperatori;
  TPagePassword* PagePassword;
  TPageGenerale* PageGenerale;
  TPageContabilita* PageContabilita;
  TPageIntestazioni* PageIntestazioni;
  TPageSistemaTS* PageSistemaTS;
  TPageModDigitale* PageModDigitale;
  TPageCloud* PageCloud;
  TPageAgenda* PageAgenda;
  TPageImmagini* PageImmagini;  // device settings beside the device combos
  TPageAnagrafiche* PageAnagrafiche;
  TPageCartelle* PageCartelle;
  TPageConvenzioni* PageConvenzioni;
  TPageDocumenti* PageDocumenti;
  TPageEmail* PageEmail;
  TPagePrestazioni* PagePrestazioni;
  TPageAltro* PageAltro;
  QPushButton *BtnOk, *BtnCancel;
  // Frame controls the dialog reads and writes itself.
  QLineEdit* EditDbConfig;          // the configuration database's connection string (read only)
  QCheckBox* CheckLiveUpdate;       // "Disabilita ricerca automatica aggiornamenti"
  QComboBox* ComboApriImmagini;     // "Apri Immagini"
  QPushButton* ButtonTracelon;      // "Tracelon"
  QCheckBox* CheckImgClinica;       // "Abilita immagini auto. in clinica"
  QComboBox *ComboSensore1, *ComboSensore2, *ComboVideo;
  QSpinBox* EditDpi;                // "Forza DPI Scanner"
  QLabel* LabelDataCons;            // "Data di consolidamento prestazioni"
  QDateEdit* EditDataCons;

  void FormCreate();
  void FormShow();
  void PageControl1Change();
  bool FormCloseQuery();            // never refuses
  void CloseSettingsDatasets(bool post);
  bool ImgAprClinica() const;

  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  TDMClt& m_dm;
  bool m_shown = false;
  bool m_restoreDbStatements = false;
  std::map<ds::SqlDataSet*, bool> m_commitOnPost;  // restored at destruction
  void buildFrameControls();
  void openDataset(const QString& name);
};
