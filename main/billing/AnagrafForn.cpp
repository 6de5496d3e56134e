/*
 * Provides the supplier version of the registry dialog and fills the data module's table of
 * billing dialogs. BuildRows lays out the grid: each row ties a field to a caption and a category,
 * with pick lists read from the lookup datasets and text normalised by small functions. SaveNew
 * lets the base class store the registry row first and then appends the folder row.
 * AnagrafFornDialog wraps the form behind IRecordDialog, so callers get it through the factory set
 * by RegisterBillingDialogs. The constructor tolerates a null DMClt, while BuildRows and SaveNew
 * dereference it.
 */
#include "AnagrafForn.h"
#include "FatForn.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>

#include "DMShared.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "FornRules.h"
#include "PropertyGrid.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "RegPrev.h"
#include "CambiaPrezzo.h"

#include "DMDialogs.h"
#include "FatAddPrest.h"
#include "DepositoDati.h"
#include "RegPagCompensazione.h"
#include "MainContab.h"
#include "RegPagDlg.h"
#include "RegFat.h"
#include "FornDialogs.h"
#include "MainContabForn.h"

TAnagrafFornDlg::TAnagrafFornDlg(QWidget* parent) : TAnagrafDlg(parent) {
  setObjectName(QStringLiteral("AnagrafFornDlg"));
  FLayoutKey = QStringLiteral("Software\\quor software\\lumetra\\inspector\\AnagrafFornDlg");
  Tipo = DMClt && dmshared::IsContabForn(*DMClt) ? 1 : 0;
  // what a supplier has not: agreements, the cloud registration
  for (QWidget* w : std::initializer_list<QWidget*>{cxButton2, CBPnlCuranimbus, PanelQR})
    if (w) w->hide();
  // the municipalities, for the data module's city and postcode rules
  try {
    // Opened on a connected database and left open. An error here is swallowed, so the form is
    // still built when the table cannot be read.
    if (DMClt && dmshared::ConfigDatabase(*DMClt)->connected() && !dmshared::IBDataSetComuni(*DMClt)->active())
      dmshared::IBDataSetComuni(*DMClt)->open();
  } catch (const std::exception&) {
  }
}

namespace {

using ui::PropertyEditor;

// A lookup's rows: the description shown, the code stored (an empty choice first).
QList<QPair<QString, QVariant>> lookupItems(ds::DataSet* d) {
  // The empty choice carries a null QVariant, not an empty string, so it stays distinct from a
  // blank code.
  QList<QPair<QString, QVariant>> out{{QString(), QVariant()}};
  if (!d) return out;
  try {
    if (!d->active()) d->open();
    // fetchedCount() bounds the loop below, so all rows must be fetched first or the list would
    // stop at those already read.
    d->fetchAll();
    ds::Field* s = d->findField(QStringLiteral("SIGLA"));
    ds::Field* t = d->findField(QStringLiteral("DESCRIZIONE"));
    // Without a SIGLA column no row is added. A missing or blank description shows the code
    // itself: code "AB " with no description becomes the pair "AB", "AB".
    for (int i = 0; s && i < d->fetchedCount(); ++i) {
      const QString code = d->valueAt(i, s->index()).toString().trimmed();
      const QString shown = t ? d->valueAt(i, t->index()).toString().trimmed() : QString();
      out.append({shown.isEmpty() ? code : shown, code});
    }
  } catch (const std::exception&) {
    // a list that cannot be read offers the empty choice only
  }
  // Entries appended before a read error stay in the result.
  return out;
}

// Null passes through as null: toString() would turn an empty field into an empty string. The
// function below keeps the same rule.
QVariant upper(const QVariant& v) { return v.isNull() ? v : QVariant(v.toString().toUpper()); }
QVariant capitalised(const QVariant& v) { return v.isNull() ? v : QVariant(fornitori::Capitalizza(v.toString())); }

}  // namespace

// The order of the calls is the order in which rows are added, and each category is declared
// before the rows that name its key. The lookup lists are read here, so a later change in those
// tables does not reach rows already built.
void TAnagrafFornDlg::BuildRows() {
  ui::PropertyGrid* g = cxDBVerticalGrid1;
  g->setProperty("Frame", QStringLiteral("TAnagrafForm_frameFrm"));
  // The options come by value, so setting the category leaves the caller's copy alone. Captions
  // are read as UTF-8 because "Città" has an accented letter; field names and category keys are
  // plain ASCII.
  auto row = [g](const char* field, const char* caption, const char* category, PropertyEditor kind = PropertyEditor::Text,
                 ui::PropertyRowOptions o = {}) {
    o.category = QString::fromLatin1(category);
    return g->addRow(QString::fromLatin1(field), QString::fromUtf8(caption), kind, o);
  };
  auto with = [](QVariant (*fn)(const QVariant&)) {
    ui::PropertyRowOptions o;
    o.validate = fn;
    return o;
  };
  auto list = [](ds::DataSet* d) {
    ui::PropertyRowOptions o;
    o.items = lookupItems(d);
    return o;
  };
  TDMClt& dm = *DMClt;
  g->addCategory(QStringLiteral("Generali"), QStringLiteral("Dati generali"));
  row("COGNOME", "Ragione sociale", "Generali", PropertyEditor::Text, with(capitalised));
  // The caption is a ditto mark: NOME continues the business name of the row above.
  row("NOME", "     \"", "Generali", PropertyEditor::Text, with(capitalised));
  row("CF", "Cod.Fisc. o P. IVA", "Generali", PropertyEditor::Text, with(upper));
  row("CF_BERSANI", "(Cod.Fisc. sogg. Iva)", "Generali");
  row("ESCLUSO_ELENCO", "(Es. da El. fornitori)", "Generali", PropertyEditor::Check);
  g->addCategory(QStringLiteral("Indirizzo"), QStringLiteral("Indirizzo"));
  row("INDIRIZZO", "Indirizzo", "Indirizzo", PropertyEditor::Text, with(capitalised));
  row("CAP", "Cap", "Indirizzo");
  row("CITTA", "Città", "Indirizzo", PropertyEditor::Text, with(capitalised));
  row("PROVINCIA", "Provincia", "Indirizzo", PropertyEditor::Text, with(upper));
  g->addCategory(QStringLiteral("Recapiti"), QStringLiteral("Recapiti"));
  row("TELEFONO", "Tel. ufficio 1", "Recapiti");
  row("TELUFFICIO", "Tel. ufficio 2", "Recapiti");
  row("TELCELL", "Cellulare", "Recapiti");
  row("FAX", "Fax", "Recapiti");
  ui::PropertyRowOptions channels;
  channels.items = SmsChannels();
  row("SMS", "SMS/Email", "Recapiti", PropertyEditor::PickList, channels);
  ui::PropertyRowOptions mail;
  mail.ellipsis = true;
  mail.ellipsisOnReadOnly = true;
  mail.hint = QStringLiteral("mailto://");
  row("EMAIL", "Email", "Recapiti", PropertyEditor::Text, mail);
  row("FFLAG", "Categoria", "Recapiti", PropertyEditor::PickList, list(dmshared::IBCat(dm)));
  g->addCategory(QStringLiteral("Contabili"), QStringLiteral("Predefiniti contabili"));
  row("CASSA", "Cassa/Banca", "Contabili", PropertyEditor::PickList, list(dmshared::IBCassaBanche(dm)));
  row("TIP_PAG", "Tipo di pagamento", "Contabili", PropertyEditor::PickList, list(dmshared::IBTipoPag(dm)));
  row("CONTO", "Conto", "Contabili", PropertyEditor::PickList, list(dmshared::IBConti(dm)));
  // The IBAN is kept in TESSERASSN and the Ateco code, in the next row, in DOC_TIPO. Code that
  // reads them for a supplier must go by these field names, not by the captions.
  row("TESSERASSN", "IBAN (coordinate bancarie)", "Contabili");
  row("DOC_TIPO", "Cod. Ateco", "Contabili");
  g->addCategory(QStringLiteral("Altre"), QStringLiteral("Altre informazioni"));
  row("ALTRO", "Varie", "Altre");
  row("BADGE", "Codice Pers.", "Altre");
  // "mailto://" opens the mail program on the address
  connect(g, &ui::PropertyGrid::ellipsisClicked, this, [g](const QString& name) {
    // The signal carries a grid row name, not a field name, hence the comparison through
    // rowNameOf. Other rows and a closed dataset are ignored.
    if (name != g->rowNameOf(QStringLiteral("EMAIL")) || !g->dataSet() || !g->dataSet()->active()) return;
    const QString to = g->dataSet()->fieldByName(QStringLiteral("EMAIL")).asString().trimmed();
    if (!to.isEmpty()) QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + to));
  });
}

bool TAnagrafFornDlg::SaveNew() {
  if (!TAnagrafDlg::SaveNew()) return false;
  // The supplier is stored: his folder follows (its defaults from the data module's new-folder rule).
  // A folder that cannot be written is said; the supplier stays, the form closes (OK again would
  // store him twice).
  ds::SqlDataSet* cart = dmshared::IBCart(*DMClt);
  // Paired with enableControls() below. The catch between them does not rethrow, so the pair stays
  // balanced when the folder row fails.
  dmshared::IBAn(*DMClt)->disableControls();
  try {
    if (!cart->active()) cart->open();
    cart->append();  // the code of the registry row just posted
    cart->post();
  } catch (const std::exception& e) {
    // Drops the unfinished folder row, which would otherwise stay pending in IBCart. An Abort is
    // then passed over without a message.
    if (cart->state() == ds::State::Insert) cart->cancel();
    if (!dynamic_cast<const ds::Abort*>(&e)) ui::error(ds::errorText(e));
  }
  dmshared::IBAn(*DMClt)->enableControls();
  return true;
}

namespace {

class AnagrafFornDialog : public IRecordDialog {
public:
  TAnagrafFornDlg dlg;
  void SetNuova(int fileIndex, bool isNew) override { dlg.SetNuova(fileIndex, isNew); }
  void SetItemVisible(const QString& name, bool visible) override { dlg.SetRowVisible(name, visible); }
  // An empty std::function tests false and throws if called, so the caller has to check it first.
  std::function<void(ds::DataSet&)> ConvAnEnteNewRecord() override { return {}; }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  QString CloudRegistration() const override { return {}; }
};

}  // namespace

void RegisterBillingDialogs() {
  // Each call of the factory builds a new form, so DMClt and the supplier mode are read when the
  // dialog is requested, not at registration.
  DMDialogs().AnagrafForn = [] { return std::make_unique<AnagrafFornDialog>(); };
  RegisterDepositDialogs();
  RegisterContabWindow();
  RegisterPaymentDialogs();
  RegisterRegFatDialog();
  RegisterRegPrevDialog();
  RegisterCambiaPrezzoDialog();
  RegisterFatAddPrestDialog();
  RegisterCostDialogs();
  RegisterContabFornWindow();
  RegisterFornDialogs();
  RegisterFatFornDialog();
}
