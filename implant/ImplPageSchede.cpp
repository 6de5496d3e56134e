// The page "Schede impianti": the case's implants and the record of the current one.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "DMImpl.h"
#include "ImplDialogs.h"
#include "MainImplant.h"
#include "SqlDataSet.h"

namespace {
// Chooses the widget that the editor lambda in BuildSchede creates for a field; Text is the plain
// line edit.
enum class Kind { Text, Memo, Date, Flag, Bone };
// field is the column name in IBImplDet and caption is UTF-8 text. Both are bare pointers, which
// is fine for string literals; a string built at run time would have to outlive the record.
struct RecordField {
  const char* field;
  const char* caption;
  Kind kind;
};
// Becomes one titled group box, with its fields as rows in the order listed.
struct Section {
  const char* title;
  std::vector<RecordField> fields;
};
}  // namespace

// The current row of IBImplDet drives the whole page: the grid lists the implants, the editors are
// bound to the same dataset, and showType looks up the catalogue data for its SIGLA_IMP. m_data
// and its datasets must exist before this runs.
void TFormImplant::BuildSchede() {
  using implant::BindEditor;
  auto* page = new QWidget(cxPageControl1);
  page->setObjectName(QStringLiteral("cxTabSheet7"));
  cxPageControl1->addTab(page, QStringLiteral("Schede impianti"));
  auto* lay = new QHBoxLayout(page);
  ds::SqlDataSet* d = m_data->IBImplDet;
  // The two lists go together by position: the first caption heads the first field.
  GridImpianti = implant::MakeGrid(page, d, {QStringLiteral("IDENT_IMPL"), QStringLiteral("ZONA")},
                                   {QStringLiteral("N. Imp."), QStringLiteral("Zona")});
  GridImpianti->setObjectName(QStringLiteral("cxGridImpianti"));
  // The grid only serves to choose the implant; its fields are changed in the editors on the
  // right.
  GridImpianti->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridImpianti->setMaximumWidth(220);
  lay->addWidget(GridImpianti);

  auto* right = new QVBoxLayout;
  auto* head = new QFormLayout;
  // Turns one RecordField into a widget bound to the dataset and returns it for the form row. It
  // captures by reference, so it may only be used while BuildSchede runs.
  auto editor = [&](QWidget* parent, const RecordField& r) -> QWidget* {
    const QString caption = QString::fromUtf8(r.caption);
    switch (r.kind) {
      case Kind::Memo: {
        auto* m = new QPlainTextEdit(parent);
        m->setMaximumHeight(50);
        return BindEditor(m, d, r.field, caption, &m_recordEditors);
      }
      case Kind::Date: {
        auto* e = new QDateEdit(parent);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        // A QDateEdit shows this text in place of the date when it stands at its minimum, so
        // 01/01/1900, set below, appears as a blank. Dates before it cannot be entered.
        e->setSpecialValueText(QStringLiteral(" "));
        e->setMinimumDate(QDate(1900, 1, 1));
        return BindEditor(e, d, r.field, caption, &m_recordEditors);
      }
      case Kind::Flag: return BindEditor(new QCheckBox(parent), d, r.field, caption, &m_recordEditors);
      case Kind::Bone:
        return BindEditor(implant::OfferedValues(parent, {"D1", "D2", "D3", "D4"}), d, r.field, caption, &m_recordEditors);
      // Leaves the switch for the line edit below, which also keeps a return on every path.
      case Kind::Text: break;
    }
    return BindEditor(new QLineEdit(parent), d, r.field, caption, &m_recordEditors);
  };
  // These rows stand above the tabs and stay in view whichever tab is open.
  for (const RecordField& r : {RecordField{"IDENT_IMPL", "Numero Impianto", Kind::Text}, {"ZONA", "Zona o dente", Kind::Text},
                               {"CH_LOTTO", "Lotto", Kind::Text}})
    head->addRow(QString::fromUtf8(r.caption), editor(page, r));
  // A plain label and not a bound editor: the code is only shown, and showType fills it in.
  auto* sigla = new QLabel(page);
  sigla->setObjectName(QStringLiteral("DBTextSigla"));
  head->addRow(QStringLiteral("Tipo"), sigla);
  right->addLayout(head);

  cxPageControl2 = new QTabWidget(page);
  cxPageControl2->setObjectName(QStringLiteral("cxPageControl2"));
  // Adds one scrolling tab to cxPageControl2. The sections go below each other in the left column,
  // which takes the spare width; beside, if given, stands to their right at the top. A null beside
  // leaves the column alone on the tab.
  auto sectionsPage = [&](const QString& title, const std::vector<Section>& sections, QWidget* beside) {
    auto* scroll = new QScrollArea(cxPageControl2);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* il = new QHBoxLayout(inner);
    auto* col = new QVBoxLayout;
    for (const Section& s : sections) {
      auto* box = new QGroupBox(QString::fromUtf8(s.title), inner);
      auto* f = new QFormLayout(box);
      for (const RecordField& r : s.fields) f->addRow(QString::fromUtf8(r.caption), editor(box, r));
      col->addWidget(box);
    }
    col->addStretch();
    il->addLayout(col, 1);
    if (beside) il->addWidget(beside, 0, Qt::AlignTop);
    scroll->setWidget(inner);
    cxPageControl2->addTab(scroll, title);
  };
  // The implant's type, from the catalogue row that follows the implant.
  auto* type = new QGroupBox(QStringLiteral("Impianto"), page);
  auto* tf = new QFormLayout(type);
  // Pairs each label with the catalogue field it shows, so showType can fill them all in one loop.
  // A further catalogue field needs only another entry in the list below.
  QList<QPair<QLabel*, QString>> typeLabels;
  for (auto [field, caption] : {std::pair{"DESCRIZIONE", "Marca"}, {"DESCRIZIONE1", "Serie"}, {"MODELLO", "Modello"},
                                {"LUNGHEZZA", "Lunghezza"}, {"D_OCC", "Diametro"}, {"SUPERF", "Superfice"}}) {
    auto* l = new QLabel(type);
    // The field name makes the object name unique: MODELLO gives LbTipoMODELLO.
    l->setObjectName(QStringLiteral("LbTipo") + QString::fromLatin1(field));
    tf->addRow(QString::fromUtf8(caption), l);
    typeLabels << qMakePair(l, QString::fromLatin1(field));
  }
  // Shows the implant's code and, if LocateType finds it, the catalogue fields read from
  // IBSelectImp. With an unknown code the code stays visible and the other labels are emptied, so
  // nothing remains from the implant shown before. The captures are by value because the lambda
  // runs long after the locals of BuildSchede are gone.
  auto showType = [this, d, sigla, typeLabels] {
    // active() is tested first, so a closed dataset is not asked for its rows or fields.
    const bool any = d->active() && !d->isEmpty();
    const QString code = any ? d->fieldByName(QStringLiteral("SIGLA_IMP")).asString() : QString();
    sigla->setText(code);
    // With no current implant the test stops at any, and the catalogue is not searched.
    const bool match = any && m_data->LocateType(code);
    for (const auto& [label, field] : typeLabels)
      label->setText(match ? m_data->IBSelectImp->fieldByName(field).asString() : QString());
  };
  // The labels are not filled during the build; they stay empty until one of these two signals
  // arrives.
  connect(d, &ds::DataSet::scrolled, this, showType);
  connect(d, &ds::DataSet::dataSetChanged, this, showType);
  // The tables drive the page: a new field takes one entry with its column, caption and kind, and
  // appears at that place in its box. The type box is passed as beside, so it is seen on this tab
  // only.
  sectionsPage(QStringLiteral("Chirurgia"),
               {{"Caratteristische del sito chirurgico",
                 {{"SITO_SP_MD", "Spazio mesio-distale", Kind::Text},
                  {"SITO_SP_VL", "Ampiezza vestibolo-linguale", Kind::Text},
                  {"SITO_SP_AR", "Spazio interarcata", Kind::Text},
                  {"SITO_SP_GA", "Ampiezza gengiva aderente", Kind::Text},
                  {"SITO_CRESTA", "Profilo della cresta", Kind::Text},
                  {"SITO_RIG_OSSEA", "Rigenerazione ossea", Kind::Flag},
                  {"SITO_MOD_RIG_OSSEA", "Modalità e tempi rigenerazione ossea", Kind::Text},
                  {"SITO_ALTRE_PROC_IMPL", "Altre procedure preimplantari", Kind::Text},
                  {"SITO_NOTE", "Note", Kind::Memo}}},
                {"Intervento di posizionamento",
                 {{"DATA_POS", "Data", Kind::Date},
                  {"CH_SEDAZIONE", "Sedazione", Kind::Text},
                  {"CH_PROFILASSI", "Profilassi", Kind::Text},
                  {"CH_SP_TESS_MOLLI", "Spessore tessuti molli", Kind::Text},
                  {"CH_TIP_OSSO", "Qualità dell'osso", Kind::Bone},
                  {"CH_ISQ_IMP", "ISQ", Kind::Text},
                  {"CH_TORQUE_INS", "Torque inserimento", Kind::Text},
                  {"CH_COMPLICAZIONI", "Complicazioni", Kind::Text},
                  {"CH_NOTE", "Note", Kind::Memo},
                  {"CH_IMMEDIATO_SEC_CH", "Necessita secondo tempo chirurgico in previsione per la data", Kind::Flag},
                  {"CH_DATA_PREV_SEC_CH", "Data prevista", Kind::Date}}},
                {"Secondo tempo chirurgico",
                 {{"DATA_SEC_CH", "Data", Kind::Date},
                  {"CH2_VITE_GUAR", "Vite di guarigione", Kind::Text},
                  {"CH2_ISQ_VITE", "ISQ", Kind::Text},
                  {"CH2_NOTE_", "Note", Kind::Memo}}},
                {"Fallimento impianto",
                 {{"FALL_SI", "Fallimento", Kind::Flag}, {"FALL_DATA", "Data", Kind::Date}, {"FALL_NOTE", "Note", Kind::Memo}}}},
               type);
  // No widget beside the sections here: the type box already sits on the first tab, and a widget
  // can have only one parent.
  sectionsPage(QStringLiteral("Protesi"),
               {{"Protesizzazione provvisoria",
                 {{"DATA_CAR_PROV", "Data", Kind::Date},
                  {"CAR_PROV_COMPON", "Componenti", Kind::Text},
                  {"CAR_PROV_DATA_DEF", "Previsione definitiva", Kind::Date}}},
                {"Protesizzazione definitiva",
                 {{"DATA_CAR_DEF", "Data", Kind::Date},
                  {"PR_TIPO", "Avvitata/cementata", Kind::Text},
                  {"PR_DESCR", "Descrizione protesi", Kind::Text},
                  {"PR_MONCONE", "Moncone", Kind::Text},
                  {"PR_OCCLUSIONE", "Occlusione", Kind::Text},
                  {"PR_NOTE", "Note", Kind::Memo}}}},
               nullptr);
  right->addWidget(cxPageControl2, 1);
  lay->addLayout(right, 1);
}
