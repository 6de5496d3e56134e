// The fuzz targets of the data module start from small valid documents
// (fuzz/seeds/<target>/) so that a short run gets past the XML check: written by
// the writers (LM_FUZZ_SEEDS_WRITE=1 writes them again) and read back on every
// run, so documents an earlier version wrote keep reading.
#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

#include "BuildTree.h"
#include "FuzzSeeds.h"

#include "DMCltXml.h"
#include "Cp1252.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "registers/RegisterLists.h"
#include "../fuzz/XmlImportTable.h"
#include "mail/EmailRules.h"

namespace {

// Base directory of the stored documents; the target and file name of each entry below pick the
// document within it.
const QString kSeeds = lmtest::builtPath(LM_FUZZ_SEEDS);
using namespace registers;

// Each entry pairs a target and a file name with two functions: one builds the document's bytes,
// the other reads bytes back and returns true only if the expected content came through. The
// checks also meet documents stored earlier, so a changed row count or host in a writer needs the
// same change in its reader and newly written files. The list is a local static: built on the
// first call, and the returned reference stays valid afterwards.
const std::vector<lmtest::FuzzSeed>& seeds() {
  static const std::vector<lmtest::FuzzSeed> all = {
      {"xmlimport_fuzz", "righe.xml",
       [] {
         ds::MemDataSet t;
         // The reader below calls the same definition, so both sides agree on the columns.
         DefineXmlImportTable(t);
         const char* rows[][4] = {{"1", "Studio", "12,50", "15/03/2026"}, {"2", "Sede", "0", ""}};
         for (const auto& r : rows) {
           t.append();
           t.fieldByName("ID").setAsString(r[0]);
           t.fieldByName("NOME").setAsString(r[1]);
           t.fieldByName("IMPORTO").setAsString(r[2]);
           // The second row has an empty string here, so its DATA is left unset and the document
           // holds one row with a date and one without.
           if (*r[3]) t.fieldByName("DATA").setAsString(r[3]);
           // The length is given because these are raw bytes, not text: one byte 0x89, three
           // letters, CR and LF make 6.
           t.fieldByName("FOTO").setAsBytes(QByteArray("\x89PNG\r\n", 6));
           t.post();
         }
         return ExportXmlRows(t, false);
       },
       [](const QByteArray& b) {
         ds::MemDataSet t;
         DefineXmlImportTable(t);
         // QBuffer needs a byte array it can point to without const. The copy is declared first so
         // that it outlives the buffer.
         QByteArray bytes = b;
         QBuffer in(&bytes);
         in.open(QIODevice::ReadOnly);
         ImportXmlRows(t, in, false, true);
         return t.recordCount() == 2;
       }},
      {"email_settings_fuzz", "smtp.xml",
       [] {
         TEmailSettings s;
         s.Host = "smtp.example.it";
         s.Port = "587";
         s.AuthType = 1;
         s.Username = "studio";
         s.Firma = "<i>Dr. Bianchi</i>";
         s.DaEmail = "studio@example.it";
         s.CBSSL = true;
         s.Rubrica = {"ROSSI,MARIO,mario@example.it"};
         return s.ToXml().toUtf8();  // no password: a sealed one needs the key of whoever wrote it
       },
       [](const QByteArray& b) {
         // Both flags start false, so a reader that leaves either one unset fails the check.
         bool ok = false, root = false;
         const TEmailSettings s = TEmailSettings::FromXml(QString::fromUtf8(b), &ok, &root);
         return ok && root && s.Host == "smtp.example.it" && s.Rubrica.size() == 1;
       }},
      {"email_settings_fuzz", "tipiche.xml",
       [] { return EmailTipicheToXml(EmailTipichePredefinite().mid(0, 3)).toUtf8(); },
       [](const QByteArray& b) { return EmailTipicheFromXml(QString::fromUtf8(b)).size() == 3; }},
      // A record structure and a machine log in one document: the target reads its
      // input as both.
      {"registers_fuzz", "struttura.xml",
       [] {
         // The number 1 ties the document together: the button's Tag, the element M1 and the
         // argument the reader passes to both lookups.
         QDomDocument doc;
         QDomElement root = doc.appendChild(doc.createElement("Elettro")).toElement();
         QDomElement panel = root.appendChild(doc.createElement("Panel")).toElement();
         panel.setAttribute("W", 400);
         QDomElement button = root.appendChild(doc.createElement("Button")).toElement();
         button.setAttribute("Tag", 1);
         button.appendChild(doc.createTextNode("Autoclave"));
         // The three labels are separated by CR LF, turned into Windows-1252 bytes and then
         // base64, inside a campi child beside the button's own text. Three lines give the three
         // labels the reader counts.
         button.appendChild(doc.createElement("campi"))
             .appendChild(doc.createTextNode(
                 QString::fromLatin1(settings::toWindows1252("Ciclo\r\nTemperatura\r\nOperatore").toBase64())));
         QDomElement log = root.appendChild(doc.createElement("M1")).toElement();
         // Both days fall in 2026, inside the range the reader asks for, so both records must come
         // back.
         for (const auto& [id, day] : {std::pair{1, "02/03/2026"}, std::pair{2, "09/03/2026"}}) {
           QDomElement r = log.appendChild(doc.createElement("Record")).toElement();
           r.appendChild(doc.createTextNode(QString::number(id)));
           r.setAttribute("CData", day);
           // One value for each of the three labels, numbered from zero.
           r.setAttribute("CC0", "134");
           r.setAttribute("CC1", "121");
           r.setAttribute("CC2", "AA");
         }
         return doc.toByteArray(1);
       },
       [](const QByteArray& b) {
         QDomDocument doc;
         try {
           // Loading has to come first: doc is empty until this call fills it, and the label
           // lookup then reads from it.
           const QList<TRecordKind> kinds = LoadRecordKinds(b, doc);
           return kinds.size() == 1 && RecordKindLabels(doc, 1).size() == 3 &&
                  AestheticRecords(QString::fromUtf8(b), 1, 3, QDate(2026, 1, 1), QDate(2026, 12, 31)).size() == 2;
         } catch (const lm::Error&) {
           // An lm::Error counts as a document the reader refuses, so it fails the check instead
           // of leaving the function as an exception.
           return false;
         }
       }},
  };
  return all;
}

}  // namespace

TEST(FuzzSeeds, EveryTargetStartsFromDocumentsItsReaderTakes) { lmtest::CheckFuzzSeeds(kSeeds, seeds()); }
