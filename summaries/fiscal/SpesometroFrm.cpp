/*
 * Lets the user build, correct, save and reopen a list of VAT-relevant operations, held in one
 * in-memory dataset that the grid, the row editor and the navigator share. Rows come from the
 * ticked data files, by way of the selection dialog and list.Load, or from a saved file, by way of
 * ReadTArt21File and list.LoadRows; saving takes them from list.Rows to WriteTArt21. TipoRecord
 * and the dataset filter decide which kind of subject is in view, so an import or a save lifts the
 * filter first and applyKindFilter puts it back. The sender's data and the dialog's thresholds
 * live in the widgets themselves and are read from there when needed.
 */
#include "SpesometroFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "../accounts/AccountScreens.h"
#include "DataSetModel.h"
#include "DateEdit.h"
#include "DatiGenForm.h"
#include "FieldBinder.h"
#include "GridView.h"
#include "Named.h"
#include "Prompter.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "SqlDataSet.h"

using namespace fiscal;

namespace {

const QString kFileFilter = QStringLiteral("File Compilazione Spesometro (*.TArt21);;Tutti i File (*)");

// The validator limits typing to digits from 0 to 999999999 but does not check setText, so stored
// settings put in from code bypass it. The validator is owned by the edit.
QLineEdit* wholeEuros(QWidget* parent, const char* name) {
  auto* e = ui::Named<QLineEdit>(name, parent);
  e->setValidator(new QIntValidator(0, 999999999, e));
  e->setText(QStringLiteral("0"));
  return e;
}

// An empty or non-numeric text converts to 0, so a cleared threshold counts as zero instead of
// failing.
Currency eurosOf(const QLineEdit* e) { return Currency::fromInt(e->text().trimmed().toLongLong()); }

QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

// Amounts of the list in whole euros (the file carries no cents).
class TWholeEurosDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Strips the decimals only when they are exactly zero: with a comma locale "1.234,00" shows as
  // "1.234", while "12,50" stays whole so that cents typed by hand remain visible. Only the
  // display changes, not the value in the dataset.
  QString displayText(const QVariant& value, const QLocale& locale) const override {
    QString t = QStyledItemDelegate::displayText(value, locale);
    const QString cents = locale.decimalPoint() + QStringLiteral("00");
    if (t.endsWith(cents)) t.chop(cents.size());
    return t;
  }
};

}  // namespace

// --- selection dialog

TSpesometroImportDlg::TSpesometroImportDlg(const QStringList& listIntest, const QDate& today, QWidget* parent)
    : QDialog(parent), m_intest(listIntest), m_year(today.year()) {
  setObjectName(QStringLiteral("SpesometroImportDlg"));
  setWindowTitle(QStringLiteral("Spesometro - Importazione da Lumetra"));
  auto* form = new QFormLayout(this);
  ComboPeriodo = new QComboBox(this);
  ComboPeriodo->setObjectName(QStringLiteral("ComboPeriodo"));
  // The position matters: Selection() derives the year from the index, so entry 0 must stay the
  // free period and the years must follow in descending order without gaps.
  ComboPeriodo->addItems({QStringLiteral("Periodo Selezionato"), QString::number(m_year), QString::number(m_year - 1),
                          QString::number(m_year - 2)});
  form->addRow(QStringLiteral("Periodo"), ComboPeriodo);
  DateDal = new ui::DateEdit(this, false);
  DateDal->setObjectName(QStringLiteral("DateDal"));
  DateAl = new ui::DateEdit(this, false);
  DateAl->setObjectName(QStringLiteral("DateAl"));
  form->addRow(QStringLiteral("Dal"), DateDal);
  form->addRow(QStringLiteral("Al"), DateAl);
  ComboIntest = new QComboBox(this);
  ComboIntest->setObjectName(QStringLiteral("ComboIntest"));
  ComboIntest->addItem(QStringLiteral("<Tutte le intestazioni>"));
  // Shows what follows the first "=", including any further "=" in the description. Because of the
  // "all headings" entry above, combo index h stands for listIntest[h - 1].
  for (const QString& l : listIntest) ComboIntest->addItem(l.section(QLatin1Char('='), 1));
  // With one heading or none there is nothing to choose; the combo stays on entry 0, which
  // Selection() turns into an empty heading code.
  ComboIntest->setEnabled(listIntest.size() > 1);
  form->addRow(QStringLiteral("Intest. Fiscali"), ComboIntest);
  ComboTipo = new QComboBox(this);
  ComboTipo->setObjectName(QStringLiteral("ComboTipo"));
  ComboTipo->addItems({QStringLiteral("Tutti i movimenti"), QStringLiteral("Solo Clienti"), QStringLiteral("Solo Fornitori")});
  form->addRow(QStringLiteral("Tipo Operazione"), ComboTipo);
  cxImpMin = wholeEuros(this, "cxImpMin");
  // Replaces the zero set by wholeEuros; the two optional thresholds below keep theirs. Saved
  // settings may overwrite all three later.
  cxImpMin->setText(QStringLiteral("3000"));
  form->addRow(QStringLiteral("Importo non frazionato minimo"), cxImpMin);
  auto* optional = new QGroupBox(QStringLiteral("Filtri opzionali"), this);
  auto* of = new QFormLayout(optional);
  cxImpMinFraz = wholeEuros(optional, "cxImpMinFraz");
  cxImpMinCorr = wholeEuros(optional, "cxImpMinCorr");
  of->addRow(QStringLiteral("Importo frazionato minimo"), cxImpMinFraz);
  of->addRow(QStringLiteral("Importo Periodico Minimo"), cxImpMinCorr);
  form->addRow(optional);
  auto* buttons = new QDialogButtonBox(this);
  BtnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  BtnCancel = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  // The two dates can be edited only for the free period. They keep their contents while disabled,
  // so going back to entry 0 brings them back.
  auto periodChanged = [this] {
    const bool own = ComboPeriodo->currentIndex() == 0;
    DateDal->setEnabled(own);
    DateAl->setEnabled(own);
  };
  connect(ComboPeriodo, &QComboBox::currentIndexChanged, this, periodChanged);
  // Starts on the previous year: opened in 2024, index 2 is 2023.
  ComboPeriodo->setCurrentIndex(2);
  periodChanged();
}

// Reads the widgets as they stand, so it works after exec() as well as without the dialog ever
// having been shown. The dates are filled in for a year choice too; periodoSelezionato tells which
// of the two applies.
TSpesometroSelection TSpesometroImportDlg::Selection() const {
  TSpesometroSelection s;
  s.periodoSelezionato = ComboPeriodo->currentIndex() <= 0;
  s.dal = DateDal->date();
  s.al = DateAl->date();
  // Indexes 1, 2 and 3 take 0, 1 and 2 years off: with m_year 2024 they give 2024, 2023 and 2022.
  // The max keeps index 0 on the current year instead of adding one.
  s.anno = m_year - std::max(0, ComboPeriodo->currentIndex() - 1);
  s.tipo = ComboTipo->currentIndex();
  const int h = ComboIntest->currentIndex();
  // Undoes the shift of the "all headings" entry and keeps only the code before "=": with
  // "01=Studio" as the first line, index 1 gives "01". An empty string means no restriction to one
  // heading.
  s.intest = h > 0 && h <= m_intest.size() ? m_intest[h - 1].section(QLatin1Char('='), 0, 0).trimmed() : QString();
  s.impMin = eurosOf(cxImpMin);
  s.impMinFraz = eurosOf(cxImpMinFraz);
  s.impMinCorr = eurosOf(cxImpMinCorr);
  return s;
}

// --- the screen

std::function<void(const QUrl&)>& TSpesometroFrm::OpenLink() {
  // Returned by reference, so a caller can put another opener in place of the desktop one for the
  // whole process. It may also be set empty, which Label2Click checks.
  static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return open;
}

QString TSpesometroFrm::InfoAddress() { return QStringLiteral("https://www.lumetra.it/supporto/spesometro"); }

TSpesometroFrm::TSpesometroFrm(QWidget* parent) : TRiepForm(parent), dxMemData1(list.dxMemData1) {
  setObjectName(QStringLiteral("SpesometroFrm"));
  setWindowTitle(QStringLiteral("Esportazione per Spesometro"));
  TDatiGenForm* period = PeriodForm();
  // Without a period form the screen still opens: the system date stands in for the working date,
  // the list of headings stays empty and RunSelection does nothing.
  const QDate today = period ? period->Today() : QDate::currentDate();
  if (period)
    EachConfigRow(period->IBIntestazioni, [this](ds::DataSet& d) {
      // Builds the "code=description" lines that the selection dialog splits again at the first
      // "=". The code must therefore not contain that character itself.
      listIntest << d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed() + QLatin1Char('=') +
                        d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed();
    });

  auto* outer = new QVBoxLayout(this);
  auto* info = new QLabel(QStringLiteral(
      "Comunicazione delle operazioni rilevanti ai fini IVA: il file si apre con il software di compilazione "
      "dell'Agenzia delle Entrate. <a href=\"#\">Informazioni sulle operazioni rilevanti ai fini IVA</a>"));
  info->setObjectName(QStringLiteral("Label1"));
  info->setWordWrap(true);
  Label2 = new QLabel(QStringLiteral("<a href=\"#\">Link informazioni Spesometro</a>"));
  Label2->setObjectName(QStringLiteral("Label2"));
  connect(Label2, &QLabel::linkActivated, this, [this] { Label2Click(); });
  connect(info, &QLabel::linkActivated, this, [this] { Label2Click(); });
  auto* head = new QHBoxLayout;
  head->addWidget(info, 1);
  head->addWidget(Label2);
  outer->addLayout(head);

  auto* senderBox = new QGroupBox(QStringLiteral("Dati Soggetto che trasmette"));
  auto* sg = new QGridLayout(senderBox);
  // Each logical column takes two grid columns, caption then edit: col 2 lands in grid columns 4
  // and 5. The lambda captures by reference and is used only inside this constructor.
  auto edit = [&](const char* name, const char* caption, int row, int col, bool capitals) {
    auto* e = new QLineEdit(senderBox);
    e->setObjectName(QString::fromLatin1(name));
    sg->addWidget(new QLabel(QString::fromUtf8(caption)), row, col * 2);
    sg->addWidget(e, row, col * 2 + 1);
    if (capitals)
      connect(e, &QLineEdit::textChanged, e, [e](const QString& t) {
        // setText emits textChanged again; the second pass finds the text already in capitals and
        // stops there. The cursor is saved because setText moves it to the end, which would
        // disturb typing in the middle of a word.
        if (t != t.toUpper()) {
          const int pos = e->cursorPosition();
          e->setText(t.toUpper());
          e->setCursorPosition(pos);
        }
      });
    return e;
  };
  EditIva = edit("EditIva", "P.Iva", 0, 0, true);
  EditRagSoc = edit("EditRagSoc", "Rag. Soc", 0, 1, true);
  EditAnno = edit("EditAnno", "Anno", 0, 2, false);
  EditCF = edit("EditCF", "Cod. Fisc", 1, 0, true);
  EditProv = edit("EditProv", "Prov", 1, 1, true);
  EditComune = edit("EditComune", "Comune", 1, 2, true);
  EditProgr = edit("EditProgr", "Progres Invio", 2, 0, false);
  EditTotInvii = edit("EditTotInvii", "Tot. Invii fatti", 2, 1, false);
  EditProgr->setText(QStringLiteral("1"));
  EditTotInvii->setText(QStringLiteral("1"));
  Button5 = new QPushButton(QStringLiteral("Salva impostazioni"), senderBox);
  Button5->setObjectName(QStringLiteral("Button5"));
  sg->addWidget(Button5, 2, 5);
  outer->addWidget(senderBox);

  auto* commands = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    commands->addWidget(b);
    return b;
  };
  Button2 = button("Button2", "Nuova lista da Lumetra");
  Button4 = button("Button4", "Aggiungi a lista da Lumetra");
  Button1 = button("Button1", "Salva spesometro");
  Button3 = button("Button3", "Apri spesometro");
  // There is nothing to add to yet. RunSelection enables it once rows are in view, and
  // Button3Click after a file has been opened.
  Button4->setEnabled(false);
  commands->addSpacing(20);
  commands->addWidget(new QLabel(QStringLiteral("Mostra Record di tipo")));
  ComboBox1 = new QComboBox;
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({QStringLiteral("1 - Soggetti con CF"), QStringLiteral("2 - Soggetti con P.Iva"), QStringLiteral("Tutti")});
  commands->addWidget(ComboBox1);
  CheckBox1 = new QCheckBox(QStringLiteral("Raggruppa per CF/Iva"));
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  commands->addWidget(CheckBox1);
  commands->addStretch(1);
  outer->addLayout(commands);

  // The current row's editor and its navigator.
  auto* panel = new QGroupBox;
  auto* pl = new QGridLayout(panel);
  // Ties an editor widget to one field of the current row, with the same two-columns-per-cell
  // layout as the sender box. Combo items are added before the binding, so the widget already has
  // its values when it is attached.
  auto bindTo = [&](QWidget* w, const char* name, const char* field, const char* caption, int row, int col) {
    w->setObjectName(QString::fromLatin1(name));
    pl->addWidget(new QLabel(QString::fromUtf8(caption)), row, col * 2);
    pl->addWidget(w, row, col * 2 + 1);
    ds::FieldBinder::bind(w, &dxMemData1, QString::fromLatin1(field))->setCaption(QString::fromUtf8(caption));
  };
  EdTipo = new QComboBox;
  // The item data are the stored codes, in the type the rest of the screen uses: integers for
  // Soggetto, strings for Modalita and TipoOp. Changing the visible text is harmless, changing the
  // data is not.
  EdTipo->addItem(QStringLiteral("1 - Soggetto con CF"), 1);
  EdTipo->addItem(QStringLiteral("2 - Soggetto con  P.Iva"), 2);
  bindTo(EdTipo, "EdTipo", "Soggetto", "Tipo", 0, 0);
  EdCF = new QLineEdit;
  bindTo(EdCF, "EdCF", "CF", "CF/P.Iva", 0, 1);
  EdData = new ui::DateEdit(nullptr, true);
  bindTo(EdData, "EdData", "Data", "Data Op", 0, 2);
  EdModalita = new QComboBox;
  EdModalita->addItem(QStringLiteral("Importo non Frazionato"), QStringLiteral("1"));
  EdModalita->addItem(QStringLiteral("Importo Frazionato"), QStringLiteral("2"));
  EdModalita->addItem(QStringLiteral("Corrispettivo Periodico"), QStringLiteral("3"));
  bindTo(EdModalita, "EdModalita", "Modalita", "Mod. Pag.", 0, 3);
  EdImporto = new QLineEdit;
  bindTo(EdImporto, "EdImporto", "Importo", "Importo", 1, 0);
  EdImposta = new QLineEdit;
  bindTo(EdImposta, "EdImposta", "Imposta", "Imposta", 1, 1);
  EdTipoOp = new QComboBox;
  EdTipoOp->addItem(QStringLiteral("Cessione"), QStringLiteral("1"));
  EdTipoOp->addItem(QStringLiteral("Acquisto"), QStringLiteral("2"));
  bindTo(EdTipoOp, "EdTipoOp", "TipoOp", "Operazione", 1, 2);
  EdNumero = new QLineEdit;
  bindTo(EdNumero, "EdNumero", "Numero", "Numero Fatt", 1, 3);
  auto* nav = new QHBoxLayout;
  auto navButton = [&](const char* name, const QString& text, const QString& tip, auto fn) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    // The action is captured by copy because the slot outlives this constructor. Dataset errors,
    // such as a refused post, are caught here since an exception must not pass through Qt's event
    // loop.
    connect(b, &QToolButton::clicked, this, [this, fn] {
      try {
        fn(dxMemData1);
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    });
    nav->addWidget(b);
    return b;
  };
  // Moving calls checkBrowseMode first, so that a row still being edited is dealt with before the
  // cursor leaves it.
  NavPrior = navButton("NavPrior", QStringLiteral("<"), QStringLiteral("Precedente"), [](ds::DataSet& d) { d.checkBrowseMode(); d.prior(); });
  NavNext = navButton("NavNext", QStringLiteral(">"), QStringLiteral("Successivo"), [](ds::DataSet& d) { d.checkBrowseMode(); d.next(); });
  NavAppend = navButton("NavAppend", QStringLiteral("+"), QStringLiteral("Aggiungi"), [](ds::DataSet& d) { d.append(); });
  // The empty check comes first, so no question is asked when there is no row to delete.
  NavDelete = navButton("NavDelete", QStringLiteral("-"), QStringLiteral("Elimina"), [](ds::DataSet& d) {
    if (!d.isEmpty() && ui::confirm(QStringLiteral("Eliminare la riga?"))) d.remove();
  });
  // Post and cancel act only while a row is being edited; in browse state the click does nothing.
  NavPost = navButton("NavPost", QStringLiteral("✓"), QStringLiteral("Conferma"), [](ds::DataSet& d) { if (d.isEditing()) d.post(); });
  NavCancel = navButton("NavCancel", QStringLiteral("✗"), QStringLiteral("Annulla"), [](ds::DataSet& d) { if (d.isEditing()) d.cancel(); });
  nav->addStretch(1);
  pl->addLayout(nav, 2, 0, 1, 8);
  outer->addWidget(panel);

  cxGrid1DBTableView1 = new ui::TGridView;
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setDataSet(&dxMemData1, {"Anagrafica", "nFile", "Soggetto", "CF", "Data", "Numero", "Importo", "Imposta",
                                                "Modalita", "TipoOp"});
  SetColumnCaptions(*cxGrid1DBTableView1, {{"Soggetto", QStringLiteral("Tipo")}});
  cxGrid1DBTableView1->setFooterSummary(QStringLiteral("Importo"), ui::TGridView::Summary::Sum);
  cxGrid1DBTableView1->setGroupingAllowed(true);
  cxGrid1DBTableView1->setFilterRowVisible(true);
  // The grid is for viewing only: rows are changed through the bound editors above it, and a
  // double click is free to open the payment.
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(cxGrid1DBTableView1->table(), &QTableView::doubleClicked, this, [this] { ApriPagamento(); });
  outer->addWidget(cxGrid1DBTableView1, 1);
  InitGridViews(cxGrid1DBTableView1, nullptr);  // no report, no export: cxGrid stays unset
  // Qt does not take ownership of a column delegate, so each one gets the grid view as its parent.
  // The columns are looked up by field name and must exist by now, hence after setDataSet.
  for (const char* f : {"Importo", "Imposta"})
    cxGrid1DBTableView1->table()->setItemDelegateForColumn(cxGrid1DBTableView1->columnOfField(QString::fromLatin1(f)),
                                                           new TWholeEurosDelegate(cxGrid1DBTableView1));

  // Created once and kept for the life of the screen, so the choices of one import are still there
  // at the next, and Button5Click can read the thresholds without the dialog being open.
  ImportDlg = new TSpesometroImportDlg(listIntest, today, this);
  if (period) {
    ImportDlg->DateDal->setDate(period->From());
    ImportDlg->DateAl->setDate(period->To());
  }
  const TSpesometroSettings s = TSpesometroSettings::Read();
  // Without stored settings the defaults set above remain. The sending number and the count of
  // sendings are not among the stored values and start at 1 each time.
  if (s.read) {
    EditAnno->setText(s.anno);
    EditIva->setText(s.iva);
    EditCF->setText(s.cf);
    EditRagSoc->setText(s.ragSoc);
    EditProv->setText(s.prov);
    EditComune->setText(s.comune);
    ImportDlg->cxImpMin->setText(s.impMin);
    ImportDlg->cxImpMinFraz->setText(s.impMinFraz);
    ImportDlg->cxImpMinCorr->setText(s.impMinCorr);
    // An index outside the combo is ignored and the previous year stays selected. Setting a valid
    // one also runs periodChanged, so the date edits follow the restored choice.
    if (s.periodo >= 0 && s.periodo < ImportDlg->ComboPeriodo->count()) ImportDlg->ComboPeriodo->setCurrentIndex(s.periodo);
  }

  // Keeps the handler that was already on the dataset and runs it first, so the values set below
  // win over its own.
  auto newRecord = dxMemData1.onNewRecord;
  dxMemData1.onNewRecord = [this, newRecord](ds::DataSet& d) {
    if (newRecord) newRecord(d);
    // A new row takes the kind in view, otherwise the filter would hide it once posted. With
    // "Tutti" selected, TipoRecord still holds the last kind chosen, and new rows get that one.
    d.fieldByName(QStringLiteral("Soggetto")).setAsInteger(TipoRecord);
    d.fieldByName(QStringLiteral("Modalita")).setAsString(QStringLiteral("1"));
  };
  // The three fields of kind 2 depend on the current row, so their state is renewed when the
  // cursor moves, before a post and as soon as Soggetto changes.
  dxMemData1.afterScroll = [this](ds::DataSet&) { enableKindTwo(); };
  dxMemData1.beforePost = [this](ds::DataSet&) { enableKindTwo(); };
  dxMemData1.setFieldChangeHandler(QStringLiteral("Soggetto"), [this](ds::Field&) { enableKindTwo(); });
  dxMemData1.onFilterRecord = [this](ds::DataSet& d) {
    return d.fieldByName(QStringLiteral("Soggetto")).asInteger() == TipoRecord;
  };

  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(false); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button2Click(true); });
  connect(Button1, &QPushButton::clicked, this, &TSpesometroFrm::Button1Click);
  connect(Button3, &QPushButton::clicked, this, &TSpesometroFrm::Button3Click);
  connect(Button5, &QPushButton::clicked, this, &TSpesometroFrm::Button5Click);
  // activated fires for a choice made by the user, not for setCurrentIndex, so code that changes
  // the combo must call applyKindFilter itself.
  connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, &TSpesometroFrm::ComboBox1CloseUp);
  connect(CheckBox1, &QCheckBox::clicked, this, &TSpesometroFrm::CheckBox1Click);
  // Comes after the filter handler is installed: this call gives TipoRecord its value from the
  // combo and switches the filter on.
  applyKindFilter();
  enableKindTwo();

  ui::showMessage(QStringLiteral("Questa funzione Spesometro non è utilizzabile ai fini dell'invio teleamtico e non "
                                 "considera tutti i casi della normativa corrente.\nPuò essere utilizzato solo a scopo "
                                 "indicativo"));
}

TSpesometroFrm::~TSpesometroFrm() {
  // The handlers are removed before Destroy so that a scroll, a post or a field change during
  // teardown cannot reach enableKindTwo and its widgets.
  dxMemData1.setFieldChangeHandler(QStringLiteral("Soggetto"), nullptr);
  dxMemData1.afterScroll = nullptr;
  dxMemData1.beforePost = nullptr;
  dxMemData1.onFilterRecord = nullptr;
  Destroy();
}

void TSpesometroFrm::enableKindTwo() {
  // The order of the tests matters: the field is read only when the dataset is open and has a
  // current row. With no row the three editors are disabled.
  const bool two = dxMemData1.active() && !dxMemData1.isEmpty() && dxMemData1.fieldByName(QStringLiteral("Soggetto")).asInteger() == 2;
  for (QWidget* w : std::initializer_list<QWidget*>{EdImposta, EdTipoOp, EdNumero}) w->setEnabled(two);
}

void TSpesometroFrm::applyKindFilter() {
  const int i = ComboBox1->currentIndex();
  if (i == 0 || i == 1) {
    // Entry 0 gives kind 1 and entry 1 gives kind 2. The third entry turns the filter off and
    // leaves TipoRecord alone.
    TipoRecord = i + 1;
    dxMemData1.setFiltered(true);
    // Going from kind 1 to kind 2 changes only TipoRecord while the filter is already on, so the
    // rows have to be tested again explicitly.
    dxMemData1.refilter();
  } else {
    dxMemData1.setFiltered(false);
  }
  dxMemData1.first();
  // Called directly as well, so the editors are right even when the filter leaves no row to scroll
  // to.
  enableKindTwo();
}

void TSpesometroFrm::ComboBox1CloseUp() {
  // Settles a row in edit before the filter changes under it.
  dxMemData1.checkBrowseMode();
  applyKindFilter();
}

void TSpesometroFrm::CheckBox1Click() {
  // An empty field list removes the grouping. The groups are expanded at once, so that grouping
  // does not hide the rows.
  cxGrid1DBTableView1->setGroupFields(CheckBox1->isChecked() ? QStringList{QStringLiteral("CF")} : QStringList());
  if (CheckBox1->isChecked()) cxGrid1DBTableView1->expandAll(true);
}

// Starting the screen is the same as asking for a new list: cancelling the dialog leaves the list
// as it is.
void TSpesometroFrm::Avvia() { Button2Click(false); }

void TSpesometroFrm::Button2Click(bool add) {
  if (ImportDlg->exec() != QDialog::Accepted) return;
  RunSelection(add);
}

// Runs the import with whatever the dialog's widgets hold, without showing it. With add the new
// rows join those present, otherwise the list is emptied first.
void TSpesometroFrm::RunSelection(bool add) {
  TDatiGenForm* period = PeriodForm();
  if (!period) return;
  dxMemData1.checkBrowseMode();
  // The load must work on the whole list, not on the kind in view; applyKindFilter below restores
  // the user's choice.
  dxMemData1.setFiltered(false);
  QTableView* t = cxGrid1DBTableView1->table();
  // Button3Click hides these two columns for a list read from a file; an import brings them back.
  for (const char* f : {"Anagrafica", "nFile"}) t->setColumnHidden(cxGrid1DBTableView1->columnOfField(QString::fromLatin1(f)), false);
  if (!add) list.Clear();
  // Removes both the arrow in the header and the sort order behind it, so the two agree and the
  // rows are loaded without an active sort.
  cxGrid1DBTableView1->clearSortIndicator();
  dxMemData1.setIndexFieldNames(QString());
  {
    // The block limits the life of the load object: it is gone before the filter is put back.
    // Finish is told whether the list was stopped, and rows loaded up to that point are not
    // removed here.
    TRiepLoad load(this, period);
    list.onFileError = load.FileError();
    list.stopRequested = load.Stop();
    list.Load(ImportDlg->Selection(), TickedFiles(*period));
    load.Finish(list.stopped);
  }
  applyKindFilter();
  // Once enabled the button stays so, even if a later import finds nothing.
  Button4->setEnabled(Button4->isEnabled() || !dxMemData1.isEmpty());
}

// Stores the sender's data together with the dialog's thresholds and period index, the same set
// the constructor reads back. The two dates are left out, since they come from the period form at
// each opening.
void TSpesometroFrm::Button5Click() {
  TSpesometroSettings s;
  s.anno = EditAnno->text();
  s.iva = EditIva->text();
  s.cf = EditCF->text();
  s.ragSoc = EditRagSoc->text();
  s.prov = EditProv->text();
  s.comune = EditComune->text();
  s.impMin = ImportDlg->cxImpMin->text();
  s.impMinFraz = ImportDlg->cxImpMinFraz->text();
  s.impMinCorr = ImportDlg->cxImpMinCorr->text();
  s.periodo = ImportDlg->ComboPeriodo->currentIndex();
  try {
    s.Write();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

TArt21Sender TSpesometroFrm::sender() const {
  // The values are matched by position, and all of them are strings, so the compiler would not
  // notice two swapped entries. Keep the order equal to the declaration of TArt21Sender.
  return {EditCF->text().trimmed(),     EditIva->text().trimmed(),   EditRagSoc->text().trimmed(),
          EditComune->text().trimmed(), EditProv->text().trimmed(),  EditAnno->text().trimmed(),
          EditProgr->text().trimmed(),  EditTotInvii->text().trimmed()};
}

void TSpesometroFrm::SalvaSpesometro(const QString& fileName) {
  const TArt21Sender s = sender();
  // Checked before the dataset is touched, so a refused sender leaves the filter and the current
  // row as they were.
  CheckSender(s);
  dxMemData1.checkBrowseMode();
  dxMemData1.disableControls();
  // The file must hold both kinds of subject whatever the combo shows, so the rows are collected
  // with the filter off. Controls are disabled meanwhile to keep the grid from following the
  // change.
  dxMemData1.setFiltered(false);
  std::vector<TArt21Row> rows = list.Rows();
  dxMemData1.enableControls();
  applyKindFilter();
  // Written last, from the copied rows: if writing fails, the screen already has its filter and
  // controls back. The exception goes on to the caller.
  WriteTArt21(fileName, s, rows);
}

void TSpesometroFrm::Button1Click() {
  const QString name = ui::saveFileName(documentsFolder(), kFileFilter);
  // An empty name means the file dialog was cancelled.
  if (name.isEmpty()) return;
  try {
    SalvaSpesometro(name);
    ui::showMessage(QStringLiteral("Esportazione terminata"));
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Fills the sender and the list from a saved file. Two kinds of failure are kept apart: an
// exception from the reading leaves the screen untouched, while a text in r.error is returned
// after the rows that were read have been loaded.
QString TSpesometroFrm::ApriSpesometro(const QString& fileName) {
  const TArt21Read r = ReadTArt21File(fileName);  // "File non valido": the list stays
  EditCF->setText(r.sender.cf);
  EditIva->setText(r.sender.iva);
  EditRagSoc->setText(r.sender.ragSoc);
  EditComune->setText(r.sender.comune);
  EditProv->setText(r.sender.prov);
  EditAnno->setText(r.sender.anno);
  EditProgr->setText(r.sender.progr);
  EditTotInvii->setText(r.sender.totInvii);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  dxMemData1.checkBrowseMode();
  dxMemData1.disableControls();
  list.LoadRows(r.rows);
  dxMemData1.enableControls();
  applyKindFilter();
  QApplication::restoreOverrideCursor();
  return r.error;
}

void TSpesometroFrm::Button3Click() {
  const QString name = ui::openFileName(documentsFolder(), kFileFilter);
  if (name.isEmpty()) return;
  try {
    const QString error = ApriSpesometro(name);
    // A returned error is only shown: the rows are in the list, so the steps after the try block
    // still apply. An exception returns early and leaves the button and columns alone.
    if (!error.isEmpty()) ui::error(error);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  Button4->setEnabled(true);
  QTableView* t = cxGrid1DBTableView1->table();
  for (const char* f : {"Anagrafica", "nFile"}) t->setColumnHidden(cxGrid1DBTableView1->columnOfField(QString::fromLatin1(f)), true);
}

void TSpesometroFrm::Label2Click() {
  // The first call checks that an opener is set, since calling an empty std::function would throw;
  // the second one runs it.
  if (OpenLink()) OpenLink()(QUrl(InfoAddress()));
}

void TSpesometroFrm::ApriPagamento() {
  TDatiGenForm* period = PeriodForm();
  if (!period || dxMemData1.isEmpty()) return;
  const int codice = dxMemData1.fieldByName(QStringLiteral("Codice")).asInteger();
  // A row without a positive Codice refers to no payment, so the double click does nothing.
  if (codice <= 0) return;
  const int nFile = dxMemData1.fieldByName(QStringLiteral("nFile")).asInteger();
  // Only "2", a purchase, opens the supplier side; any other value, an empty one included, counts
  // as a customer.
  const bool customer = dxMemData1.fieldByName(QStringLiteral("TipoOp")).asString() != QLatin1String("2");
  try {
    // nFile in the list counts from 1 while the file index passed here counts from 0: nFile 1
    // becomes 0.
    const EditOutcome o = EditPaymentIn(*period, this, nFile - 1, codice, dxMemData1.fieldByName(QStringLiteral("Cartella")).asInteger(),
                                        dxMemData1.fieldByName(QStringLiteral("ID")).asInteger(), customer, nullptr);
    // A confirmed change is not carried into the list, whose row keeps the figures it was loaded
    // with, so the user is told to correct it by hand.
    if (o == EditOutcome::Confirmed)
      ui::showMessage(QStringLiteral("Attenzione: Modificare a mano anche la linea dello spesometro interessata."));
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}
