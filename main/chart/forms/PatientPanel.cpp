/*
 * Shows the current patient's details as rich-text labels whose links act as commands. The
 * constructor only builds the widgets; Refresh fills them from the shared data module and must be
 * called again whenever the patient or the data changes. Each link's target is a short word that
 * AnchorClicked matches to a command or a field edit, so the words written in Refresh and those
 * tested there have to stay the same. After a command or an edit that can alter the shown data,
 * AnchorClicked calls Refresh itself.
 */
#include "PatientPanel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "DMCltFields.h"
#include "DMShared.h"
#include "LogFile.h"
#include "Named.h"
#include "PatientPanelText.h"
#include "Prompter.h"
#include "SmallDialogs.h"
#include "Splash.h"
#include "SqlDataSet.h"
#include "patient/PatientSession.h"

namespace {

// Links are clickable but the text cannot be selected. As the label does not open links on its
// own, a click arrives as linkActivated. The text is parsed as HTML, so field values must be
// escaped before they are put in.
QLabel* htmlLabel(const char* name, QWidget* parent) {
  auto* l = ui::Named<QLabel>(name, parent);
  l->setTextFormat(Qt::RichText);
  l->setWordWrap(true);
  l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  return l;
}

QLabel* pictureLabel(const char* name, QWidget* parent) {
  auto* l = ui::Named<QLabel>(name, parent);
  l->setFixedSize(20, 20);
  l->setAlignment(Qt::AlignCenter);
  l->setVisible(false);
  return l;
}

// The cloud link shows or hides every "ImageCloud" when the patient's cloud state
// changes; a panel made later starts as the marks already shown (the main window's).
bool cloudMarkShown(const QWidget* own) {
  // Tests isHidden() and not isVisible(): a mark switched on inside a tab or window that is not on
  // screen still counts. The panel's own mark is skipped, since its state is what is being
  // decided.
  for (QWidget* w : QApplication::allWidgets())
    if (w != own && w->objectName() == QLatin1String("ImageCloud") && !w->isHidden()) return true;
  return false;
}

// The data module's category icon at that position; null outside the list.
QImage CategoryPicture(int index) {
  const std::vector<QImage>& icons = dmshared::ImageListAg(*DMClt);
  // The lower bound is tested before the cast, as a negative index would turn into a huge unsigned
  // one. With 3 icons, 0 to 2 give a picture, while -1 and 3 give a null image.
  return index >= 0 && index < int(icons.size()) ? icons[size_t(index)] : QImage();
}

void runCommand(const char* name) {
  QAction* a = dmshared::Command(*DMClt, QString::fromLatin1(name));
  if (a->isEnabled()) a->trigger();
}

}  // namespace

TPatientPanel::TPatientPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PanelAn"));
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControlAn"));
  layout->addWidget(PageControl);
  auto* data = new QWidget;
  auto* d = new QVBoxLayout(data);
  LabelNome = htmlLabel("LabelNome", data);
  ImageCategoria = pictureLabel("ImageCategoria", data);
  ImageCloud = pictureLabel("ImageCloud", data);
  ImageCloud->setPixmap(splashart::CloudIcon(QSize(20, 12)));
  ImageCloud->setToolTip(QStringLiteral("Paziente su Cloud"));
  ImageCloud->setVisible(cloudMarkShown(ImageCloud));
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(LabelNome, 1);
  nameRow->addWidget(ImageCategoria);
  nameRow->addWidget(ImageCloud);
  d->addLayout(nameRow);
  LabelFile = htmlLabel("LabelFile", data);
  ImageEvidenzia = htmlLabel("ImageEvidenzia", data);
  ImageEvidenzia->setToolTip(QStringLiteral("Paziente con Evidenzia in anamnesi"));
  LabelTelefoni = htmlLabel("LabelTelefoni", data);
  LabelContatti = htmlLabel("LabelContatti", data);
  LabelAltro = htmlLabel("LabelAltro", data);
  for (QLabel* l : {LabelFile, ImageEvidenzia, LabelTelefoni, LabelContatti, LabelAltro}) d->addWidget(l);
  d->addStretch();
  PageControl->addTab(data, QStringLiteral("Dati"));
  auto* notes = new QWidget;
  auto* n = new QVBoxLayout(notes);
  LabelNote = htmlLabel("LabelNote", notes);
  n->addWidget(LabelNote);
  n->addStretch();
  PageControl->addTab(notes, QStringLiteral("Note"));
  // Runs last because findChildren sees only what already hangs below the panel: the labels reach
  // it through the two pages, which addTab has put under the tab control. A label added after this
  // loop would have dead links.
  for (QLabel* l : findChildren<QLabel*>())
    connect(l, &QLabel::linkActivated, this, &TPatientPanel::AnchorClicked);
}

void TPatientPanel::Refresh() {
  ds::DataSet* an = dmshared::IBAn(*DMClt);
  // A positive id alone is not enough: the registry dataset must also be open and hold a record,
  // or there would be no fields to read.
  const bool patient = dmshared::Patient(*DMClt).CurId() > 0 && an->active() && !an->isEmpty();
  if (!patient) {
    for (QLabel* l : findChildren<QLabel*>())
      if (l != ImageCloud) l->clear();
    ImageCategoria->setVisible(false);
    ImageEvidenzia->setVisible(false);
    ImageCloud->setVisible(false);
    return;
  }
  auto text = [an](const char* f) { return FieldText(an, f); };
  // The name is escaped, since a value such as "A<B" would otherwise be read as the start of a
  // tag.
  LabelNome->setText(QStringLiteral("<a href=\"anagrafica\"><b>%1</b></a>").arg(text("ALL_COG").toHtmlEscaped()));
  // The file index counts from zero and is shown from one: index 0 reads "File 1".
  LabelFile->setText(QStringLiteral("File %1").arg(dmshared::Patient(*DMClt).CurIdFile() + 1));
  LabelTelefoni->setText(chart::PhonesLabelHtml(text("TELEFONO"), text("TELUFFICIO"), text("TELCELL")));
  LabelContatti->setText(chart::ContactsLabelHtml(text("EMAIL"), text("SKYPE"), QString()) +
                         QStringLiteral(" <a href=\"colprotesi\">Colore protesi</a> ") + text("COLPROTESI").toHtmlEscaped());
  LabelAltro->setText(QStringLiteral("<a href=\"altro\">Varie</a> ") + text("ALTRO").toHtmlEscaped());
  LabelNote->setText(QStringLiteral("<a href=\"note\">Note Generali</a><br>") + text("NOTE_AN").toHtmlEscaped());
  // The category picture: the icon of the patient's category, none without a category.
  // A code without a known category leaves `Icona` unset: no picture either.
  const ds::Field* icon = an->findField(QStringLiteral("Icona"));
  // The whole "or" chain is the condition. A blank FFLAG gives no picture even when Icona holds a
  // number, and a null Icona is caught before it could be read as an integer and pick an icon.
  const QImage category = text("FFLAG").trimmed().isEmpty() || !icon || icon->isNull() ? QImage()
                                                                                       : CategoryPicture(icon->asInteger());
  ImageCategoria->setPixmap(category.isNull() ? QPixmap() : QPixmap::fromImage(category));
  ImageCategoria->setToolTip(category.isNull() ? QString() : QStringLiteral("Categoria ") + text("FFLAG").trimmed());
  ImageCategoria->setVisible(!category.isNull());
  // The medical history's "Evidenzia" mark, only on a patient whose history carries it.
  ds::DataSet* history = dmshared::IBAnmnesi(*DMClt);
  const ds::Field* mark = history && history->active() && !history->isEmpty()
                              ? history->findField(QStringLiteral("EVIDENZIA"))
                              : nullptr;
  // Null, blank and "0" all mean not marked; any other text, such as "1", shows the mark.
  const QString flag = mark && !mark->isNull() ? mark->asString().trimmed() : QString();
  const bool marked = !flag.isEmpty() && flag != QLatin1String("0");
  ImageEvidenzia->setText(marked ? QStringLiteral("<a href=\"anamnesi\" style=\"color:#c00000\"><b>Evidenzia</b></a>")
                                 : QString());
  ImageEvidenzia->setVisible(marked);
}

void TPatientPanel::AnchorClicked(const QString& target) {
  ds::DataSet* an = dmshared::IBAn(*DMClt);
  // The registry, the history and the notes change what the panel shows: shown again after them.
  for (const auto& [anchor, command] : {std::pair{"anagrafica", "ActionAnagr"}, std::pair{"anamnesi", "ActionAnamnesi"},
                                        std::pair{"note", "ActionNoteAn"}})
    if (target == QLatin1String(anchor)) {
      // Refresh follows even when the command is disabled and nothing ran; it then just redraws
      // the same data.
      runCommand(command);
      return Refresh();
    }
  if (target == QLatin1String("mail")) return runCommand("ActionEmail");
  if (target.startsWith(QLatin1String("skype:"))) {
    QDesktopServices::openUrl(QUrl(target));
    return;
  }
  const bool colour = target == QLatin1String("colprotesi");
  // These two links edit a field of the registry record directly, so they do nothing when the
  // panel is read-only or no record is open.
  if ((colour || target == QLatin1String("altro")) && !ReadOnly && an->active() && !an->isEmpty()) {
    try {
      if (colour ? DBInputQuery(QStringLiteral("Colorazioni"), QStringLiteral("Colorazioni"), QStringLiteral("COLPROTESI"), an)
                 : DBInputQuery(QStringLiteral("Varie"), QStringLiteral("Varie"), QStringLiteral("ALTRO"), an)) {
        // Posts only if the dataset is still in edit state after the query is confirmed.
        if (an->isEditing()) an->post();
      }
    } catch (const std::exception& e) {
      // A refused post would leave the record in edit state, so the change is dropped before the
      // message appears. The Refresh below then shows the stored value again.
      if (an->isEditing()) an->cancel();
      ui::error(QString::fromUtf8(e.what()));
    }
    Refresh();
  }
}
