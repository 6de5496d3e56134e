#include "Anagraf.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "DateEdit.h"
#include "DMShared.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "Prompter.h"
#include "SqlDataSet.h"

TAnagrafDlg::TAnagrafDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AnagrafDlg"));
  setWindowTitle(QStringLiteral("Anagrafica"));
  auto* body = new QWidget;
  m_form = new QFormLayout(body);
  auto line = [] { return new QLineEdit; };
  addRow(QStringLiteral("COGNOME"), QStringLiteral("Cognome"), line());
  addRow(QStringLiteral("NOME"), QStringLiteral("Nome"), line());
  auto* sex = new QComboBox;
  sex->addItem(QString(), QString());
  sex->addItem(QStringLiteral("M"), QStringLiteral("M"));
  sex->addItem(QStringLiteral("F"), QStringLiteral("F"));
  addRow(QStringLiteral("SESSO"), QStringLiteral("Sesso"), sex);
  auto* born = new ui::DateEdit;
  addRow(QStringLiteral("DATA_DI_NASCITA"), QStringLiteral("Nato il"), born);
  addRow(QStringLiteral("NATO_A"), QStringLiteral("Nato a"), line());
  addRow(QStringLiteral("CF"), QStringLiteral("Codice Fiscale"), line());
  addRow(QStringLiteral("INDIRIZZO"), QStringLiteral("Indirizzo"), line());
  addRow(QStringLiteral("CITTA"), QStringLiteral("Città"), line());
  addRow(QStringLiteral("CAP"), QStringLiteral("CAP"), line());
  addRow(QStringLiteral("PROVINCIA"), QStringLiteral("Provincia"), line());
  addRow(QStringLiteral("TELEFONO"), QStringLiteral("Telefono"), line());
  addRow(QStringLiteral("TELCELL"), QStringLiteral("Cellulare"), line());
  addRow(QStringLiteral("EMAIL"), QStringLiteral("E-mail"), line());
  addRow(QStringLiteral("BADGE"), QStringLiteral("Cod. Personale"), line());
  auto* care = new QComboBox;
  care->addItem(QStringLiteral("In Cura"), QStringLiteral("0"));
  care->addItem(QStringLiteral("Non in Cura"), QStringLiteral("1"));
  care->addItem(QStringLiteral("Non Paziente"), QStringLiteral("2"));
  addRow(QStringLiteral("INCURA"), QStringLiteral("Rapporto"), care);
  addRow(QStringLiteral("DOTTORE"), QStringLiteral("Dottore"), line());
  addRow(QStringLiteral("GRUPP_FAM"), QStringLiteral("Gruppo familiare"), line());
  addRow(QStringLiteral("GRUPP_AZ"), QStringLiteral("Gruppo aziendale"), line());
  addRow(QStringLiteral("COLPROTESI"), QStringLiteral("Colore protesi"), line());
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(body);
  scroll->setWidgetResizable(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BtnOk"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Annulla"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("BtnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addWidget(scroll, 1);
  l->addWidget(buttons);
  resize(460, 620);
}

void TAnagrafDlg::addRow(const QString& field, const QString& label, QWidget* editor) {
  editor->setObjectName(QStringLiteral("cxDBVerticalGrid1%11").arg(field));
  m_form->addRow(label, editor);
  m_editors.insert(field, editor);
  ds::FieldBinder::bind(editor, dmshared::IBAn(*DMClt), field)->setCaption(label);
}

void TAnagrafDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (QWidget* first = Editor(QStringLiteral("COGNOME"))) first->setFocus(Qt::OtherFocusReason);
}

QWidget* TAnagrafDlg::Row(const QString& name) const {
  for (QWidget* e : m_editors)
    if (e->objectName().compare(name, Qt::CaseInsensitive) == 0) return e;
  return m_editors.value(name.toUpper());
}

void TAnagrafDlg::SetRowVisible(const QString& name, bool visible) {
  if (QWidget* e = Row(name)) m_form->setRowVisible(e, visible);
}

void TAnagrafDlg::SetNuova(int fileIndex, bool isNew) {
  m_new = isNew;
  ds::SqlDataSet* an = dmshared::IBAn(*DMClt);
  if (fileIndex >= 0) dmshared::SetCurIdFile(*DMClt, fileIndex);
  if (!an->active()) {
    if (db::Database* d = an->database(); d && !d->connected()) d->open();
    if (isNew) an->setParam(QStringLiteral("Codice_Cliente"), -1);
    an->open();
  }
  if (isNew)
    an->append();
  else if (!an->isEmpty() && !an->isEditing())
    an->edit();
  setWindowTitle(isNew ? QStringLiteral("Anagrafica - Nuovo paziente") : QStringLiteral("Anagrafica"));
}

void TAnagrafDlg::IBConvAnEnteNewRecord(ds::DataSet& d) {
  if (ds::Field* f = d.findField(QStringLiteral("CODICE_CLIENTE")))
    f->setValue(dmshared::IBAn(*DMClt)->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
}

void TAnagrafDlg::done(int r) {
  ds::SqlDataSet* an = dmshared::IBAn(*DMClt);
  if (r == QDialog::Accepted) {
    if (!ui::DateEdit::CheckTypedDates(this)) return;  // a typed date that names no day
    if (an->isEditing()) {
      if (an->fieldByName(QStringLiteral("COGNOME")).asString().trimmed().isEmpty()) {
        ui::warning(QStringLiteral("Inserire il cognome"));
        return;
      }
      try {
        an->post();
      } catch (const ds::Abort&) {
        return;
      } catch (const std::exception& e) {
        ui::error(ds::errorText(e));
        return;
      }
    }
  } else if (an->active() && an->isEditing()) {
    an->cancel();
  }
  QDialog::done(r);
}

namespace {

class AnagrafDialog : public IRecordDialog {
public:
  TAnagrafDlg dlg;
  void SetNuova(int fileIndex, bool isNew) override { dlg.SetNuova(fileIndex, isNew); }
  void SetItemVisible(const QString& name, bool visible) override { dlg.SetRowVisible(name, visible); }
  std::function<void(ds::DataSet&)> ConvAnEnteNewRecord() override {
    return [this](ds::DataSet& d) { dlg.IBConvAnEnteNewRecord(d); };
  }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  QString CloudRegistration() const override {
    return dlg.objPaz.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(dlg.objPaz).toJson(QJsonDocument::Compact));
  }
};

}  // namespace

void RegisterRegistryDialogs() {
  DMDialogs().Anagraf = [] { return std::make_unique<AnagrafDialog>(); };
}
