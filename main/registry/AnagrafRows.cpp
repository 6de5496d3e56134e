// The rows of the registry form, in display order, and the rules of their editors
// and buttons (capitals, postcode, birthplace, fiscal code, invoice holder, company,
// chart background, family doctor).
#include <QComboBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QRandomGenerator>

#include "Anagraf.h"

#include <QScopeGuard>
#include "DMShared.h"
#include "ImageData.h"
#include "SmallDialogs.h"
#include "DateEdit.h"
#include "DMDialogs.h"
#include "FieldBinder.h"
#include "MemDataSet.h"
#include "RecOp.h"
#include "PatientRules.h"
#include "patient/PatientSession.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "SceltaComune.h"
#include "ShowAnagraf.h"
#include "SqlDataSet.h"

namespace {

using ui::PropertyEditor;
using Items = QList<QPair<QString, QVariant>>;

// Text and stored value are both kept as strings, so a choice stores "0" rather than the number 0.
// A {"", ""} pair stores an empty string, unlike the blank choice of lookup, which stores null.
Items fixed(std::initializer_list<std::pair<const char*, const char*>> list) {
  Items out;
  for (auto [text, value] : list) out.append({QString::fromUtf8(text), QString::fromUtf8(value)});
  return out;
}

// The rows of a lookup dataset: shown text, stored code (an empty choice first).
Items lookup(ds::DataSet* d, const char* code, const char* shown) {
  // The blank choice comes first even when the dataset is null or has no rows. Callers that want
  // only real rows drop it with mid(1).
  Items out{{QString(), QVariant()}};
  if (!d) return out;
  try {
    // A closed dataset is opened here and stays open. Callers that must not trigger the opening
    // test active() themselves first.
    if (!d->active()) d->open();
    const ds::Bookmark here = d->bookmark();
    // The grids on the list hear of it again whatever happens (an empty list has no row to go back to).
    d->disableControls();
    // The guard is declared inside the try block, so it runs after the cursor has been put back,
    // and also when a read throws. Attached grids therefore never follow the walk through the
    // rows.
    const auto on = qScopeGuard([d] { d->enableControls(); });
    for (d->first(); !d->eof(); d->next()) {
      const QString c = d->fieldByName(QString::fromLatin1(code)).asString();
      const QString s = d->fieldByName(QString::fromLatin1(shown)).asString();
      // A row without a description shows its code, so it can still be recognised and picked.
      out.append({s.isEmpty() ? c : s, c});
    }
    if (d->bookmarkValid(here)) d->gotoBookmark(here);
  } catch (const std::exception&) {
    // A list that cannot be read offers the empty choice only.
  }
  return out;
}

// A date row whose text naming no day becomes today or the blank when left.
void onInvalidDate(QWidget* row, ui::DateEdit::InvalidText how) {
  // The cast yields null for a missing row or an editor of another kind, and then nothing is set.
  if (auto* e = qobject_cast<ui::DateEdit*>(row)) e->setInvalidText(how);
}

QVariant capitals(const QVariant& v) {
  // An empty value goes back untouched, so a null stays null and does not become an empty string
  // in the record.
  return v.toString().isEmpty() ? v : QVariant(CapitalizeWords(v.toString()));
}

}  // namespace

// The values are the strings "0" to "3", and the entry for both channels holds 3, the sum of SMS
// (1) and Email (2).
QList<QPair<QString, QVariant>> TAnagrafDlg::SmsChannels() {
  return fixed({{"No", "0"}, {"SMS", "1"}, {"Email", "2"}, {"SMS + Email", "3"}});
}

QString RandomDigits(int n) {
  QString s;
  // bounded(10) excludes its upper limit, so each draw is 0 to 9. The result is text, so leading
  // zeros survive, and n of 0 or less gives an empty string.
  for (int i = 0; i < n; ++i) s += QChar(u'0' + int(QRandomGenerator::system()->bounded(10)));
  return s;
}

// Needs cxDBVerticalGrid1 and DMClt in place. The pick lists are copies taken during this call: a
// row added to a lookup table later appears only when the grid is built again, or when its editor
// is extended by hand as IBConvAnEnteNewRecord does for the family doctor.
void TAnagrafDlg::BuildRows() {
  ui::PropertyGrid* g = cxDBVerticalGrid1;
  auto cat = [g](const char* name, const char* caption, const char* parent = "") {
    g->addCategory(QString::fromLatin1(name), QString::fromUtf8(caption), QString::fromLatin1(parent));
  };
  // The options arrive by value, so writing the category here leaves the caller's object reusable.
  // The returned editor lets callers attach what the options do not cover: a completer, a context
  // menu, the handling of invalid dates.
  auto row = [g](const char* field, const char* caption, const char* category, PropertyEditor kind = PropertyEditor::Text,
                 ui::PropertyRowOptions o = {}) {
    o.category = QString::fromLatin1(category);
    return g->addRow(QString::fromLatin1(field), QString::fromUtf8(caption), kind, o);
  };
  auto caps = [] {
    ui::PropertyRowOptions o;
    o.validate = capitals;
    return o;
  };
  auto list = [](Items items, bool editable = false) {
    ui::PropertyRowOptions o;
    o.items = std::move(items);
    o.editableList = editable;
    return o;
  };
  // Takes finished options and adds the ellipsis, so it can wrap the other helpers, as in
  // button(list(...)) or button(caps()). The click is answered by field name in OnRowButton.
  auto button = [](ui::PropertyRowOptions o = {}) {
    o.ellipsis = true;
    return o;
  };
  TDMClt& dm = *DMClt;

  cat("Generali", "Dati generali");
  row("COGNOME", "Cognome", "Generali", PropertyEditor::Text, caps());
  row("NOME", "Nome", "Generali", PropertyEditor::Text, caps());
  row("CONIUGE", "Coniuge", "Generali", PropertyEditor::Text, caps());
  row("SESSO", "Sesso", "Generali", PropertyEditor::PickList, list(fixed({{"", ""}, {"M", "M"}, {"F", "F"}})));
  ui::PropertyRowOptions born;
  born.validate = [this](const QVariant& v) { return BirthplaceRule(v, false); };
  // The editor is kept because the completer is attached at the end of this method. It is null if
  // the row's editor is not a line edit.
  auto* natoA = qobject_cast<QLineEdit*>(row("NATO_A", "Nato a", "Generali", PropertyEditor::Text, born));
  row("DATA_DI_NASCITA", "Data di nascita", "Generali", PropertyEditor::Date);
  row("ETA", "Età", "Generali");
  g->setRowReadOnly(g->rowNameOf(QStringLiteral("ETA")), true);
  ui::PropertyRowOptions upper = button();
  // Null is passed through, because toString().toUpper() would turn it into an empty string. The
  // two province rows borrow this rule but not the button.
  upper.validate = [](const QVariant& v) { return v.isNull() ? v : QVariant(v.toString().toUpper()); };
  row("CF", "Cod.Fisc. o P. IVA", "Generali", PropertyEditor::Text, upper);
  row("CAPOFAMIGLIA", "Capo famiglia", "Generali", PropertyEditor::Check);
  // Read once and shared by the main category row and the four subcategory rows, which saves four
  // more walks through the table.
  const Items categories = lookup(dmshared::IBCat(dm), "SIGLA", "DESCRIZIONE");
  row("FFLAG", "Categoria", "Generali", PropertyEditor::PickList, list(categories));
  cat("SottoCategorie", "Sotto Categorie", "Generali");
  // f + 5 skips the five letters of "FFLAG", so FFLAG3 gets the caption "3".
  for (const char* f : {"FFLAG1", "FFLAG2", "FFLAG3", "FFLAG4"})
    row(f, f + 5, "SottoCategorie", PropertyEditor::PickList, list(categories));
  // Text and value come from the same column, and the list is editable, so a suffix missing from
  // the table can still be typed.
  row("SUFFISSO", "Suffisso", "Generali", PropertyEditor::PickList,
      list(lookup(dmshared::IBSuff_an(dm), "SUFFISSO", "SUFFISSO"), true));
  row("INCURA", "Rapporto", "Generali", PropertyEditor::PickList,
      list(fixed({{"In Cura", "0"}, {"Non in Cura", "1"}, {"Non Paziente", "2"}})));
  row("PRIVACY", "Privacy accettata", "Generali", PropertyEditor::Check);
  row("MEDICO_CURANTE", "Medico Curante", "Generali", PropertyEditor::PickList,
      button(list(lookup(dmshared::IBConvAnEnte(dm), "CODICE_ENTE", "RAG_SOC"))));
  row("P", "App. Riserv.", "Generali", PropertyEditor::Check);

  cat("Indirizzo", "Indirizzo");
  row("INDIRIZZO", "Indirizzo", "Indirizzo", PropertyEditor::Text, caps());
  ui::PropertyRowOptions cap;
  // PostcodeRule also writes CITTA and PROVINCIA of the patient, so it cannot be attached to the
  // invoice holder's CAPF as it stands.
  cap.validate = [this](const QVariant& v) { return PostcodeRule(v); };
  row("CAP", "Cap", "Indirizzo", PropertyEditor::Text, cap);
  row("CITTA", "Città", "Indirizzo", PropertyEditor::Text, caps());
  ui::PropertyRowOptions prov;
  prov.validate = upper.validate;
  row("PROVINCIA", "Provincia", "Indirizzo", PropertyEditor::Text, prov);

  cat("Recapiti", "Recapiti");
  row("TELEFONO", "Tel. abitazione", "Recapiti");
  row("TELUFFICIO", "Tel. ufficio", "Recapiti");
  row("TELCELL", "Cellulare", "Recapiti");
  row("FAX", "Fax", "Recapiti");
  row("SMS", "SMS/EMAIL", "Recapiti", PropertyEditor::PickList, list(SmsChannels()));
  row("EMAIL", "Email", "Recapiti");
  row("SKYPE", "Contatto Skype", "Recapiti");

  cat("Foto", "Foto");
  if (QWidget* photo = row("FOTO", "Immagine", "Foto", PropertyEditor::Picture)) {
    photo->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the photo widget's own coordinates, hence mapToGlobal. The menu
    // lives on the stack, which works because exec returns only once it has closed.
    connect(photo, &QWidget::customContextMenuRequested, this, [this, photo](const QPoint& at) {
      QMenu m(this);
      m.addAction(QStringLiteral("Zoom.."), this, &TAnagrafDlg::ZoomFoto);
      m.exec(photo->mapToGlobal(at));
    });
  }

  cat("Predefiniti", "Predefiniti");
  row("DOTTORE", "Dottore", "Predefiniti", PropertyEditor::PickList,
      list(lookup(dmshared::IBDSOperatori(dm), "SIGLA", "DESCRIZIONE")));
  row("GRAFICO", "Grafico", "Predefiniti", PropertyEditor::Text, button());
  row("COLPROTESI", "Col. protesi", "Predefiniti");
  // The row is built and then hidden, not left out, so SetRowVisible can still bring it up.
  g->setRowVisible(g->rowNameOf(QStringLiteral("COLPROTESI")), false);
  Items lists{{QString(), QVariant()}};
  // Tested for being active before lookup is called, since lookup would open it. While it is
  // closed the row offers the blank choice only.
  if (dmshared::MemDBCod(dm) && dmshared::MemDBCod(dm)->active()) {
    const Items all = lookup(dmshared::MemDBCod(dm), "NOME", "NOME");
    // mid(1) drops the blank entry of lookup: lists already starts with its own, and the blank is
    // not a name to test against the operator's admitted price lists.
    for (const auto& it : all.mid(1))
      if (OperatorListAdmits(dmshared::RecOpState(dm).listini, it.second.toString())) lists.append(it);
  }
  row("PREZZIARIO", "Listino", "Predefiniti", PropertyEditor::PickList, list(lists));

  cat("Contabili", "Predefiniti contabili");
  row("CASSA", "Cassa/Banca", "Contabili", PropertyEditor::PickList,
      list(lookup(dmshared::IBCassaBanche(dm), "SIGLA", "DESCRIZIONE")));
  row("TIP_PAG", "Tipo di pagamento", "Contabili", PropertyEditor::PickList,
      list(lookup(dmshared::IBTipoPag(dm), "SIGLA", "DESCRIZIONE")));
  row("CONTO", "Conto", "Contabili", PropertyEditor::PickList,
      list(lookup(dmshared::IBConti(dm), "SIGLA", "DESCRIZIONE")));

  cat("Altre", "Altre informazioni");
  row("PROFESSIONE", "Professione", "Altre");
  row("AZIENDA", "Azienda", "Altre", PropertyEditor::Text, button());
  row("TESSERASSN", "N. Tess. conv.", "Altre");
  row("CONVENZIONATO", "Convenzione", "Altre", PropertyEditor::PickList,
      list(lookup(dmshared::IBConv(dm), "DESCRIZIONE", "DESCRIZIONE")));
  row("ALTRO", "Varie", "Altre");
  onInvalidDate(row("INTRO_DATE", "Introdotto il", "Altre", PropertyEditor::Date), ui::DateEdit::InvalidText::Today);
  row("CF_BERSANI", "(Soggetto Iva)", "Altre");
  row("NO_TS", "Trasm. 730", "Altre", PropertyEditor::PickList,
      list(fixed({{"Trasmissione Normale", "0"},
                  {"Non Trasm. Opposizione paziente", "1"},
                  {"Non Trasm. Documento non sanitario", "2"},
                  {"Non Trasm. Altri Motivi", "3"},
                  {"Escluso Sempre da Elenco", "4"}})));
  row("ESCLUSO_ELENCO", "(Escluso da elendo clienti)", "Altre", PropertyEditor::Check);
  row("BADGE", "Cod. personale", "Altre");
  row("CODICE_CLIENTE", "Codice cliente", "Altre");
  g->setRowReadOnly(g->rowNameOf(QStringLiteral("CODICE_CLIENTE")), true);

  cat("Marketing", "Marketing");
  row("INTERESSI", "Interessi", "Marketing");
  row("INVIATO_DA", "Inviato da", "Marketing");

  cat("Fattura", "Intestazione fattura (diversa dal paziente)");
  row("COGNOMEF", "Cognome", "Fattura", PropertyEditor::Text, button(caps()));
  row("NOMEF", "Nome", "Fattura", PropertyEditor::Text, caps());
  row("INDIRIZZOF", "Indirizzo", "Fattura", PropertyEditor::Text, caps());
  row("CITTAF", "Città", "Fattura", PropertyEditor::Text, caps());
  row("CAPF", "Cap", "Fattura");
  ui::PropertyRowOptions provF;
  provF.validate = upper.validate;
  row("PROVINCIAF", "Provincia", "Fattura", PropertyEditor::Text, provF);
  row("SESSOF", "Sesso", "Fattura", PropertyEditor::PickList, list(fixed({{"", ""}, {"M", "M"}, {"F", "F"}})));
  ui::PropertyRowOptions bornF;
  // The true selects the invoice holder: the rule compares with NATO_AF and recomputes the
  // holder's fiscal code instead of the patient's.
  bornF.validate = [this](const QVariant& v) { return BirthplaceRule(v, true); };
  row("NATO_AF", "Nato a", "Fattura", PropertyEditor::Text, bornF);
  onInvalidDate(row("DATA_DI_NASCITAF", "Data di Nascita", "Fattura", PropertyEditor::Date),
                ui::DateEdit::InvalidText::Blank);
  row("CFF", "Cod.Fisc. o P. IVA", "Fattura", PropertyEditor::Text, button());
  row("PARENTELA", "Relazione con il paz.", "Fattura", PropertyEditor::PickList,
      list(fixed({{"", ""}, {"il figlio", "il figlio"}, {"la figlia", "la figlia"}, {"la moglie", "la moglie"},
                  {"il dipendente", "il dipendente"}}),
           true));

  cat("Documento", "Documento di riconoscimento");
  row("DOC_TIPO", "Tipo documento", "Documento", PropertyEditor::PickList,
      list(fixed({{"", ""},
                  {"Carta d'intentità", "Carta d'intentità"},
                  {"Patente di guida", "Patente di guida"},
                  {"Passaporto", "Passaporto"},
                  {"Tessera", "Tessera"},
                  {"Altro", "Altro"}}),
           true));
  row("DOC_RIL", "Rilasciato da", "Documento");
  onInvalidDate(row("DOC_DATA", "In data", "Documento", PropertyEditor::Date), ui::DateEdit::InvalidText::Today);
  row("DOC_NUM", "Numero doc.", "Documento");

  cat("Note", "Note");
  row("NOTE_AN", "Note", "Note", PropertyEditor::Memo);

  // The birthplace offers the municipalities as it is typed.
  if (natoA && dmshared::IBDataSetComuni(dm) && dmshared::IBDataSetComuni(dm)->active()) {
    // The whole municipality table is walked at each build of the grid. The completer belongs to
    // the editor and goes away with it.
    QStringList towns;
    for (const auto& it : lookup(dmshared::IBDataSetComuni(dm), "COMUNE", "COMUNE").mid(1)) towns << it.first;
    auto* c = new QCompleter(towns, natoA);
    c->setCaseSensitivity(Qt::CaseInsensitive);
    natoA->setCompleter(c);
  }
}

// The typed value is returned unchanged in every case. The effect is on the side: a postcode that
// leads to a town fills CITTA and PROVINCIA, overwriting what they held.
QVariant TAnagrafDlg::PostcodeRule(const QVariant& typed) {
  const QString t = typed.toString();
  ds::SqlDataSet* comuni = dmshared::IBDataSetComuni(*DMClt);
  if (t.size() != 5 || !comuni || !comuni->active()) return typed;
  QString town, province;
  if (comuni->locate(QStringLiteral("CAP"), t)) {
    // locate stops at one row, while several municipalities can share a postcode, so they are
    // counted. With a count of 3 the user picks the town in a dialog; with 1 the row under the
    // cursor is the answer.
    db::Query q(dmshared::ConfigDatabase(*DMClt), dmshared::ConfigTransaction(*DMClt));
    dmshared::ConfigTransaction(*DMClt)->startIfNeeded();
    q.setSQL(QStringLiteral("select count(*) from comuni where cap = :cap"));
    q.bind(QStringLiteral("cap"), t);
    if (q.scalar().toInt() > 1) {
      TsceltaComuneDlg choice(this);
      choice.Apri(t);
      choice.exec();
      town = choice.Comune();
      province = choice.Provincia();
    } else {
      town = comuni->fieldByName(QStringLiteral("COMUNE")).asString();
      province = comuni->fieldByName(QStringLiteral("PROVINCIA")).asString();
    }
  } else if (comuni->locate(QStringLiteral("CAP"), GeneralPostcode(t))) {
    town = comuni->fieldByName(QStringLiteral("COMUNE")).asString();
    province = comuni->fieldByName(QStringLiteral("PROVINCIA")).asString();
  }
  // Without a town, as when neither the typed nor the general postcode is listed, the city and
  // province already entered stay as they are.
  if (!town.isEmpty()) {
    FRecord->fieldByName(QStringLiteral("CITTA")).setAsString(town);
    FRecord->fieldByName(QStringLiteral("PROVINCIA")).setAsString(province);
  }
  return typed;
}

// Returns the table's spelling of a known municipality: "Roma" is looked up as "ROMA", and the
// name found in COMUNE is what gets stored. The lookup moves the cursor of the shared municipality
// dataset.
QVariant TAnagrafDlg::BirthplaceRule(const QVariant& typed, bool holder) {
  const QString t = typed.toString();
  ds::SqlDataSet* comuni = dmshared::IBDataSetComuni(*DMClt);
  if (t.isEmpty() || !comuni || !comuni->active() || !comuni->locate(QStringLiteral("COMUNE"), t.toUpper()))
    return typed;  // not a known municipality: kept as typed
  const QString town = comuni->fieldByName(QStringLiteral("COMUNE")).asString();
  // The field-change rules recompute the fiscal code once the municipality is stored;
  // the same name stored again recomputes it too.
  if (town == FRecord->fieldByName(QLatin1String(holder ? "NATO_AF" : "NATO_A")).asString()) {
    if (holder)
      dmshared::Patient(*DMClt).ComputeCodiceFiscaleIntest(FRecord);
    else
      dmshared::Patient(*DMClt).ComputeCodiceFiscalePaz(FRecord);
  }
  return town;
}

void TAnagrafDlg::OnRowButton(const QString& row) {
  const QString field = cxDBVerticalGrid1->field(row);
  if (field == QLatin1String("CF")) {
    // Text rows write their field only when left, so a surname still being typed has to be stored
    // before the code is computed from the record.
    cxDBVerticalGrid1->commitPending();
    dmshared::Patient(*DMClt).ComputeCodiceFiscalePaz(FRecord);
  } else if (field == QLatin1String("COGNOMEF")) {
    InvoiceHolderCopy();
  } else if (field == QLatin1String("AZIENDA")) {
    Company();
  } else if (field == QLatin1String("GRAFICO")) {
    ChartBackground();
  } else if (field == QLatin1String("MEDICO_CURANTE")) {
    // A new family doctor: the agreements' list adds the row (IBConvAnEnteNewRecord names it).
    ds::SqlDataSet* ente = dmshared::IBConvAnEnte(*DMClt);
    if (!ente->active()) ente->open();
    // The new-record handler asks for the name and posts the row while append is still running.
    ente->append();
    // Still in Insert means that the name was cancelled or blank and nothing was posted, so the
    // empty row is thrown away. After a successful post this does nothing.
    if (ente->state() == ds::State::Insert) ente->cancel();
  }
}

void TAnagrafDlg::IBConvAnEnteNewRecord(ds::DataSet& d) {
  QString name;
  // Leaving here keeps the row unposted, and OnRowButton then cancels it.
  if (!ui::inputQuery(QStringLiteral("Medico Curante"), QStringLiteral("Nome"), name) || name.trimmed().isEmpty()) return;
  d.fieldByName(QStringLiteral("RAG_SOC")).setAsString(name.trimmed());
  d.post();
  // Makes the new doctor permanent at once, whatever becomes of the patient's record, and keeps
  // the transaction context so that open datasets stay usable.
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d); s && s->transaction()) s->transaction()->commitRetaining();
  const QString code = d.fieldByName(QStringLiteral("CODICE_ENTE")).asString();
  if (FRecord && !code.isEmpty()) {
    // The combo's list was copied when the grid was built, so the new doctor is added to it.
    // Otherwise the code stored below would have no matching entry.
    if (auto* combo = qobject_cast<QComboBox*>(cxDBVerticalGrid1->editor(cxDBVerticalGrid1->rowNameOf(QStringLiteral("MEDICO_CURANTE"))))) {
      combo->addItem(name.trimmed(), code);
    }
    if (!FRecord->isEditing()) FRecord->edit();
    FRecord->fieldByName(QStringLiteral("MEDICO_CURANTE")).setAsString(code);
  }
}

void TAnagrafDlg::InvoiceHolderCopy() {
  std::unique_ptr<IGruppoFamDialog> dlg = DMDialogs().GruppoFam();
  dlg->ShowInvoiceHolderChoice();
  // Both are required: the dialog confirmed and the invoice holder option chosen in it. Otherwise
  // the record is not even put into edit mode.
  if (!dlg->Execute() || !dlg->InvoiceHolderChosen()) return;
  ds::DataSet* m = dlg->Members();
  if (!m || !m->active() || m->isEmpty()) return;
  if (!FRecord->isEditing()) FRecord->edit();
  // The order matters at the end: storing NATO_AF can make the field-change rules recompute the
  // holder's fiscal code, so CF is copied last and the member's own code stands. SESSOF and
  // PARENTELA are not in the table and keep their values.
  const std::pair<const char*, const char*> pairs[] = {
      {"COGNOME", "COGNOMEF"}, {"NOME", "NOMEF"},     {"INDIRIZZO", "INDIRIZZOF"},
      {"CITTA", "CITTAF"},     {"CAP", "CAPF"},       {"PROVINCIA", "PROVINCIAF"},
      {"NATO_A", "NATO_AF"},   {"DATA_DI_NASCITA", "DATA_DI_NASCITAF"}, {"CF", "CFF"}};
  for (auto [from, to] : pairs)
    FRecord->fieldByName(QString::fromLatin1(to)).setValue(m->fieldByName(QString::fromLatin1(from)).value());
}

void TAnagrafDlg::Company() {
  std::unique_ptr<IGruppoAzDialog> dlg = DMDialogs().GruppoAz();
  if (!dlg->Execute()) return;
  if (!FRecord->isEditing()) FRecord->edit();
  const QString key = dlg->Key();
  // Name and key change together. Confirming with an empty key sets both to null, which detaches
  // the patient from the company. GRUPP_AZ has no row in this grid, so it is written here and not
  // typed.
  FRecord->fieldByName(QStringLiteral("AZIENDA")).setValue(key.isEmpty() ? QVariant() : QVariant(dlg->CompanyName()));
  FRecord->fieldByName(QStringLiteral("GRUPP_AZ")).setValue(key.isEmpty() ? QVariant() : QVariant(key));
}

void TAnagrafDlg::ChartBackground() {
  std::unique_ptr<ISelGrafClinDialog> dlg = DMDialogs().SelGrafClin();
  dlg->NascondiBtnEdit(false);
  dlg->SetModulo(0);
  // The current background is handed over before the dialog runs. The record enters edit mode only
  // after a confirmation, so cancelling leaves it untouched.
  dlg->SetGrafico(FRecord->fieldByName(QStringLiteral("GRAFICO")).asString());
  if (!dlg->Execute()) return;
  if (!FRecord->isEditing()) FRecord->edit();
  FRecord->fieldByName(QStringLiteral("GRAFICO")).setAsString(dlg->Nome());
}

void TAnagrafDlg::Namesakes() {
  // Stores a name still being typed, so the search works on what the user sees.
  cxDBVerticalGrid1->commitPending();
  TShowAnagrafDlg dlg(this);
  dlg.SetRecord(FRecord);
  // Picking a namesake closes this form as a cancel. Closing the list without a choice returns to
  // the record being edited.
  if (dlg.exec() == QDialog::Accepted && dlg.Chosen()) reject();
}

void TAnagrafDlg::ZoomFoto() {
  // The patient's photo at its own size (plus a margin), never larger than the desktop.
  const ds::Field* foto = FRecord && FRecord->active() ? FRecord->findField(QStringLiteral("FOTO")) : nullptr;
  if (!foto || foto->isNull()) return;
  QPixmap picture;
  // Bytes that cannot be read as a picture end here quietly, just as a missing photo does.
  if (!ui::LoadImageData(picture, foto->asBytes())) return;
  ShowPicturePreview(picture, false, this);
}
