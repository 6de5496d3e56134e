// The exported functions of libQSFirmaDigitale.so, by name.
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Cms.h"
#include "DataSet.h"
#include "Prompter.h"
#include "SignEArchivia.h"

// C linkage keeps the names unmangled, so that they can be looked up as written, and default
// visibility exports them even when the library is built with hidden symbols.
#define LM_EXPORT extern "C" __attribute__((visibility("default")))

// The caller owns the object and ends it with Release(); the interface's destructor is protected,
// so it cannot be deleted through the pointer.
LM_EXPORT ISignEArchivia* GetSignEArchivia() { return new firmadigitale::TSignEArchivia; }

LM_EXPORT QString GetHashFileSHA256(const QString& path) { return firmadigitale::Sha256File(path); }

// The choice of a certificate of the store: "Seleziona certificato", one line
// per certificate (common name, expiry), OK with one chosen.
LM_EXPORT QString SelezionaCertificato() {
  const QList<firmadigitale::CertInfo> certs = firmadigitale::ListCertificates();
  if (certs.isEmpty()) {
    ui::information(QStringLiteral("Nessun certificato presente. Creare un certificato o importarne uno."),
                    QStringLiteral("Seleziona certificato"));
    return {};
  }
  // The dialog lives on the stack and parents the widgets below, so they all go with it on every
  // return.
  QDialog dlg;
  dlg.setObjectName(QStringLiteral("TSelezionaCertificatoDlg"));
  dlg.setWindowTitle(QStringLiteral("Seleziona certificato"));
  auto* layout = new QVBoxLayout(&dlg);
  layout->addWidget(new QLabel(QStringLiteral("Certificati disponibili:"), &dlg));
  auto* list = new QListWidget(&dlg);
  list->setObjectName(QStringLiteral("ListaCertificati"));
  for (const auto& c : certs) {
    auto* item = new QListWidgetItem(QStringLiteral("%1 (scade il %2)").arg(c.commonName, c.scadenza), list);
    // The row shows only name and expiry, which two certificates may share, so the id travels with
    // the item as hidden data.
    item->setData(Qt::UserRole, c.id);
  }
  // Preselecting the first row lets OK work at once; the list is known not to be empty here.
  list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  layout->addWidget(buttons);
  // Cancelling, closing the window or having no current row all give the same empty string as an
  // empty store.
  if (dlg.exec() != QDialog::Accepted || !list->currentItem()) return {};
  return list->currentItem()->data(Qt::UserRole).toString();
}

// Copies the stored .p12 bytes, still protected by their password, into a field of the current
// record. It only assigns the field: putting the dataset into edit mode and posting are not done
// here. An empty or unknown id returns false and leaves the field as it was.
LM_EXPORT bool SalvaCertificatopfx(const QString& idCert, ds::DataSet* dataSet, const QString& fieldName) {
  const QByteArray p12 = firmadigitale::Pkcs12Bytes(idCert);
  if (p12.isEmpty() || !dataSet) return false;
  dataSet->fieldByName(fieldName).setAsBytes(p12);
  return true;
}

// The name is read from the .pem, so no password is asked; an unknown id gives an empty string.
LM_EXPORT QString SelezionaCommonName(const QString& idCert) { return firmadigitale::CommonName(idCert); }
