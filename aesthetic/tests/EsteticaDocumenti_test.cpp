// The documents page of the chart: the patient's documents with how each opens.
#include <gtest/gtest.h>

#include <QTableView>

#include "EsteticaFixture.h"

TEST_F(EsteticaWindow, DocumentsPageShowsHowEachDocumentOpens) {
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO, LINK) values (12, 1, '2025-01-01', 'Esito', "
      "'PDF', '/tmp/esito.pdf')");
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO, SCANDOC) values (12, 2, '2025-01-02', "
      "'Scansione', 'SCAN', 'x')");
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO, RTF) values (12, 3, '2025-01-03', 'Lettera', "
      "'RTF', '{\\rtf1 x}')");
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO) values (12, 4, '2025-01-04', 'Vuoto', 'ALTRO')");
  open(12);
  auto* grid = field<QTableView>("cxGrid1DBTableViewDoc");
  ASSERT_TRUE(grid);
  QAbstractItemModel* m = grid->model();
  while (m->canFetchMore({})) m->fetchMore({});
  const int last = m->columnCount() - 1;
  EXPECT_EQ(m->headerData(last, Qt::Horizontal).toString(), "Visualizza");
  QStringList shown;
  for (int r = 0; r < m->rowCount(); ++r)
    shown << m->index(r, 3).data().toString() + "=" + m->index(r, last).data().toString();
  EXPECT_EQ(shown, (QStringList{"Esito=Visualizza File", "Scansione=Visualizza Scansione", "Lettera=Visualizza Rtf",
                                "Vuoto="}));
  // The current row's file under the grid.
  grid->setCurrentIndex(m->index(0, 3));
  emit grid->clicked(m->index(0, 3));
  EXPECT_EQ(field<QLabel>("LabelLink")->text(), "/tmp/esito.pdf");
}
