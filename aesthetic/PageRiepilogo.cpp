/*
 * Creates the widgets of one page and leaves pointers to them in the members of the
 * TCartelleEstetica passed in, so the window can fill and read them later. No patient data is read
 * here. The behaviour wired at this point is the folder-type menu, which writes into the
 * description, and two event filters that pass the events of the notes and of Image321 to the
 * window. Ownership follows Qt parents, so deleting the returned page deletes these widgets too.
 */
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include "EsteticaDlg.h"
#include "EsteticaPanels.h"
#include "UnhandledError.h"

namespace estetica {

// Page 0: the chart header, the summary of the filled fields, the change log, the
// patient's notes and photo, the signature.
QWidget* BuildPageRiepilogo(TCartelleEstetica& w) {
  // The page has no parent yet, so it belongs to the caller until it is put into a window or a
  // container.
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* head = new QGridLayout;
  v->addLayout(head);
  auto caption = [page](const char* text) { return new QLabel(QString::fromUtf8(text), page); };
  w.cxDBDateEditData = new QDateEdit(page);
  w.cxDBDateEditData->setObjectName(QStringLiteral("cxDBDateEditData"));
  w.cxDBDateEditData->setCalendarPopup(true);
  w.cxDBDateEditData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  w.cxDBExtLookupComboBoxOp = new QComboBox(page);
  w.cxDBExtLookupComboBoxOp->setObjectName(QStringLiteral("cxDBExtLookupComboBoxOp"));
  w.cxDBTextEditDescrizione = new QLineEdit(page);
  w.cxDBTextEditDescrizione->setObjectName(QStringLiteral("cxDBTextEditDescrizione"));
  w.cxDBTextEditDescrizione->setMaxLength(20);
  w.cxDBTextEditTag = new QLineEdit(page);
  w.cxDBTextEditTag->setObjectName(QStringLiteral("cxDBTextEditTag"));
  w.cxDBTextEditTag->setMaxLength(40);
  head->addWidget(caption("Scheda del"), 0, 0);
  head->addWidget(w.cxDBDateEditData, 1, 0);
  head->addWidget(caption("Dottore"), 0, 1);
  head->addWidget(w.cxDBExtLookupComboBoxOp, 1, 1);
  head->addWidget(caption("Descrizione"), 0, 2);
  // The folder types as a drop-down beside the description: a type with a background gives it to the folder.
  auto* descr = new QHBoxLayout;
  descr->setSpacing(0);
  descr->addWidget(w.cxDBTextEditDescrizione, 1);
  auto* types = new QToolButton(page);
  types->setObjectName(QStringLiteral("cxDBEdiDescr"));
  types->setPopupMode(QToolButton::InstantPopup);
  types->setArrowType(Qt::DownArrow);
  auto* menu = new QMenu(types);
  types->setMenu(menu);
  // The entries are rebuilt at each opening and follow what TipiCartella() returns at that moment;
  // clear() also deletes the old actions, which the menu owns. The inner lambda copies t, because
  // the loop's reference is gone by the time an entry is clicked.
  QObject::connect(menu, &QMenu::aboutToShow, &w, [&w, menu] {
    menu->clear();
    for (const QString& t : w.TipiCartella())
      menu->addAction(t, &w, [&w, t] {
        // With the description disabled, a choice changes neither the text nor the background.
        if (!w.cxDBTextEditDescrizione->isEnabled()) return;
        // A type name of 25 characters is cut to its first 20, the limit set on the field, while
        // SfondoDaTipoCartella still gets the whole name.
        w.cxDBTextEditDescrizione->setText(t.left(w.cxDBTextEditDescrizione->maxLength()));
        // QLineEdit sends textEdited for typing but not for setText, so it is emitted by hand to
        // let its listeners handle the choice as a user's edit.
        emit w.cxDBTextEditDescrizione->textEdited(w.cxDBTextEditDescrizione->text());
        ui::RunGuarded(QStringLiteral("Tipo cartella"), [&w, t] { w.SfondoDaTipoCartella(t); });
      });
  });
  descr->addWidget(types);
  head->addLayout(descr, 1, 2);
  head->addWidget(caption("Tag Statistiche"), 0, 3);
  head->addWidget(w.cxDBTextEditTag, 1, 3);

  // Summary | change log, over the patient panel.
  w.Splitter5 = new QSplitter(Qt::Vertical, page);
  w.Splitter5->setObjectName(QStringLiteral("Splitter5"));
  // A widget created with a QSplitter as parent becomes its next pane without addWidget, so
  // creation order matters: this one is the upper pane and PanelDatiPaz, created later, the lower.
  w.cxSplitter2 = new QSplitter(Qt::Horizontal, w.Splitter5);
  w.cxSplitter2->setObjectName(QStringLiteral("cxSplitter2"));
  auto* summary = new QWidget;
  auto* sv = new QVBoxLayout(summary);
  w.LabelSezione = new QLabel(summary);
  w.LabelSezione->setObjectName(QStringLiteral("LabelSezione"));
  w.LabelPrescrizioni = new QLabel(summary);
  w.LabelPrescrizioni->setObjectName(QStringLiteral("LabelPrescrizioni"));
  for (QLabel* l : {w.LabelSezione, w.LabelPrescrizioni}) {
    l->setTextFormat(Qt::RichText);
    l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    l->setWordWrap(true);
    sv->addWidget(l);
  }
  // Takes up the spare height, so short texts stay together at the top.
  sv->addStretch(1);
  auto* summaryScroll = new QScrollArea;
  summaryScroll->setObjectName(QStringLiteral("ScrollBoxRiepilogo"));
  // Lets the summary follow the width of the scroll area, so the wrapped labels break their lines
  // to fit it.
  summaryScroll->setWidgetResizable(true);
  summaryScroll->setWidget(summary);
  w.cxSplitter2->addWidget(summaryScroll);
  auto* log = new QWidget;
  auto* lv = new QVBoxLayout(log);
  w.HTMLModifiche = new QLabel(QStringLiteral("Modifiche"), log);
  w.HTMLModifiche->setObjectName(QStringLiteral("HTMLModifiche"));
  w.HTMLModifiche->setProperty("Tag", 0);
  w.ListBoxModifiche = new QListWidget(log);
  w.ListBoxModifiche->setObjectName(QStringLiteral("ListBoxModifiche"));
  lv->addWidget(w.HTMLModifiche);
  lv->addWidget(w.ListBoxModifiche, 1);
  w.cxSplitter2->addWidget(log);
  // The log keeps the default factor of 0, so extra width goes to the summary.
  w.cxSplitter2->setStretchFactor(0, 3);

  w.PanelDatiPaz = new QWidget(w.Splitter5);
  w.PanelDatiPaz->setObjectName(QStringLiteral("PanelDatiPaz"));
  auto* pv = new QHBoxLayout(w.PanelDatiPaz);
  w.cxSplitter1 = new QSplitter(Qt::Horizontal, w.PanelDatiPaz);
  w.cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
  pv->addWidget(w.cxSplitter1);
  w.cxDBImage1 = new QLabel;
  w.cxDBImage1->setObjectName(QStringLiteral("cxDBImage1"));
  w.cxDBImage1->setAlignment(Qt::AlignCenter);
  // A label's minimum size otherwise follows its pixmap; the explicit 40 lets the user narrow the
  // column below the width of a large photo.
  w.cxDBImage1->setMinimumWidth(40);
  w.DBRichEdit1 = new QTextEdit;
  w.DBRichEdit1->setObjectName(QStringLiteral("DBRichEdit1"));
  w.DBRichEdit1->setReadOnly(true);
  // A text edit receives its mouse events on the viewport, so a filter on DBRichEdit1 itself would
  // miss them.
  w.DBRichEdit1->viewport()->installEventFilter(&w);
  auto* sign = new QWidget;
  auto* sg = new QVBoxLayout(sign);
  w.BtnFirma = new QPushButton(QStringLiteral("Firma"), sign);
  w.BtnFirma->setObjectName(QStringLiteral("BtnFirma"));
  w.BtnFirma->setToolTip(QStringLiteral("Raccogli la firma del medico \nper la stampa della cartella clinica"));
  w.Image321 = new QLabel(sign);
  w.Image321->setObjectName(QStringLiteral("Image321"));
  w.Image321->setProperty("tag", 0);
  w.Image321->setAutoFillBackground(true);
  w.Image321->setStyleSheet(QStringLiteral("background: white"));
  w.Image321->setCursor(Qt::PointingHandCursor);
  w.Image321->setScaledContents(true);
  w.Image321->setMinimumSize(158, 68);
  w.Image321->setToolTip(QStringLiteral("Raccogli provvisoriamente la firma del paziente\nper la stampa della cartella clinica"));
  w.Image321->hide();
  // QLabel has no clicked signal, so the window learns of clicks on this area through its event
  // filter.
  w.Image321->installEventFilter(&w);
  sg->addWidget(w.BtnFirma);
  sg->addWidget(w.Image321);
  sg->addStretch(1);
  w.cxSplitter1->addWidget(w.cxDBImage1);
  w.cxSplitter1->addWidget(w.DBRichEdit1);
  w.cxSplitter1->addWidget(sign);
  v->addWidget(w.Splitter5, 1);
  return page;
}

}  // namespace estetica
