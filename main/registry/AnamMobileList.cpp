/*
 * Keeps the questions of the mobile questionnaire in order, turns them into JSON and back, and
 * stores that text in the configuration database. A question is built from a page control by way
 * of TQuestionSource, which separates reading the widget from the rules for adding. Links between
 * questions are held as IDs, while the editing methods take positions. The functions in anammobile
 * move the list and the welcome text to and from two columns of one row.
 */
#include "AnamMobileList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSet>

#include "AnamnesiLayout.h"
#include "FbDatabase.h"
#include "LabeledDBEdit.h"
#include "LmError.h"
#include "Prompter.h"

// Reads what the widget's type offers: a check box gives a caption, a labelled edit its label, a
// combo box its entries in order. The rest stays empty.
TQuestionSource TQuestionSource::Of(const QWidget* C) {
  TQuestionSource s;
  s.Class = anamnesis::ControlClass(C);
  s.DataField = anamnesis::ControlField(C);
  if (auto* k = qobject_cast<const QCheckBox*>(C)) s.Caption = k->text();
  if (auto* e = qobject_cast<const TLabeledDBEdit*>(C); e && e->EditLabel()) s.Label = e->EditLabel()->text();
  if (auto* cb = qobject_cast<const QComboBox*>(C))
    for (int i = 0; i < cb->count(); ++i) s.Items << cb->itemText(i);
  return s;
}

// Matches the class name exactly, case included. "6" is the answer for unlisted classes, and
// generaStreamJSON leaves such questions out.
QString TListaDomande::TipoOf(const QString& c) {
  if (c == QLatin1String("TLabeledDBEdit")) return QStringLiteral("0");
  if (c == QLatin1String("TcxDBCheckBox")) return QStringLiteral("1");
  if (c == QLatin1String("TDBComboBox")) return QStringLiteral("2");
  if (c == QLatin1String("TDBMemo")) return QStringLiteral("3");
  if (c == QLatin1String("TcxDBDateEdit")) return QStringLiteral("4");
  if (c == QLatin1String("TDBEdit")) return QStringLiteral("5");
  return QStringLiteral("6");
}

bool TListaDomande::aggiungidomandadaComponente(const QWidget* C, bool silent) {
  return C && aggiungidomanda(TQuestionSource::Of(C), silent);
}

// The column is trimmed and checked without regard to case, so " note " is refused as NOTE. silent
// suppresses only the request for a text; a column already listed is reported either way.
bool TListaDomande::aggiungidomanda(const TQuestionSource& C, bool silent) {
  static const QSet<QString> reserved{"DATA", "NOTE", "OP", "EVIDENZIA", "BLOCCA_INTRO"};
  const QString field = C.DataField.trimmed();
  if (field.isEmpty() || reserved.contains(field.toUpper())) return false;
  if (indexdaDataField(field) >= 0) {
    ui::showMessage(QStringLiteral("Campo già inserito nella lista mobile!"));
    return false;
  }
  // The caption wins over the label. With neither, a list of 4 questions proposes "Domanda 5",
  // which the user can change unless silent is set.
  QString text = !C.Caption.isEmpty() ? C.Caption : C.Label;
  if (text.isEmpty()) {
    text = QStringLiteral("Domanda %1").arg(Count() + 1);
    if (silent) {
      if (field.compare(QLatin1String("CURA_IGIENE"), Qt::CaseInsensitive) == 0)
        text = QStringLiteral("Come è la tua igiene orale?");
    } else if (!ui::inputQuery(QStringLiteral("Domanda"), QStringLiteral("Domanda da porre al paziente"), text)) {
      return false;
    }
  }
  TItemJSon q;
  // The count serves as the ID and deletions do not renumber, so IDs can repeat: removing ID 0
  // from 0, 1, 2 leaves two questions, and the next one added gets ID 2 again.
  q.ID = Count();
  q.Domanda = text;
  q.DataField = field;
  q.Tipo = TipoOf(C.Class);
  q.valori = C.Items;
  Items.append(q);
  return true;
}

int TListaDomande::indexdaDataField(const QString& DField) const {
  for (int i = 0; i < Count(); ++i)
    if (Items[i].DataField.compare(DField, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// except skips the asking question. With IDs 1, 2, 2, where position 1 links to position 2,
// looking up ID 2 would find position 1 itself; with except = 1 it returns 2.
int TListaDomande::indexdaID(int id, int except) const {
  for (int i = 0; i < Count(); ++i)
    if (i != except && Items[i].ID == id) return i;
  return -1;
}

// Both arguments are positions; the ID of the target is what gets stored. The old follow-up
// becomes a main question again before the new link is made. If 0 pointed to 1 and is now given 2,
// question 1 is main again and 2 becomes the follow-up. An invalid or own position only removes
// the link.
void TListaDomande::collegaDomanda(int I, int IDCollegato) {
  if (I < 0 || I >= Count()) return;
  if (Items[I].domandacollegata != -1) {
    const int k = indexdaID(Items[I].domandacollegata, I);
    if (k >= 0) Items[k].principale = true;
    Items[I].domandacollegata = -1;
  }
  if (IDCollegato < 0 || IDCollegato >= Count() || IDCollegato == I) return;
  Items[I].domandacollegata = Items[IDCollegato].ID;
  Items[IDCollegato].principale = false;
}

// Takes a position and repairs links before removing. Deleting a main question makes its follow-up
// a main one, which otherwise would be left with no question leading to it; deleting a follow-up
// clears the links that name its ID.
void TListaDomande::EliminaDomanda(int id) {
  if (id < 0 || id >= Count()) return;
  const TItemJSon q = Items[id];
  if (q.principale && q.domandacollegata != -1) {
    const int k = indexdaID(q.domandacollegata, id);
    if (k >= 0) Items[k].principale = true;
  }
  if (!q.principale)
    for (TItemJSon& m : Items)
      if (m.principale && m.domandacollegata == q.ID) m.domandacollegata = -1;
  Items.removeAt(id);
}

// Links are IDs, so changing the order needs no repair.
void TListaDomande::Sposta(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count()) return;
  Items.move(from, to);
}

// Writes the questions in list order with empty answers. Choices are numbered from 0 as strings,
// so "No", "Si" get idr "0" and "1"; a question without choices gets null.
QByteArray TListaDomande::generaStreamJSON(bool IncludiFirma) const {
  QJsonArray a;
  for (const TItemJSon& q : Items) {
    if (q.Tipo == QLatin1String("6")) continue;
    QJsonValue valori = QJsonValue::Null;
    if (!q.valori.isEmpty()) {
      QJsonArray v;
      for (int i = 0; i < q.valori.size(); ++i) v.append(QJsonObject{{"name", q.valori[i]}, {"idr", QString::number(i)}});
      valori = v;
    }
    a.append(QJsonObject{{"id", q.ID},
                         {"domanda", q.Domanda},
                         {"risposta", QString()},
                         {"datafield", q.DataField},
                         {"tipo", q.Tipo},
                         {"principale", q.principale},
                         {"domandacollegata", q.domandacollegata},
                         {"valori", valori}});
  }
  // The signature is never part of Items: it is added here on demand with kind "6", which loading
  // skips, so repeated loading and saving does not pile it up.
  if (IncludiFirma)
    a.append(QJsonObject{{"domanda", "Firma"}, {"tipo", "6"}, {"risposta", QString()}, {"datafield", "firma"}, {"principale", true}});
  return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Collects into a local list and assigns it last, so an error midway changes nothing. An empty
// text is a parse error, while "[]" is a valid empty list.
void TListaDomande::CaricaDaStreamJSON(const QByteArray& ms) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(ms, &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray())
    throw lm::Error(QStringLiteral("Lista delle domande per la compilazione mobile non valida: %1")
                        .arg(err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("attesa una lista")));
  QList<TItemJSon> items;
  for (const QJsonValue& v : doc.array()) {
    if (!v.isObject())
      throw lm::Error(QStringLiteral("Lista delle domande per la compilazione mobile non valida: elemento non riconosciuto"));
    const QJsonObject o = v.toObject();
    const QJsonValue tipo = o.value("tipo");
    // The kind may be a string or a number: 3 and "3" both give "3", and a missing kind becomes
    // "0".
    const QString t = tipo.isString() ? tipo.toString() : QString::number(tipo.toInt());
    if (t == QLatin1String("6")) continue;
    TItemJSon q;
    // Missing keys fall back to a main question with ID 0 and no follow-up; a null valori gives no
    // choices.
    q.principale = o.value("principale").toBool(true);
    q.ID = o.value("id").toInt();
    q.Domanda = o.value("domanda").toString();
    q.DataField = o.value("datafield").toString();
    q.Tipo = t;
    q.domandacollegata = o.value("domandacollegata").toInt(-1);
    for (const QJsonValue& c : o.value("valori").toArray()) q.valori << c.toObject().value("name").toString();
    items.append(q);
  }
  Items = items;
}

// --- row 26

namespace anammobile {

// exists tells a missing row from one whose columns are empty. The welcome text is decoded as
// UTF-8, matching StoreIntro.
TMobileRow ReadRow(db::Database& cfg, db::Transaction& tr) {
  tr.startIfNeeded();
  db::Query q(&cfg, &tr);
  q.setSQL(QStringLiteral("select STRUCT_1, STRUCT_2 from IMP_MODULE where ID = 26"));
  q.execute();
  TMobileRow r;
  if (q.next()) {
    r.exists = true;
    r.list = q.variant(0).toByteArray();
    r.intro = QString::fromUtf8(q.variant(1).toByteArray());
  }
  q.close();
  return r;
}

namespace {
// Updates one column of row 26, or inserts the row when the update touched none, so the other
// column keeps its value. The column name is placed in the SQL text because identifiers cannot be
// bound.
void store(db::Database& cfg, db::Transaction& tr, const char* column, const QVariant& value) {
  tr.startIfNeeded();
  try {
    db::Query q(&cfg, &tr);
    q.setSQL(QStringLiteral("update IMP_MODULE set %1 = :V where ID = 26").arg(QLatin1String(column)));
    q.bind(QStringLiteral("V"), value);
    q.execute();
    if (q.rowsAffected() == 0) {
      db::Query i(&cfg, &tr);
      i.setSQL(QStringLiteral("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, %1) values (26, 0, 'AnamnesiMobile', :V)")
                   .arg(QLatin1String(column)));
      i.bind(QStringLiteral("V"), value);
      i.execute();
    }
    // The retaining forms end the work but keep the transaction usable for its other users. They
    // apply to everything pending in tr, not just this statement.
    tr.commitRetaining();
  } catch (...) {
    tr.rollbackRetaining();
    // Passed on after the rollback so that the caller learns the value was not stored.
    throw;
  }
}
}  // namespace

void StoreList(db::Database& cfg, db::Transaction& tr, const QByteArray& json) { store(cfg, tr, "STRUCT_1", json); }

void StoreIntro(db::Database& cfg, db::Transaction& tr, const QString& text) { store(cfg, tr, "STRUCT_2", text.toUtf8()); }

bool FirmaAnmnesi(db::Database& cfg, db::Transaction& tr) {
  tr.startIfNeeded();
  db::Query q(&cfg, &tr);
  q.setSQL(QStringLiteral("select STRUCT_1 from IMP_MODULE where ID = 27"));
  q.execute();
  // A missing row stops at next(); a text that does not parse gives an empty object, whose missing
  // value reads as false.
  const bool firma = q.next() && QJsonDocument::fromJson(q.variant(0).toByteArray()).object().value("FirmaAnmnesi").toBool();
  q.close();
  return firma;
}

}  // namespace anammobile
