// The chart record and the folder's life cycle: load, edits, save, clear, summary.
#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStringBuilder>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>

#include "DMShared.h"
#include "EsteticaCorpoWidgets.h"
#include "EsteticaDlg.h"
#include "EsteticaMacchinari.h"
#include "EsteticaMarkup.h"
#include "EsteticaPanels.h"
#include "EsteticaRecord.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "RecordButtons.h"
#include "RichText.h"
#include "SqlDataSet.h"

using estetica::FieldKind;

namespace {

QLabel* captionOf(QWidget* c) {
  if (auto* e = qobject_cast<TLabeledEdit*>(c)) return e->EditLabel;
  return c->parentWidget() ? c->parentWidget()->findChild<QLabel*>(QStringLiteral("Label") + c->objectName(),
                                                                   Qt::FindDirectChildrenOnly)
                           : nullptr;
}

// A caption's look: red when changed since the load, bold when filled from the record.
// Font and palette (no style sheet): a folder load touches every caption.
void paint(QWidget* w, const char* flag, bool on) {
  if (!w || w->property(flag).toBool() == on) return;
  w->setProperty(flag, on);
  // Bold is the font's, red the palette's: only the one that changed is set (each
  // set sends the widget and its children a change event and a new layout).
  if (qstrcmp(flag, "red") == 0) {
    QPalette p = w->palette();
    const QColor text = on ? QColor(Qt::red) : QApplication::palette(w).color(QPalette::WindowText);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    w->setPalette(p);
    return;
  }
  QFont f = w->font();
  f.setBold(on);
  w->setFont(f);
  // A bold caption is wider: its label grows with it. Each look's size is measured
  // once per text and font, as loads and clears of folders turn it on and off again.
  if (auto* l = qobject_cast<QLabel*>(w)) {
    const char* key = f.bold() ? "boldSize" : "plainSize";
    const QVariantList cached = l->property(key).toList();
    if (cached.size() == 3 && cached[0].toString() == l->text() && cached[1].value<QFont>() == f) {
      l->resize(cached[2].toSize());
    } else {
      l->adjustSize();
      l->setProperty(key, QVariantList{l->text(), f, l->size()});
    }
  }
}

// The caption a field shows its state on: a check box its own text, a plain edit none.
QWidget* stateCaption(QWidget* c, FieldKind k) {
  if (k == FieldKind::CheckBox) return c;
  return captionOf(c);
}

QString fieldText(QWidget* c, FieldKind k) {
  switch (k) {
    case FieldKind::Memo: return static_cast<QPlainTextEdit*>(c)->toPlainText();
    case FieldKind::Combo: return static_cast<QComboBox*>(c)->currentText();
    case FieldKind::CheckBox: return static_cast<QCheckBox*>(c)->isChecked() ? QStringLiteral("true") : QString();
    default: return static_cast<QLineEdit*>(c)->text();
  }
}

QString folderName(ds::DataSet* cart) {
  return cart ? cart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asString() : QString();
}

void setPrintSection(QListWidget* list, int i, bool on) {
  if (list && i >= 0 && i < list->count()) list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

void estetica::ColoraEtichetta(QWidget* caption, bool red) { paint(caption, "red", red); }

void TCartelleEstetica::CampoModificato(QWidget* control) {
  // 1.
  if (isOperating) return;
  // 2.
  IsModified = true;
  IsModSection = true;
  // 3.
  FieldKind k;
  if (!estetica::FieldKindOf(control, k)) return;
  // A field changed before its page showed keeps the change: its loaded value no longer waits.
  if (const int i = PannelloDi(control); i >= 0 && FPannelloInAttesa[size_t(i)]) {
    const QString name = control->objectName();
    if (k == FieldKind::CheckBox ? FCampiPresenti.contains(name) : !FValoriCaricati.value(name).isEmpty())
      paint(stateCaption(control, k), "bold", true);
    FValoriCaricati.remove(name);
    FCampiPresenti.remove(name);
  }
  if (k != FieldKind::PlainEdit) paint(stateCaption(control, k), "red", true);
  // 4. The page ticks the print section of its caption, once.
  QWidget* page = control->parentWidget() ? control->parentWidget()->parentWidget() : nullptr;
  while (page && !Pages.contains(page)) page = page->parentWidget();
  if (page && page->property("Tag").toInt() == 0) {
    page->setProperty("Tag", 1);
    const QString caption = AdvOfficePager->tabText(AdvOfficePager->indexOf(page));
    for (int i = 0; i < CheckListBoxStampa->count(); ++i)
      if (CheckListBoxStampa->item(i)->text() == caption) {
        CheckListBoxStampa->item(i)->setCheckState(Qt::Checked);
        break;
      }
  }
}

void TCartelleEstetica::StatoPaziente(ipc::WPARAM w, ipc::LPARAM l) {
  // The photo commands follow the patient once the data module is done with it.
  QTimer::singleShot(0, this, [this] { AggiornaAzioniFoto(); });
  ds::DataSet* cart = DSCart;
  // Folders of aesthetic medicine (7) and aesthetic folders (6), which this chart shows
  // where the main program offers no chart window of their own.
  const int module = cart && cart->active() && !cart->isEmpty() ? cart->fieldByName(QStringLiteral("MODULO")).asInteger() : 0;
  const bool aesthetic = module == 7 || module == 6;
  if (w == 1 && l != 1000) {
    if (aesthetic) FolderLoad();
    return;
  }
  if (w == 1) {  // the folder list closed: the header follows the folder it shows
    if (aesthetic) RefreshHeader();
    return;
  }
  if (w != 0 || !IBVisiteMem->active()) return;
  if (l == 1) {
    SalvaScheda();
    SalvaPrecompilata();
    IsModified = false;
    return;
  }
  SaveAndClear();
}

void TCartelleEstetica::SalvaPrecompilata() {
  // S2: the precompiled diet, when changed since it was stored; its row's id stays with its page.
  if (!MemoPrecomp || MemoPrecomp->property("Tag").toInt() != 1) return;
  QWidget* page = MemoPrecomp->parentWidget();
  const int id = SalvaDietaPrecompilata(MemoPrecomp, page->property("Tag").toInt(),
                                        DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger(), *IBDiete);
  page->setProperty("Tag", id);
}

bool TCartelleEstetica::SaveAndClear() {
  // A save that fails is shown, and the chart is cleared all the same: the next
  // folder must never load over this one's values.
  bool saved = true;
  try {
    SalvaScheda();
    SalvaPrecompilata();
  } catch (const std::exception& e) {
    saved = false;
    ui::error(QStringLiteral("La scheda della cartella %1 non è stata salvata: %2")
                  .arg(IBVisiteMem->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asString(), QString::fromUtf8(e.what())));
  }
  IsModified = false;
  // C1 - C6
  PulisciScheda();
  SvuotaSetFoto();
  SvuotaMiniature();
  AccettaFile(false);
  if (MemoPrecomp) {
    isOperating = true;
    MemoPrecomp->clear();
    MemoPrecomp->setProperty("Tag", 0);
    MemoPrecomp->parentWidget()->setProperty("Tag", 0);
    isOperating = false;
  }
  if (IBDiete->active()) IBDiete->close();
  // The diet pages: every view cleared, the list built again at the next showing.
  if (AdvPanelDiete) {
    PulisciDieta(-1);
    AdvPanelDiete->clear();
    for (QLabel* l : {LabelDieteDiarioSel, LabelDietePianoSel}) {
      l->clear();
      l->setProperty("Tag", 0);
    }
    AggiornaAzioniDiete();
  }
  if (IBVisiteMem->active()) {
    if (IBVisiteMem->isEditing()) IBVisiteMem->cancel();
    IBVisiteMem->close();
  }
  HeaderToEditors();
  RecordDamaged = false;
  return saved;
}

void TCartelleEstetica::FolderLoad() {
  // 1.
  isOperating = true;
  // 2.
  if (IBVisite->database() != DSAN->database()) BindPatientFile();
  // 3.
  if (IBVisiteMem->active()) {
    if (IBVisiteMem->isEditing()) IBVisiteMem->cancel();
    IBVisiteMem->close();
  }
  IBVisiteMem->open();
  IBVisiteMem->emptyTable();
  IBVisiteMem->append();
  const int patient = DSCart->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger();
  const int folder = DSCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger();
  RecordDamaged = false;
  struct Finally {
    TCartelleEstetica& w;
    ~Finally() {
      w.isOperating = false;
      w.IsModified = false;
      if (w.IBVisite->active()) w.IBVisite->close();
      try {
        if (w.IBVisiteMem->isEditing()) w.IBVisiteMem->post();
      } catch (...) {
        w.IBVisiteMem->cancel();
      }
      w.HeaderToEditors();
      w.ApplyReadOnly();
      TCartelleEstetica* self = &w;
      QTimer::singleShot(0, self, [self] { self->ApplyReadOnly(); });
    }
  } finally{*this};
  IBVisite->setParam(QStringLiteral("CODICE_CLIENTE"), patient);
  IBVisite->setParam(QStringLiteral("NUMERO_CARTELLA"), folder);
  IBVisite->open();
  // 5. The folder's row, made at its first opening (never on a deactivated folder). The
  // data module settles its read-only state after this message: the controls follow it
  // once the message is done, and every save asks it again.
  if (IBVisite->isEmpty() && DSCart->fieldByName(QStringLiteral("DISATTIVA")).asString().trimmed() != QLatin1String("1")) {
    IBVisite->append();
    IBVisite->fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(patient);
    IBVisite->fieldByName(QStringLiteral("NUMERO_CARTELLA")).setAsInteger(folder);
    try {
      IBVisite->post();
    } catch (...) {
      IBVisite->cancel();  // made meanwhile by another workstation: read again below
      IBVisite->close();
      IBVisite->open();
    }
  }
  // 6.
  auto copy = [this](const char* from, const char* to, int size) {
    ds::Field& f = DSCart->fieldByName(QString::fromLatin1(from));
    ds::Field& t = IBVisiteMem->fieldByName(QString::fromLatin1(to));
    if (f.isNull())
      t.clear();
    else if (size > 0)
      t.setAsString(f.asString().left(size));  // a longer folder text is cut to the header's field
    else
      t.setValue(f.value());
  };
  copy("DATA_APERTURA", "DATA", 0);
  copy("DOTTORE", "OP", 2);
  copy("TIPO", "DESCRIZIONE", 20);
  copy("TAG", "TAG", 40);
  copy("INTESTAZIONE", "INTESTAZIONE", 2);
  copy("NUMERO_CARTELLA", "NUMERO_CARTELLA", 0);
  // 7.
  for (QWidget* p : Pages) p->setEnabled(true);
  // 8.
  CaricaPrescrizioni();
  // 9.
  if (!IBVisite->isEmpty()) CaricaScheda();
  AggiornaAzioniCorpo();
  // 10.
  if (AdvOfficePager->currentIndex() == 9) RiempiStrip();
  // 11.
  EvidenziaMacchinari();
  // 12. The diet list, when its page shows.
  if (AdvOfficePager->currentWidget() == Pages.value(8)) {
    try {
      AggiornaDiete(0);
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  }
  // 13.
  FCartellaCaricata = true;
  AggiornaAzioniCheckUp();
  CaricaDiarioClinico();
  // The patient's notes and photo on the summary page.
  DBRichEdit1->clear();
  if (ds::Field* notes = DSAN->findField(QStringLiteral("NOTE_AN")); notes && !notes->isNull()) {
    const QString text = notes->asString();
    if (richtext::IsRtf(text))
      richtext::ReadRtf(text, DBRichEdit1->document());
    else
      DBRichEdit1->setPlainText(text);
  }
  cxDBImage1->clear();
  if (ds::Field* photo = DSAN->findField(QStringLiteral("FOTO")); photo && !photo->isNull()) {
    QPixmap pic;
    if (pic.loadFromData(photo->asBytes()))
      cxDBImage1->setPixmap(pic.scaled(cxDBImage1->size().expandedTo(QSize(80, 80)), Qt::KeepAspectRatio));
  }
  // 14.
  IsModSection = true;
  AggiornaRiepilogo();
  // 15. - 16.
  AccettaFile(true);
  AggiornaAzioniFoto();
  if (AdvOfficePager->currentIndex() == 11) CaricaSetFoto();
}

void TCartelleEstetica::RefreshHeader() {
  if (!IBVisiteMem->active() || IBVisiteMem->isEmpty()) return;
  if (IBVisiteMem->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger() !=
      DSCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger())
    return;
  if (IBVisiteMem->state() == ds::State::Browse) IBVisiteMem->edit();
  IBVisiteMem->fieldByName(QStringLiteral("DATA")).setValue(DSCart->fieldByName(QStringLiteral("DATA_APERTURA")).value());
  IBVisiteMem->fieldByName(QStringLiteral("OP")).setAsString(DSCart->fieldByName(QStringLiteral("DOTTORE")).asString().left(2));
  IBVisiteMem->fieldByName(QStringLiteral("INTESTAZIONE"))
      .setAsString(DSCart->fieldByName(QStringLiteral("INTESTAZIONE")).asString().left(2));
  IBVisiteMem->fieldByName(QStringLiteral("DESCRIZIONE"))
      .setAsString(DSCart->fieldByName(QStringLiteral("TIPO")).asString().left(20));
  HeaderToEditors();
}

void TCartelleEstetica::HeaderToEditors() {
  FHeaderFilling = true;
  const bool open = IBVisiteMem->active() && !IBVisiteMem->isEmpty();
  auto text = [this, open](const char* f) { return open ? IBVisiteMem->fieldByName(QString::fromLatin1(f)).asString() : QString(); };
  // The operators of the look-up, with the header's operator kept when it is not listed.
  // The items are made again only when they differ from those shown (each load and each
  // clear asks for them, and the operators seldom change in between).
  QList<std::pair<QString, QString>> items;  // text, code
  if (ds::DataSet* ops = Source(QStringLiteral("DSOperatori")); ops && ops->active()) {
    const auto pos = ops->bookmark();
    for (ops->first(); !ops->eof(); ops->next()) {
      const QString sigla = ops->fieldByName(QStringLiteral("SIGLA")).asString();
      ds::Field* name = ops->findField(QStringLiteral("DESCRIZIONE"));
      items.append({name && !name->asString().isEmpty() ? name->asString() : sigla, sigla});
    }
    if (ops->bookmarkValid(pos)) ops->gotoBookmark(pos);
  }
  const QString op = text("OP");
  if (!op.isEmpty() && std::none_of(items.cbegin(), items.cend(), [&op](const auto& i) { return i.second == op; }))
    items.append({op, op});
  bool same = cxDBExtLookupComboBoxOp->count() == items.size();
  for (int i = 0; same && i < items.size(); ++i)
    same = cxDBExtLookupComboBoxOp->itemText(i) == items[i].first &&
           cxDBExtLookupComboBoxOp->itemData(i).toString() == items[i].second;
  if (!same) {
    cxDBExtLookupComboBoxOp->clear();
    for (const auto& [caption, code] : items) cxDBExtLookupComboBoxOp->addItem(caption, code);
  }
  cxDBExtLookupComboBoxOp->setCurrentIndex(cxDBExtLookupComboBoxOp->findData(op));
  const QDate d = open ? IBVisiteMem->fieldByName(QStringLiteral("DATA")).asDate() : QDate();
  cxDBDateEditData->setDate(d.isValid() ? d : cxDBDateEditData->minimumDate());
  cxDBTextEditDescrizione->setText(text("DESCRIZIONE"));
  cxDBTextEditTag->setText(text("TAG"));
  FHeaderFilling = false;
}

void TCartelleEstetica::ApplyReadOnly() {
  // A folder that may not be changed here (held elsewhere, read-only rights): no edits at all.
  const bool readOnly = FDM && dmshared::ReadOnly(*FDM);
  // Each state set only when it changes: a load asks twice (now and once the data module
  // has settled the folder), and a field's read-only switch is not free when unchanged.
  for (const FieldChild& p : listPanelClinica) {
    const bool memoReadOnly = readOnly || p.reportname == QLatin1String("Prescrizioni");
    for (QWidget* c : p.listchild) {
      if (auto* e = qobject_cast<QLineEdit*>(c)) {
        if (e->isReadOnly() != readOnly) e->setReadOnly(readOnly);
      } else if (auto* m = qobject_cast<QPlainTextEdit*>(c)) {
        if (m->isReadOnly() != memoReadOnly) m->setReadOnly(memoReadOnly);
      } else {
        c->setEnabled(!readOnly);
      }
    }
  }
  for (QWidget* w : std::initializer_list<QWidget*>{cxDBDateEditData, cxDBExtLookupComboBoxOp, cxDBTextEditDescrizione,
                                                    cxDBTextEditTag})
    w->setEnabled(!readOnly);
  if (MemoPrecomp) MemoPrecomp->setReadOnly(readOnly);
  AggiornaAzioniCorpo();
  AggiornaAzioniCheckUp();
  estetica::AggiornaComandiDocumenti(*this);
}

void TCartelleEstetica::CaricaScheda() {
  // 1.
  for (QWidget* p : Pages) p->setEnabled(true);
  // The record is read once: a text blob's null test decodes it whole.
  const QVariant m1 = IBVisite->fieldByName(QStringLiteral("M1")).value();
  QListWidget* sections = CheckListBoxStampa;
  if (m1.isValid() && !m1.isNull()) {
    // 3.
    const QString text = m1.toString();
    const bool wasOperating = isOperating;
    isOperating = true;
    const estetica::TEsteticaRecord rec = estetica::ParseEsteticaRecord(text);
    // 4.
    listModifiche.clear();
    HTMListboxPeso->clear();
    listPesi.clear();
    ChartPeso->Clear();
    ChartPeso->hide();
    kbmMemPliche->close();
    kbmMemPliche->open();
    kbmMemPliche->emptyTable();
    HTMLModifiche->setProperty("Tag", 0);
    ListBoxModifiche->clear();
    // 5.
    // Each line made in one piece (a line grown by parts is copied at each part).
    QStringList shown;
    listModifiche.reserve(rec.op.size());
    shown.reserve(rec.op.size());
    for (auto it = rec.op.crbegin(); it != rec.op.crend(); ++it) {
      listModifiche.append(it->first % QLatin1Char('=') % it->second);
      shown.append(it->first % QLatin1String(" - op. ") % it->second);
    }
    ListBoxModifiche->addItems(shown);
    // 6.
    QStringList weights;
    listPesi.reserve(rec.pesi.size());
    weights.reserve(rec.pesi.size());
    for (const auto& [dp, sp] : rec.pesi) {
      listPesi.append(dp % QLatin1Char('=') % sp);
      weights.append(dp % QLatin1Char(' ') % sp);
    }
    HTMListboxPeso->addItems(weights);
    for (const auto& p : rec.pesi) AggiungiBarraPeso(p.second);
    FPesiInFondo = HTMListboxPeso->count() > 0 && !HTMListboxPeso->isVisible();
    if (HTMListboxPeso->count() > 0 && !FPesiInFondo) HTMListboxPeso->scrollToBottom();
    // 7. The grid is told once, at the end.
    {
      kbmMemPliche->disableControls();
      struct Riabilita {
        ds::DataSet& t;
        ~Riabilita() { t.enableControls(); }
      } riabilita{*kbmMemPliche};
      // Each column looked up once, not per row; a row's columns come in the order the
      // record was written in, so the column at the same place is tried first.
      QHash<QString, ds::Field*> fields;
      std::vector<std::pair<QString, ds::Field*>> byPlace;
      auto field = [&](qsizetype place, const QString& name) {
        if (size_t(place) < byPlace.size() && byPlace[size_t(place)].first == name) return byPlace[size_t(place)].second;
        auto it = fields.constFind(name);
        if (it == fields.cend()) it = fields.insert(name, kbmMemPliche->findField(name));
        if (size_t(place) >= byPlace.size()) byPlace.resize(size_t(place) + 1);
        byPlace[size_t(place)] = {name, *it};
        return *it;
      };
      // The rows converted here, a value that does not convert left empty, and added
      // at once: the table has no handler for a post of a stored row.
      std::vector<std::vector<QVariant>> rows;
      rows.reserve(size_t(rec.pliche.size()));
      for (const QList<estetica::TextPair>& row : rec.pliche) {
        std::vector<QVariant> values;
        for (qsizetype place = 0; place < row.size(); ++place)
          if (const estetica::TextPair& c = row[place]; ds::Field* f = field(place, c.first)) {
            if (f->isCalculated()) continue;
            if (size_t(f->index()) >= values.size()) values.resize(size_t(f->index()) + 1);
            try {
              values[size_t(f->index())] = f->convert(c.second);
            } catch (...) {
            }
          }
        rows.push_back(std::move(values));
      }
      kbmMemPliche->appendRows(std::move(rows));
      kbmMemPliche->last();  // on the newest measurement, as a post per row left it
    }
    // 8. Each panel's state (its Tag, its print section) follows the record now; its
    // widgets take the values when its page first shows (RiempiPannello).
    FValoriCaricati.clear();
    FCampiPresenti.clear();
    FPannelloInAttesa.fill(false);
    for (const auto& [name, value] : rec.campi) {
      if (!FValoriCaricati.contains(name)) FValoriCaricati.insert(name, value);
      FCampiPresenti.insert(name);
    }
    for (size_t i = 0; i < 7; ++i) {
      FieldChild& p = listPanelClinica[i];
      if (!rec.hasRecordClinico) break;
      for (QWidget* c : p.listchild)
        if (c->inherits("QCheckBox") ? FCampiPresenti.contains(c->objectName())
                                     : !FValoriCaricati.value(c->objectName()).isEmpty()) {
          FPannelloInAttesa[i] = true;
          p.parent->setProperty("Tag", 1);
          break;
        }
      setPrintSection(sections, int(i), p.parent->property("Tag").toInt() == 1);
      if (FPannelloInAttesa[i] && p.tab->isVisible()) RiempiPannello(i);
    }
    isOperating = wasOperating;
    if (!rec.complete()) {
      // Kept as stored: a save of this load writes the header, never this record.
      RecordDamaged = true;
      WriteLogLine(QStringLiteral("Medicina Estetica: scheda della cartella %1 non leggibile: %2")
                       .arg(folderName(DSCart), rec.error),
                   QStringLiteral("messaggi"));
      ui::warning(QStringLiteral("La scheda della cartella %1 non è leggibile per intero (%2).\n"
                                 "Sono mostrati i dati letti; la scheda salvata resta com'è e non verrà riscritta.")
                      .arg(folderName(DSCart), rec.error));
    }
    // 9.
    setPrintSection(sections, 7, DSClin && DSClin->active() && !DSClin->isEmpty());
    LeggiDocumentiCheckUp(rec);
  }
  // 10.
  for (int tag = 0; tag < 2; ++tag) IconaCheckUp(tag, false);
  // 11.
  CalcolaMetabolismo(false);
}

void TCartelleEstetica::RiempiPannello(size_t i) {
  if (i >= FPannelloInAttesa.size() || !FPannelloInAttesa[i]) return;
  FPannelloInAttesa[i] = false;
  const bool wasOperating = isOperating;
  isOperating = true;
  for (QWidget* c : listPanelClinica[i].listchild) {
    FieldKind k;
    estetica::FieldKindOf(c, k);
    const QString name = c->objectName();
    const QString v = FValoriCaricati.value(name);
    bool filled = false;
    if (k == FieldKind::CheckBox) {
      if (FCampiPresenti.contains(name)) {
        static_cast<QCheckBox*>(c)->setChecked(v == QLatin1String("true") || v == QLatin1String("1"));
        filled = true;
      }
    } else if (!v.isEmpty()) {
      filled = true;
      if (k == FieldKind::Memo)
        static_cast<QPlainTextEdit*>(c)->setPlainText(v);
      else if (k == FieldKind::Combo) {
        auto* combo = static_cast<QComboBox*>(c);
        if (combo->isEditable())
          combo->setEditText(v);
        else
          combo->setCurrentIndex(combo->findText(v));  // a value no longer listed selects nothing
      } else
        static_cast<QLineEdit*>(c)->setText(v);
    }
    if (filled) paint(stateCaption(c, k), "bold", true);
  }
  isOperating = wasOperating;
}

void TCartelleEstetica::RiempiPannelli() {
  for (size_t i = 0; i < FPannelloInAttesa.size(); ++i) RiempiPannello(i);
}

int TCartelleEstetica::PannelloDi(const QWidget* c) const {
  for (size_t i = 0; i < listPanelClinica.size(); ++i)
    if (QWidget* box = listPanelClinica[i].box(); box && box->isAncestorOf(c)) return int(i);
  return -1;
}

QString TCartelleEstetica::TestoCampo(const QLineEdit* e) const {
  if (!e) return QString();
  const int i = PannelloDi(e);
  if (i >= 0 && FPannelloInAttesa[size_t(i)]) {
    const QString v = FValoriCaricati.value(e->objectName());
    if (!v.isEmpty()) return v.left(e->maxLength());
  }
  return e->text();
}

// What a field shows once its panel is filled: a waiting panel's value as its widget
// would give it back, without filling it.
QString TCartelleEstetica::ValoreCampo(size_t panel, QWidget* c, FieldKind k) const {
  if (!FPannelloInAttesa[panel]) return fieldText(c, k);
  const QString name = c->objectName();
  if (k == FieldKind::CheckBox)
    return FCampiPresenti.contains(name) ? (FValoriCaricati.value(name) == QLatin1String("true") ||
                                                    FValoriCaricati.value(name) == QLatin1String("1")
                                                ? QStringLiteral("true")
                                                : QString())
                                         : fieldText(c, k);
  QString v = FValoriCaricati.value(name);
  if (v.isEmpty()) return fieldText(c, k);
  switch (k) {
    case FieldKind::Memo:
      // Line breaks as a plain-text document keeps them, non-breaking spaces as it gives them back.
      v.replace(QLatin1String("\r\n"), QLatin1String("\n"));
      for (QChar br : {QChar(u'\r'), QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator)}) v.replace(br, QLatin1Char('\n'));
      v.replace(QChar(QChar::Nbsp), QLatin1Char(' '));
      return v;
    case FieldKind::Combo: {
      auto* combo = static_cast<QComboBox*>(c);
      if (combo->isEditable()) return combo->lineEdit() ? v.left(combo->lineEdit()->maxLength()) : v;
      return combo->findText(v) >= 0 ? v : QString();
    }
    default: return v.left(static_cast<QLineEdit*>(c)->maxLength());
  }
}

void TCartelleEstetica::SalvaScheda() {
  // 1.
  if (!IBVisiteMem->active() || !(IsModified || IBVisiteMem->isEditing())) return;
  if (FDM && dmshared::ReadOnly(*FDM)) {
    // The folder may not be changed here: neither its row nor its record is written.
    if (IBVisiteMem->isEditing()) IBVisiteMem->cancel();
    IsModified = false;
    WriteLogLine(QStringLiteral("Medicina Estetica: cartella %1 in sola lettura, scheda non salvata").arg(folderName(DSCart)),
                 QStringLiteral("messaggi"));
    return;
  }
  // 2.
  if (IBVisiteMem->isEditing()) IBVisiteMem->post();
  // 3.
  const int tag = DSCart->tag();
  DSCart->setTag(-1);
  struct RestoreTag {
    ds::DataSet* d;
    int tag;
    ~RestoreTag() { d->setTag(tag); }
  } restore{DSCart, 0};
  (void)tag;
  const char* const pairs[][2] = {
      {"OP", "DOTTORE"}, {"DESCRIZIONE", "TIPO"}, {"DATA", "DATA_APERTURA"}, {"TAG", "TAG"}, {"INTESTAZIONE", "INTESTAZIONE"}};
  try {
    for (const auto& pr : pairs) {
      ds::Field& h = IBVisiteMem->fieldByName(QString::fromLatin1(pr[0]));
      ds::Field& f = DSCart->fieldByName(QString::fromLatin1(pr[1]));
      const bool differs = qstrcmp(pr[0], "DATA") == 0 ? f.asDateTime() != h.asDateTime() || f.isNull() != h.isNull()
                                                       : f.asString() != h.asString();
      if (!differs) continue;
      if (DSCart->state() == ds::State::Browse) DSCart->edit();
      f.setValue(h.value());
    }
    if (DSCart->isEditing()) DSCart->post();
  } catch (...) {
    if (DSCart->isEditing()) DSCart->cancel();
    throw;
  }
  // 4.
  if (!IsModified) return;
  if (RecordDamaged) {
    IsModified = false;
    return;
  }
  struct CloseVisite {
    ds::SqlDataSet* d;
    ~CloseVisite() {
      if (d->isEditing()) d->cancel();
      if (d->active()) d->close();
    }
  } closeVisite{IBVisite};
  IBVisite->setParam(QStringLiteral("CODICE_CLIENTE"), DSCart->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
  IBVisite->setParam(QStringLiteral("NUMERO_CARTELLA"), IBVisiteMem->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger());
  IBVisite->open();
  if (IBVisite->isEmpty()) {
    IBVisite->append();
    IBVisite->fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(DSCart->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
    IBVisite->fieldByName(QStringLiteral("NUMERO_CARTELLA"))
        .setAsInteger(IBVisiteMem->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger());
  } else {
    IBVisite->edit();
  }
  estetica::TEsteticaRecord rec;
  rec.op = estetica::SplitLines(listModifiche, true);
  QString newLine;
  if (HTMLModifiche->property("Tag").toInt() == 0) {
    const QString d = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    rec.op.append({d, FcurOp});
    newLine = d + QLatin1Char('=') + FcurOp;
  }
  rec.pesi = estetica::SplitLines(listPesi, false);
  if (kbmMemPliche->active() && !kbmMemPliche->isEmpty()) {
    // Read by position, as the grid reads: the current row stays, and no row derives its
    // computed columns (none of them is stored).
    kbmMemPliche->checkBrowseMode();
    kbmMemPliche->fetchAll();
    struct Column {
      QString name;
      int index;
      ds::FieldType type;
    };
    std::vector<Column> columns;
    for (const QString& c : estetica::PlicaColumns()) {
      const ds::Field& f = kbmMemPliche->fieldByName(c);
      columns.push_back({c, f.index(), f.dataType()});
    }
    for (int r = 0; r < kbmMemPliche->fetchedCount(); ++r) {
      QList<estetica::TextPair> row;
      row.reserve(qsizetype(columns.size()));
      for (const Column& c : columns) row.append({c.name, ds::formatValue(c.type, kbmMemPliche->valueAt(r, c.index))});
      rec.pliche.append(row);
    }
  }
  rec.hasRecordClinico = true;
  RiempiPannelli();  // a panel never shown writes its loaded values back
  for (int i = 0; i < 6; ++i)
    for (QWidget* c : listPanelClinica[size_t(i)].listchild) {
      FieldKind k;
      estetica::FieldKindOf(c, k);
      const QString v = fieldText(c, k);
      if (!v.isEmpty()) rec.campi.append({c->objectName(), v});
    }
  ScriviDocumentiCheckUp(rec);
  IBVisite->fieldByName(QStringLiteral("M1")).setAsString(estetica::WriteEsteticaRecord(rec));
  IBVisite->post();
  // The log line shows once the record holding it is stored.
  if (!newLine.isEmpty()) {
    listModifiche.prepend(newLine);
    ListBoxModifiche->insertItem(0, newLine.section(QLatin1Char('='), 0, 0) + QStringLiteral(" - op.") + FcurOp);
    HTMLModifiche->setProperty("Tag", 1);
  }
  IsModified = false;
  // 4.8
  for (int tag = 0; tag < 2; ++tag) IconaCheckUp(tag, false);
}

void TCartelleEstetica::PulisciScheda() {
  const bool wasOperating = isOperating;
  isOperating = true;
  // 1.
  for (QWidget* p : Pages) p->setEnabled(false);
  const int active = AdvOfficePager->currentIndex();
  if (active != 0 && active != 9 && active != 11) AdvOfficePager->setCurrentIndex(0);
  // 2.
  MShapeBMI->SetFill(false);
  ShapeAMA->SetFill(false);
  ChartPeso->hide();
  ChartPeso->Clear();
  Campo("LabeledPeso")->setProperty("Tag", 0);
  StrEnter.clear();
  // The metabolic kcal belong to the patient shown.
  for (TLabeledEdit* e : {LabelMetBasale, LabelMetKCalAgg, LabelMetKCalNec}) e->clear();
  // 3.
  LabelSezione->clear();
  LabelPrescrizioni->clear();
  // The diary belongs to the patient shown.
  FCartellaCaricata = false;
  AdvGridDiario->setRowCount(1);
  AdvGridDiario->setRowHidden(0, true);
  idxLineaDiario = -1;
  AggiornaAzioniDiario();
  // 4.
  PulisciCheckUp();
  // 5.
  Image321->hide();
  Image321->clear();
  Image321->setProperty("tag", 0);
  BtnFirma->show();
  // 6.
  for (int i = 0; i < CheckListBoxStampa->count(); ++i) CheckListBoxStampa->item(i)->setCheckState(Qt::Unchecked);
  // 7. Values still waiting for their page are dropped with the folder.
  FPannelloInAttesa.fill(false);
  FValoriCaricati.clear();
  FCampiPresenti.clear();
  for (FieldChild& p : listPanelClinica) {
    p.parent->setProperty("Tag", 0);
    for (QWidget* c : p.listchild) {
      FieldKind k;
      estetica::FieldKindOf(c, k);
      switch (k) {
        case FieldKind::Memo: static_cast<QPlainTextEdit*>(c)->clear(); break;
        case FieldKind::CheckBox: static_cast<QCheckBox*>(c)->setChecked(false); break;
        case FieldKind::Combo: {
          auto* combo = static_cast<QComboBox*>(c);
          combo->setCurrentIndex(-1);
          if (combo->isEditable()) combo->setEditText(QString());
          break;
        }
        default: static_cast<QLineEdit*>(c)->clear(); break;
      }
      QWidget* caption = k == FieldKind::CheckBox ? c : captionOf(c);
      paint(caption, "red", false);
      paint(caption, "bold", false);
    }
  }
  // 8.
  ListBoxModifiche->clear();
  HTMListboxPeso->clear();
  FPesiInFondo = false;
  listModifiche.clear();
  listPesi.clear();
  HTMLModifiche->setProperty("Tag", 0);
  kbmMemPliche->close();
  // 11.
  for (QPushButton* b : RecordButtons(AdvPanelElettro)) {
    QFont f = b->font();
    f.setBold(false);
    b->setFont(f);
  }
  DBRichEdit1->clear();
  cxDBImage1->clear();
  AggiornaAzioniCorpo();
  // 12.
  IsModified = false;
  isOperating = wasOperating;
}

void TCartelleEstetica::AggiornaRiepilogo() {
  // Made when its page shows (see eventFilter): a summary nobody sees is not laid out.
  if (!IsModSection || !Pages.value(0) || !Pages.value(0)->isVisible()) return;
  IsModSection = false;
  QList<estetica::TSummaryPanel> panels;
  for (size_t i = 0; i < listPanelClinica.size(); ++i) {
    const FieldChild& p = listPanelClinica[i];
    estetica::TSummaryPanel sp;
    sp.pageCaption = AdvOfficePager->tabText(AdvOfficePager->indexOf(p.tab));
    for (QWidget* c : p.listchild) {
      FieldKind k;
      estetica::FieldKindOf(c, k);
      estetica::TSummaryField f{k, QString(), QString(), false};
      if (k == FieldKind::CheckBox) {
        f.caption = static_cast<QCheckBox*>(c)->text();
        f.checked = !ValoreCampo(i, c, k).isEmpty();
      } else {
        if (QLabel* l = captionOf(c)) f.caption = l->text();
        f.text = ValoreCampo(i, c, k);
      }
      sp.fields << f;
    }
    panels << sp;
  }
  const estetica::TSummary s = estetica::BuildSummary(panels);
  LabelSezione->setText(estetica::RichText(s.sezione));
  LabelPrescrizioni->setText(estetica::RichText(s.prescrizioni));
}

void TCartelleEstetica::CaricaPrescrizioni() {
  // 1.
  const bool modified = IsModified;
  const bool wasOperating = isOperating;
  isOperating = true;
  // 2.
  QHash<QString, QStringList> lines;
  IBPrescrAllDett->close();
  IBPrescrAllDett->setParam(QStringLiteral("CODICE_CLIENTE"), DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
  struct Close {
    ds::SqlDataSet* d;
    ~Close() { d->close(); }
  } close{IBPrescrAllDett};
  IBPrescrAllDett->open();
  // 3.
  for (IBPrescrAllDett->first(); !IBPrescrAllDett->eof(); IBPrescrAllDett->next()) {
    const estetica::TPrescrSection s =
        estetica::PrescrSectionOf(IBPrescrAllDett->fieldByName(QStringLiteral("ID_PATOLOGIA")).asInteger());
    lines[QString::fromLatin1(s.memo)] << QStringLiteral("%1 - %2").arg(
        IBPrescrAllDett->fieldByName(QStringLiteral("DATA")).asString(),
        IBPrescrAllDett->fieldByName(QStringLiteral("SNOMECOMM")).asString());
  }
  RiempiPannello(6);  // the prescriptions written over the record's values, never under them
  for (const estetica::TPrescrSection& s : estetica::PrescrSections())
    if (auto* m = listPanelClinica[6].box()->findChild<QPlainTextEdit*>(QString::fromLatin1(s.memo))) {
      // A memo that already shows its lines (empty ones, after a clear) is left as it is.
      const QString text = lines.value(QString::fromLatin1(s.memo)).join(QLatin1Char('\n'));
      if (m->document()->isEmpty() ? !text.isEmpty() : m->toPlainText() != text) m->setPlainText(text);
    }
  if (!lines.isEmpty()) listPanelClinica[6].tab->setProperty("Tag", 1);
  // 4.
  isOperating = wasOperating;
  IsModified = modified;
}

void TCartelleEstetica::EvidenziaMacchinari() {
  try {
    IBMacchinari->setParam(QStringLiteral("CODICE_CLIENTE"), DSCart->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
    IBMacchinari->setParam(QStringLiteral("NUMERO_CARTELLA"), DSCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger());
    IBMacchinari->open();
    struct Close {
      ds::SqlDataSet* d;
      ~Close() { d->close(); }
    } close{IBMacchinari};
    if (IBMacchinari->isEmpty() || IBMacchinari->fieldByName(QStringLiteral("M2")).isNull()) return;
    const QList<int> tags = estetica::MacchineRegistrate(IBMacchinari->fieldByName(QStringLiteral("M2")).asString());
    for (QPushButton* b : RecordButtons(AdvPanelElettro))
      if (tags.contains(b->property("MaskTag").toInt())) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
      }
  } catch (...) {
    // Machine data that cannot be read leaves every button normal.
  }
}

int TCartelleEstetica::SalvaDietaPrecompilata(QTextEdit* memo, int id, int codiceCliente, ds::SqlDataSet& dataset) {
  dataset.close();
  dataset.setParam(QStringLiteral("codice_cliente"), codiceCliente);
  dataset.setParam(QStringLiteral("id"), id);
  dataset.open();
  if (id != 0 && !dataset.isEmpty()) {
    dataset.edit();
  } else {
    dataset.append();
    dataset.fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(codiceCliente);
    dataset.fieldByName(QStringLiteral("IDTIPO")).setAsInteger(2);
    dataset.fieldByName(QStringLiteral("DATA")).setAsDate(QDate::currentDate());
  }
  dataset.fieldByName(QStringLiteral("TIPO")).setAsString(QStringLiteral("Precomp"));
  dataset.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(QString::fromLatin1(richtext::WriteRtf(memo->document())));
  dataset.post();
  const int newId = dataset.fieldByName(QStringLiteral("ID")).asInteger();
  dataset.close();
  memo->setProperty("Tag", 0);
  return newId;
}
