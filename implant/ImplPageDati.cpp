// The page "Dati generali e Piano di trattamento": the case row's editors.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "DMImpl.h"
#include "ImplDialogs.h"
#include "MainImplant.h"
#include "SqlDataSet.h"


// Needs m_data and its IBImpl dataset in place first, since every editor built here is bound to a
// field of that one dataset. BindEditor is also handed m_recordEditors, the list that the pages
// "Note" and "Schede impianti" add their editors to as well.
void TFormImplant::BuildDati() {
  using implant::BindEditor;
  auto* scroll = new QScrollArea(cxPageControl1);
  scroll->setObjectName(QStringLiteral("cxTabSheet6"));
  scroll->setWidgetResizable(true);
  cxPageControl1->addTab(scroll, QStringLiteral("Dati generali e Piano di trattamento"));
  auto* page = new QWidget(scroll);
  scroll->setWidget(page);
  auto* lay = new QVBoxLayout(page);
  ds::DataSet* d = m_data->IBImpl;

  auto* general = new QGroupBox(QStringLiteral("Dati generali"), page);
  auto* form = new QFormLayout(general);
  auto* date = new QDateEdit(general);
  date->setCalendarPopup(true);
  date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  const QString dateCaption = QStringLiteral("Data introduzione del caso");
  form->addRow(dateCaption, BindEditor(date, d, "DATA", dateCaption, &m_recordEditors));
  // The caption goes out twice, as the label of the row and as an argument of BindEditor. The box
  // is the parent of the line edit and so deletes it.
  auto line = [&](QGroupBox* box, QFormLayout* f, const char* field, const char* caption) {
    const QString c = QString::fromUtf8(caption);
    f->addRow(c, BindEditor(new QLineEdit(box), d, field, c, &m_recordEditors));
  };
  // Makes the same kind of row as line(), but the widget comes from OfferedValues with its list of
  // values. The caption is decoded as UTF-8 because "Accessibilità al sito" holds an accented
  // letter.
  auto offered = [&](QGroupBox* box, QFormLayout* f, const char* field, const char* caption, const QStringList& values) {
    const QString c = QString::fromUtf8(caption);
    f->addRow(c, BindEditor(implant::OfferedValues(box, values), d, field, c, &m_recordEditors));
  };
  line(general, form, "DESCRIZIONE", "Descrizione che identifica il caso");
  const QStringList levels{QStringLiteral("Scarsa"), QStringLiteral("Modesta"), QStringLiteral("Buona")};
  offered(general, form, "ACCESSO_SITO", "Accessibilità al sito", levels);
  offered(general, form, "COMPLIANCE", "Compliance paziente", levels);
  offered(general, form, "OBIETTIVI", "Obiettivi paziente",
          {QStringLiteral("Funzione"), QStringLiteral("Estetica"), QStringLiteral("Funz. e Estet.")});
  line(general, form, "RISCHIO", "Fattori di rischio");
  lay->addWidget(general);

  // Both arches share this layout, and side is the part of the field names that differs. "SUP"
  // gives ED_SUP_TOT, ED_SUP_PAR, ED_SUP_SING, ZON_SUP_TRAT, PROT_SUP, N_IMPL_SUP and NOTE_SUP, so
  // the dataset must have these seven fields for each side passed in.
  auto arch = [&](const char* title, const char* side) {
    auto* box = new QGroupBox(QString::fromUtf8(title), page);
    auto* f = new QFormLayout(box);
    auto* kinds = new QWidget(box);
    auto* kl = new QHBoxLayout(kinds);
    kl->setContentsMargins(0, 0, 0, 0);
    const QString s = QString::fromLatin1(side);
    for (auto [suffix, caption] : {std::pair{"TOT", "Totale"}, {"PAR", "Parziale"}, {"SING", "Denti singoli"}}) {
      // The name is put together at run time, so a named QByteArray has to hold the characters
      // that constData() points to. They last until the end of this pass of the loop.
      const QByteArray field = QStringLiteral("ED_%1_%2").arg(s, QString::fromLatin1(suffix)).toLatin1();
      auto* cb = new QCheckBox(QString::fromUtf8(caption), kinds);
      BindEditor(cb, d, field.constData(), QString::fromUtf8(caption), &m_recordEditors);
      kl->addWidget(cb);
    }
    kl->addStretch();
    // Any side other than "SUP" is labelled "inferiore".
    f->addRow(QStringLiteral("Tipo di edentulia arcata %1").arg(s == QLatin1String("SUP") ? QStringLiteral("superiore")
                                                                                          : QStringLiteral("inferiore")),
              kinds);
    const QByteArray zone = QStringLiteral("ZON_%1_TRAT").arg(s).toLatin1(), prot = QStringLiteral("PROT_%1").arg(s).toLatin1(),
                     n = QStringLiteral("N_IMPL_%1").arg(s).toLatin1(), note = QStringLiteral("NOTE_%1").arg(s).toLatin1();
    line(box, f, zone.constData(), "Zona o denti da trattare");
    line(box, f, prot.constData(), "Tipo di protesi programmata");
    line(box, f, n.constData(), "Numero impianti previsti");
    auto* memo = new QPlainTextEdit(box);
    memo->setMaximumHeight(60);
    f->addRow(QStringLiteral("Note"), BindEditor(memo, d, note.constData(), QStringLiteral("Note"), &m_recordEditors));
    lay->addWidget(box);
  };
  arch("Arcata superiore", "SUP");
  arch("Arcata inferiore", "INF");
  // Takes up the spare height, so the group boxes stay together at the top of a tall window.
  lay->addStretch();
}
