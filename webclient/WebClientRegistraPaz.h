/*
 * Declares a page widget of eight tabs that works on a list of patients and on the one kept in
 * objPaz, with a list helper, a padlock button and a small date dialog beside it. Six in-memory
 * tables are the shared state, and each has a model and a grid that show its rows. The private
 * build methods take one tab page each, and bindNavigator ties the save, cancel and delete buttons
 * of a list to its table. Widgets and tables are public members, so code outside the class can
 * read and change them directly.
 */
#pragma once
// The patients page of "Gestione Curanimbus": the cloud's patients, their
// record and their app account (WebClientRegistraPaz.cpp), their treatment
// cycles and payments (WebClientRegistraCicli.cpp), documents, appointments,
// recalls and chat (WebClientRegistraDoc.cpp).
#include <QDialog>
#include <QWidget>
#include <functional>

#include "Json.h"

// Pointers to these classes are enough here, so their headers are not pulled in; a source file
// that calls into one of them has to include its header itself.
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTableView;
class QToolButton;
class TWebClientRegistraDlg;
namespace ds {
class DataSet;
class DataSetModel;
class MemDataSet;
}  // namespace ds

// The security-password button of the patient lists (padlock): a click with
// no password asks for one; a click with one clears it.
QToolButton* NewSecurityPasswordButton(QWidget* parent);
void SecurityPasswordClick(QToolButton* b, QWidget* parent);
QString SecurityPassword(const QToolButton* b);

// A read-only list over model: whole rows selected, the last column stretched,
// the current row followed by the dataset.
QTableView* ListGrid(QWidget* parent, const char* name, ds::DataSetModel* model);

// The period chooser of the appointments' deletion.
class TDateSelectDlg : public QDialog {
  Q_OBJECT
public:
  // Without a parent the dialog is a top-level window that Qt deletes for nobody, so its creator
  // has to own it, for example on the stack.
  explicit TDateSelectDlg(QWidget* parent = nullptr);
  // These five pointers have no default value, unlike those of the page below, so the constructor
  // must set them before anything reads them.
  QDateEdit *Dal, *Al;
  QLineEdit* Agenda;
  QPushButton *BtnOK, *BtnCancel;
};

class TWebClientPazPage : public QWidget {
  Q_OBJECT
public:
  TWebClientPazPage(TWebClientRegistraDlg* owner, QWidget* parent);

  // Has no default value either, so the constructor has to fill it before a method goes through it
  // to the owner dialog.
  TWebClientRegistraDlg* dlg;
  bool patientMode = false;
  json::Object objPaz;

  // Null until they are created, so code that can run early must test them first. The models and
  // grids below depend on them, which puts the tables first in the order of construction.
  ds::MemDataSet *kbmPaz = nullptr, *kbmCicli = nullptr, *kbmPag = nullptr, *kbmDoc = nullptr, *kbmApp = nullptr, *kbmRich = nullptr;
  QTabWidget* PageControlPaz = nullptr;
  QWidget *TabLista = nullptr, *TabAnagrafica = nullptr, *TabCicli = nullptr, *TabPag = nullptr, *TabDoc = nullptr, *TabApp = nullptr, *TabRich = nullptr, *TabChat = nullptr;

  // list page
  QLineEdit* EditSearch = nullptr;
  QToolButton* BtnClearSearch = nullptr;
  QPushButton *ActionRicerca = nullptr, *BtnNuovoLista = nullptr, *BtnChiudi = nullptr;
  QToolButton* cxPass = nullptr;
  QTableView* GridPaz = nullptr;
  ds::DataSetModel* ModelPaz = nullptr;
  QLabel* LabelCount = nullptr;
  QLabel* LabelPazFooter = nullptr;

  // record page
  QLineEdit *EditCognome = nullptr, *EditNome = nullptr, *EditCittaNascita = nullptr, *EditIndirizzo = nullptr,
            *EditCitta = nullptr, *EditCap = nullptr, *EditProvincia = nullptr, *EditCf = nullptr, *EditCellulare = nullptr,
            *EditEmail = nullptr, *EditTelefono = nullptr;
  QDateEdit* EditDataNascita = nullptr;
  QComboBox *ComboStato = nullptr, *ComboSesso = nullptr;
  QLabel *LabelCreato = nullptr, *LabelModif = nullptr, *LabelAccesso = nullptr;
  QPushButton *BtnSalva = nullptr, *BtnAnnulla = nullptr, *BtnElimina = nullptr, *BtnNuovo = nullptr, *BtnDisassocia = nullptr;
  QWidget *PnlAccountExist = nullptr, *PnlAccountNo = nullptr, *PanelDatiAccount = nullptr;
  // Push buttons in spite of their prefix: they have a clicked signal, while the calls of QLabel
  // do not exist on them. LabelEmailAccount below is a real label.
  QPushButton *LabelUsername = nullptr, *LabelCfAccount = nullptr, *LabelIdWeb = nullptr;
  QLabel* LabelEmailAccount = nullptr;
  QPushButton *BtnEmailReg = nullptr, *BtnScollega = nullptr, *BtnCollega = nullptr, *BtnCreaNuovo = nullptr, *BtnAccSalva = nullptr, *BtnAccAnnulla = nullptr;
  QLineEdit *LabeledUser = nullptr, *LabeledCodFisc = nullptr, *LabeledEmailAccount = nullptr, *LabeledPin = nullptr;
  QComboBox* CbCreaAccount = nullptr;

  // cycles and payments
  QTableView *GridCicli = nullptr, *GridPag = nullptr;
  ds::DataSetModel *ModelCicli = nullptr, *ModelPag = nullptr;
  QComboBox *ComboBoxCart = nullptr, *ComboStatoCiclo = nullptr, *ComboTipoPag = nullptr;
  QPlainTextEdit* MemoCiclo = nullptr;
  QSlider* SliderAvanzamento = nullptr;
  QPushButton *BtnCicloNuovo = nullptr, *BtnCicloSalva = nullptr, *BtnCicloAnnulla = nullptr, *BtnCicloElimina = nullptr, *BtnTesto = nullptr, *BtnFineTesto = nullptr;
  QPushButton *BtnPagNuovo = nullptr, *BtnPagSalva = nullptr, *BtnPagAnnulla = nullptr, *BtnPagElimina = nullptr, *ActionSaldoRefresh = nullptr;
  // The amounts are held as typed text, so they have to be converted, and a failed conversion
  // dealt with, before any sum is made with them.
  QLineEdit *EditPreventivo = nullptr, *EditCureFatte = nullptr, *EditSaldo = nullptr, *EditAcconti = nullptr, *EditRimborso = nullptr, *EditImportoPag = nullptr;

  // documents, appointments, recalls, chat
  QTableView *GridDoc = nullptr, *GridApp = nullptr, *GridRich = nullptr, *GridChat = nullptr;
  // GridChat has no model or table among these members, so code that treats the four grids above
  // alike must leave it out.
  ds::DataSetModel *ModelDoc = nullptr, *ModelApp = nullptr, *ModelRich = nullptr;
  QPushButton *BtnDocNuovo = nullptr, *BtnDocSalva = nullptr, *BtnDocAnnulla = nullptr, *BtnDocElimina = nullptr, *BtnDocApri = nullptr;
  QPushButton *BtnAppNuovo = nullptr, *BtnAppSalva = nullptr, *BtnAppAnnulla = nullptr, *BtnAppElimina = nullptr, *BtnAppRefresh = nullptr, *BtnAppPeriodo = nullptr;
  QDateTimeEdit *EditAppInizio = nullptr, *EditAppFine = nullptr;
  QPushButton *BtnRichNuovo = nullptr, *BtnRichSalva = nullptr, *BtnRichAnnulla = nullptr, *BtnRichElimina = nullptr;
  QPlainTextEdit* MemoChat = nullptr;
  QPushButton* BtnInviaChat = nullptr;
  QCheckBox* CbNotificaLettura = nullptr;

  // --- patients
  void ShowList();
  void Elenco();
  void CercaNellaLista(const QString& text);
  void CxPassClick();
  void ChiudiElenco();
  bool CaricaAnagraficaWeb();
  void NuovoPaziente();
  void SalvaPaziente();
  void RicevutoIdPaziente(const json::Object& reply);
  void AggiornaCodiceFiscale();
  void LeaveNameField(QLineEdit* e, const char* field);
  void LeaveAccountCopy(QLineEdit* e);
  void CbCreaAccountChange();
  void Salva();
  void Annulla();
  void Elimina();
  void SetAccountPanels();
  void CreaNuovoClick();
  void CollegaClick();
  void AccountAnnullaClick();
  void AccountSalvaClick();
  void ScollegaClick();
  void EmailRegClick();
  void DeleteAccountClick();
  void CopyClick(const QString& value);
  void ClosePatientTables();
  bool ApriPaziente(const json::Object& patient);
  void DisassociaClick();
  QString IdWebPaz() const;

  // --- cycles and payments
  void CaricaCicli();
  void CaricaPagamenti();
  void SalvaCiclo();
  void SalvaPagamento();
  void SaldoRefresh();
  void TestoClick();
  void ComboBoxCartSelect(int index);
  void RecomputeProgress();

  // --- documents, appointments, recalls, chat
  void CaricaDocumenti();
  void CaricaAppuntamenti();
  void CaricaRichiami();
  void CaricaChat();
  void NuovoDocumento(const QString& file);
  void SalvaDocumento();
  void ApriDocumento();
  void SalvaAppuntamento();
  void RicevutoIdAppuntamento(const json::Object& reply);
  void CancellaPeriodo();
  void SalvaRichiamo();
  void InviaMessaggio();

protected:
  // Qt calls this for objects on which the page was installed as event filter. Returning true
  // stops the event, so what is not handled here has to go on to the base class.
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void buildList(QWidget* page);
  void buildRecord(QWidget* page);
  void buildCicli(QWidget* page);
  void buildPag(QWidget* page);
  void buildDoc(QWidget* page);
  void buildApp(QWidget* page);
  void buildRich(QWidget* page);
  void buildChat(QWidget* page);
  void defineCicli();
  void defineDoc();
  void pageShown(int index);
  // fill comes by reference and may be a temporary made for the call, so it must be run before
  // returning and not kept for later.
  void rewrite(ds::DataSet& d, const std::function<void()>& fill);
  // "Salva" posts, "Annulla" cancels, "Elimina" drops a new row at once and,
  // for a row the cloud knows (deletion gives its object), asks question
  // before queueing the deletion with "delete" true.
  void bindNavigator(ds::MemDataSet* t, QPushButton* salva, QPushButton* annulla, QPushButton* elimina,
                     const QString& question, std::function<json::Object()> deletion,
                     std::function<void(json::Object, json::Object&)> queue, std::function<void()> beforeRemove = {},
                     std::function<void()> afterRemove = {});
  // Five plain bools in a row: two swapped arguments still compile, so check a call against the
  // order user, email, pin, buttons, choice.
  void showDataPanel(bool user, bool email, bool pin, bool buttons, bool choice);
  bool m_inserting = false;  // a new patient typed by the user
};
