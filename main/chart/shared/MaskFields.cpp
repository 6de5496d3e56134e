/*
 * Turns the labels of a record mask into table fields and matching property grid rows, tied
 * together by a field name made from the label's position. DefinisciCampiMaschera adds the fields
 * first and then picks an editor for each label. The operator codes come from the configuration
 * database, reached through the global DMClt.
 */
#include "MaskFields.h"

#include <QDomElement>
#include <QPlainTextEdit>

#include "DMShared.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "PropertyGrid.h"
#include "RecordMasks.h"

namespace {

// Without a data module or a configuration database the list is empty; if the query fails midway,
// the codes read so far are kept. Blank codes are skipped, and both halves of an item are the
// trimmed code.
QList<QPair<QString, QVariant>> operatorItems() {
  QList<QPair<QString, QVariant>> items;
  if (!DMClt || !dmshared::ConfigDatabase(*DMClt)) return items;
  try {
    db::Query q(dmshared::ConfigDatabase(*DMClt), dmshared::ConfigTransaction(*DMClt));
    q.setSQL(QStringLiteral("select SIGLA, NOME_COMPLETO from OPERATORI order by SIGLA"));
    q.execute();
    while (q.next()) {
      const QString sigla = q.variant(0).toString().trimmed();
      if (!sigla.isEmpty()) items.append({sigla, sigla});
    }
  } catch (const std::exception&) {
    // The row stays a plain list: the operator is typed.
  }
  return items;
}

}  // namespace

void DefinisciCampiMaschera(ds::MemDataSet& table, ui::PropertyGrid& grid, const QDomElement& mask,
                            const QStringList& labels) {
  // The fields get a loop of their own, so that the table is complete before a grid row refers to
  // one of them.
  for (int i = 0; i < labels.size(); ++i) {
    ds::Field& f = labels[i] == QLatin1String("Note")
                       ? table.addField(QStringLiteral("C%1").arg(i), ds::FieldType::Memo)
                       : table.addField(QStringLiteral("C%1").arg(i), ds::FieldType::String, 50);
    f.setDisplayLabel(labels[i]);
  }
  for (int i = 0; i < labels.size(); ++i) {
    const QString& label = labels[i];
    const QString field = QStringLiteral("C%1").arg(i);
    ui::PropertyRowOptions o;
    // The order of the tests decides: "op" and "note" win over lookup values, so an "Op" label
    // offers the operators even when the mask holds values for it.
    if (label.compare(QLatin1String("op"), Qt::CaseInsensitive) == 0) {
      o.items = operatorItems();
      o.editableList = true;
      grid.addRow(field, label, ui::PropertyEditor::PickList, o);
    } else if (label.compare(QLatin1String("note"), Qt::CaseInsensitive) == 0) {
      QWidget* w = grid.addRow(field, label, ui::PropertyEditor::Memo, o);
      // The height is set only when the editor really is a QPlainTextEdit. With a line spacing of
      // 16 it comes to 3 * 16 + 10 = 58 pixels.
      if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 3 + 10);
    } else if (chart::HasLookup(mask, label)) {
      for (const QString& v : chart::LookupValues(mask, label)) o.items.append({v, v});
      o.editableList = true;
      grid.addRow(field, label, ui::PropertyEditor::PickList, o);
    } else {
      grid.addRow(field, label, ui::PropertyEditor::Text, o);
    }
  }
}
