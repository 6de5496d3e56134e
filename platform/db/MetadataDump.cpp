// A canonical text of a database's user metadata, for comparing two databases
// that should have the same schema (an old file upgraded step by step and a
// new one). Everything is sorted, and names the engine makes up (constraint
// and index names of constraints, field sources RDB$nnn) are left out.
#include <QMap>

#include "FbInternal.h"

namespace db {

namespace {

// Trims the text and turns each run of blanks and line breaks into one space, so sources that
// differ only in layout compare equal: "as\n  begin" becomes "as begin".
QString norm(const QString& s) { return s.simplified(); }

// Turns the raw type columns of RDB$FIELDS into SQL-like text. The numeric cases are the engine's
// field type codes.
QString typeText(const Value& type, const Value& subType, const Value& length, const Value& precision,
                 const Value& scale, const Value& charLength, const QString& charset) {
  const int t = type.asInteger(), sub = subType.asInteger(), sc = scale.asInteger();
  const int prec = precision.asInteger();
  // Scale is stored as a negative number. INTEGER storage with subtype 1, precision 9 and scale -2
  // gives NUMERIC(9,2), and subtype 2 gives DECIMAL(9,2). With scale and subtype both 0 it is the
  // plain integer type.
  auto numeric = [&](const QString& base) {
    if (sc == 0 && sub == 0) return base;
    return QString("%1(%2,%3)").arg(sub == 2 ? "DECIMAL" : "NUMERIC").arg(prec).arg(-sc);
  };
  const QString cs = charset.isEmpty() ? QString() : " CHARSET " + charset;
  // The field length counts bytes and the character length counts characters: a VARCHAR(40) in
  // UTF8 has 160 and 40, and 40 is the one to print. The byte length serves only when no character
  // length is stored.
  const int chars = charLength.isNull() ? length.asInteger() : charLength.asInteger();
  switch (t) {
    case 7: return numeric("SMALLINT");
    case 8: return numeric("INTEGER");
    case 16: return numeric("BIGINT");
    case 10: return "FLOAT";
    // A scaled number can be stored as a double, as dialect 1 does for large precisions. Precision
    // 15 with scale -2 prints "NUMERIC(15,2) AS DOUBLE", which keeps it apart from the same
    // declaration stored as BIGINT.
    case 27: return sc ? QString("NUMERIC(%1,%2) AS DOUBLE").arg(prec).arg(-sc) : QString("DOUBLE PRECISION");
    case 12: return "DATE";
    case 13: return "TIME";
    case 35: return "TIMESTAMP";
    case 23: return "BOOLEAN";
    case 14: return QString("CHAR(%1)").arg(chars) + cs;
    case 37: return QString("VARCHAR(%1)").arg(chars) + cs;
    case 40: return QString("CSTRING(%1)").arg(chars) + cs;
    // Only text blobs (subtype 1) show a character set.
    case 261: return QString("BLOB SUB_TYPE %1").arg(sub) + (sub == 1 ? cs : QString());
    // An unlisted code is printed as its number, so a difference between two databases still
    // shows.
    default: return QString("TYPE %1").arg(t);
  }
}

// The type columns of RDB$FIELDS under alias F, and the charset name under CS.
const char* const kTypeCols =
    "F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_LENGTH, F.RDB$FIELD_PRECISION, "
    "F.RDB$FIELD_SCALE, F.RDB$CHARACTER_LENGTH, TRIM(CS.RDB$CHARACTER_SET_NAME)";

// Reads seven consecutive columns from `first`, in the order of kTypeCols. A query that uses it
// has to select kTypeCols as one run and pass the index where that run starts; adding a column
// before it shifts that index.
QString typeAt(const Query& q, int first) {
  return typeText(q.value(first), q.value(first + 1), q.value(first + 2), q.value(first + 3),
                  q.value(first + 4), q.value(first + 5), q.value(first + 6).asString());
}

// Collects the dump as blocks of lines. Each section method queries the system tables and files
// its lines in m_blocks under a heading such as "TABLE X", and several methods may add to the same
// heading. run() then sorts and prints them.
class Dumper {
public:
  explicit Dumper(Database* d) : m_db(d), m_tr(d) {
    // A read-only snapshot: all the queries see the same state of the metadata, even if another
    // connection changes the schema meanwhile.
    m_tr.setParams({"concurrency", "nowait", "read"});
  }

  // The order of the section calls does not affect the result, because headings come out in map
  // order and lines are sorted within their block.
  QString run() {
    columns();
    constraints();
    indexes();
    simpleObjects();
    domains();
    procedures();
    triggers();
    m_tr.commit();
    QStringList out;
    // A block without lines still prints its heading, which is how a generator appears.
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
      QStringList lines = it.value();
      lines.sort();
      out << it.key();
      for (const QString& l : lines) out << "  " + l;
    }
    return out.join('\n') + '\n';
  }

private:
  // Runs `sql` in the shared transaction and hands each row to `f`. The callback may run further
  // queries while this cursor is open, as constraints() and indexes() do, but it needs a Query of
  // its own for them.
  template <typename F>
  void each(const QString& sql, F f) {
    Query q(m_db, &m_tr);
    q.setSQL(sql);
    q.execute();
    while (q.next()) f(q);
  }

  void add(const QString& block, const QString& line) { m_blocks[block] << line; }
  // operator[] inserts an empty list when the key is missing; that side effect is the whole
  // purpose of the statement.
  void addBlock(const QString& block) { m_blocks[block]; }

  void columns() {
    each("SELECT TRIM(R.RDB$RELATION_NAME), R.RDB$VIEW_SOURCE FROM RDB$RELATIONS R "
         "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0",
         [&](Query& q) {
           const QString rel = q.value(0).asString();
           if (q.value(1).isNull()) addBlock("TABLE " + rel);
           else add("VIEW " + rel, "SOURCE " + norm(q.value(1).asString()));
         });
    // Filled before the column query, whose callback needs it to choose between the "VIEW " and
    // "TABLE " heading of a relation.
    QMap<QString, bool> isView;
    each("SELECT TRIM(RDB$RELATION_NAME), RDB$VIEW_BLR FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         [&](Query& q) { isView[q.value(0).asString()] = !q.value(1).isNull(); });
    // COALESCE takes the column's own NOT NULL flag and default first, then those of its domain,
    // so the line shows what is in force for the column.
    each(QString("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), TRIM(RF.RDB$FIELD_SOURCE), "
                 "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0), "
                 "COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE), F.RDB$COMPUTED_SOURCE, %1 "
                 "FROM RDB$RELATION_FIELDS RF "
                 "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                 "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                 "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
                 "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0")
             .arg(kTypeCols),
         [&](Query& q) {
           const QString rel = q.value(0).asString();
           const QString source = q.value(2).asString();
           // kTypeCols follows six other columns, hence index 6. A finished line may read "COLUMN
           // NAME VARCHAR(40) CHARSET UTF8 DOMAIN D_NAME NOT NULL".
           QString line = "COLUMN " + q.value(1).asString() + " " + typeAt(q, 6);
           // A source starting with RDB$ is a domain the engine made for this one column. Its
           // number differs between databases, so only domains with other names are printed.
           if (!source.startsWith("RDB$")) line += " DOMAIN " + source;
           if (q.value(3).asInteger()) line += " NOT NULL";
           // The stored default source already begins with the word DEFAULT, so no keyword is
           // added.
           if (!q.value(4).isNull()) line += " " + norm(q.value(4).asString());
           if (!q.value(5).isNull()) line += " COMPUTED " + norm(q.value(5).asString());
           add((isView.value(rel) ? "VIEW " : "TABLE ") + rel, line);
         });
  }

  // Gives the columns of an index as "(A, B)". They stay in position order and are not sorted,
  // because the order of the columns is part of the index definition.
  QString indexColumns(const QString& index) {
    QStringList cols;
    Query q(m_db, &m_tr);
    q.setSQL("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = :I "
             "ORDER BY RDB$FIELD_POSITION");
    q.bind("I", index);
    q.execute();
    while (q.next()) cols << q.value(0).asString();
    return "(" + cols.join(", ") + ")";
  }

  void constraints() {
    // NOT NULL constraints are filtered out because columns() already prints them on the column's
    // line. The two RDB$REF_CONSTRAINTS joins lead from a foreign key to the unique constraint it
    // refers to, and so to the other table and index.
    each("SELECT TRIM(C.RDB$RELATION_NAME), TRIM(C.RDB$CONSTRAINT_TYPE), TRIM(C.RDB$INDEX_NAME), "
         "TRIM(C.RDB$CONSTRAINT_NAME), I.RDB$INDEX_TYPE, "
         "TRIM(RC.RDB$UPDATE_RULE), TRIM(RC.RDB$DELETE_RULE), TRIM(U.RDB$RELATION_NAME), TRIM(U.RDB$INDEX_NAME) "
         "FROM RDB$RELATION_CONSTRAINTS C "
         "LEFT JOIN RDB$INDICES I ON I.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
         "LEFT JOIN RDB$REF_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
         "LEFT JOIN RDB$RELATION_CONSTRAINTS U ON U.RDB$CONSTRAINT_NAME = RC.RDB$CONST_NAME_UQ "
         "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = C.RDB$RELATION_NAME "
         "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND C.RDB$CONSTRAINT_TYPE <> 'NOT NULL'",
         [&](Query& q) {
           const QString rel = q.value(0).asString(), type = q.value(1).asString();
           const QString desc = q.value(4).asInteger() == 1 ? " DESC" : "";
           if (type == "PRIMARY KEY" || type == "UNIQUE") {
             // The constraint is described by the columns of its supporting index and not by its
             // name, which the engine may have made up.
             add("TABLE " + rel, type + " " + indexColumns(q.value(2).asString()) + desc);
           } else if (type == "FOREIGN KEY") {
             // Gives, for example, "FOREIGN KEY (A) REFERENCES T (ID) ON UPDATE RESTRICT ON DELETE
             // CASCADE". The referenced columns come from the index of the other table's key.
             add("TABLE " + rel, QString("FOREIGN KEY %1 REFERENCES %2 %3 ON UPDATE %4 ON DELETE %5%6")
                                     .arg(indexColumns(q.value(2).asString()), q.value(7).asString(),
                                          indexColumns(q.value(8).asString()), q.value(5).asString(),
                                          q.value(6).asString(), desc));
           } else if (type == "CHECK") {
             // The engine carries out a CHECK through triggers, one for inserts and one for
             // updates, so FIRST 1 avoids reading the condition twice.
             Query t(m_db, &m_tr);
             t.setSQL("SELECT FIRST 1 T.RDB$TRIGGER_SOURCE FROM RDB$CHECK_CONSTRAINTS CC "
                      "JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = CC.RDB$TRIGGER_NAME "
                      "WHERE CC.RDB$CONSTRAINT_NAME = :C");
             t.bind("C", q.value(3).asString());
             add("TABLE " + rel, norm(t.scalar().toString()));
           }
         });
  }

  void indexes() {
    // Indexes that support a constraint are skipped, since constraints() prints them by their
    // columns. The rest were named by a user, so their names are kept and compared.
    each("SELECT TRIM(I.RDB$RELATION_NAME), TRIM(I.RDB$INDEX_NAME), COALESCE(I.RDB$UNIQUE_FLAG, 0), "
         "COALESCE(I.RDB$INDEX_TYPE, 0), COALESCE(I.RDB$INDEX_INACTIVE, 0), I.RDB$EXPRESSION_SOURCE "
         "FROM RDB$INDICES I "
         "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS C "
         "WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME)",
         [&](Query& q) {
           QString line = "INDEX " + q.value(1).asString();
           if (q.value(2).asInteger()) line += " UNIQUE";
           if (q.value(3).asInteger() == 1) line += " DESC";
           // An expression index has a source text where others have column segments.
           line += q.value(5).isNull() ? " " + indexColumns(q.value(1).asString())
                                       : " COMPUTED BY " + norm(q.value(5).asString());
           if (q.value(4).asInteger()) line += " INACTIVE";
           add("TABLE " + q.value(0).asString(), line);
         });
  }

  void simpleObjects() {
    // Only the generator's name is recorded. Its current value is data, not schema, and would
    // differ between databases in use.
    each("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         [&](Query& q) { addBlock("GENERATOR " + q.value(0).asString()); });
    each("SELECT TRIM(RDB$EXCEPTION_NAME), RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         [&](Query& q) { add("EXCEPTION " + q.value(0).asString(), "MESSAGE " + q.value(1).asString()); });
  }

  void domains() {
    // Domains named RDB$ are skipped here; their types already appear on the lines of the columns
    // or parameters that use them.
    each(QString("SELECT TRIM(F.RDB$FIELD_NAME), COALESCE(F.RDB$NULL_FLAG, 0), F.RDB$DEFAULT_SOURCE, "
                 "F.RDB$VALIDATION_SOURCE, %1 FROM RDB$FIELDS F "
                 "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
                 "WHERE COALESCE(F.RDB$SYSTEM_FLAG, 0) = 0 AND F.RDB$FIELD_NAME NOT STARTING WITH 'RDB$'")
             .arg(kTypeCols),
         [&](Query& q) {
           const QString block = "DOMAIN " + q.value(0).asString();
           // Here kTypeCols follows four columns, so it starts at index 4.
           add(block, "TYPE " + typeAt(q, 4));
           if (q.value(1).asInteger()) add(block, "NOT NULL");
           // The default and the check condition are stored with their leading keywords, so both
           // are added as they are.
           if (!q.value(2).isNull()) add(block, norm(q.value(2).asString()));
           if (!q.value(3).isNull()) add(block, norm(q.value(3).asString()));
         });
  }

  void procedures() {
    each("SELECT TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
         "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         [&](Query& q) { add("PROCEDURE " + q.value(0).asString(), "SOURCE " + norm(q.value(1).asString())); });
    each(QString("SELECT TRIM(P.RDB$PROCEDURE_NAME), TRIM(P.RDB$PARAMETER_NAME), P.RDB$PARAMETER_TYPE, "
                 "P.RDB$PARAMETER_NUMBER, TRIM(P.RDB$FIELD_SOURCE), %1 FROM RDB$PROCEDURE_PARAMETERS P "
                 "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
                 "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
                 "WHERE COALESCE(P.RDB$SYSTEM_FLAG, 0) = 0")
             .arg(kTypeCols),
         [&](Query& q) {
           const QString source = q.value(4).asString();
           // The parameter number is printed because run() sorts the lines, and the position would
           // otherwise be lost. A first input parameter reads "IN 0 A INTEGER".
           QString line = QString("%1 %2 %3 %4")
                              .arg(q.value(2).asInteger() == 0 ? "IN" : "OUT")
                              .arg(q.value(3).asInteger())
                              .arg(q.value(1).asString(), typeAt(q, 5));
           if (!source.startsWith("RDB$")) line += " DOMAIN " + source;
           add("PROCEDURE " + q.value(0).asString(), line);
         });
  }

  void triggers() {
    // Triggers that carry out CHECK constraints are left out: constraints() prints their
    // condition, and their names are generated.
    each("SELECT TRIM(T.RDB$TRIGGER_NAME), TRIM(T.RDB$RELATION_NAME), T.RDB$TRIGGER_TYPE, "
         "T.RDB$TRIGGER_SEQUENCE, COALESCE(T.RDB$TRIGGER_INACTIVE, 0), T.RDB$TRIGGER_SOURCE "
         "FROM RDB$TRIGGERS T WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS "
         "(SELECT 1 FROM RDB$CHECK_CONSTRAINTS CC WHERE CC.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME)",
         [&](Query& q) {
           const QString block = "TRIGGER " + q.value(0).asString();
           add(block, QString("ON %1 TYPE %2 POSITION %3 %4")
                          .arg(q.value(1).asString())
                          .arg(q.value(2).asInt64())
                          .arg(q.value(3).asInteger())
                          .arg(q.value(4).asInteger() ? "INACTIVE" : "ACTIVE"));
           add(block, "SOURCE " + norm(q.value(5).asString()));
         });
  }

  Database* m_db;
  Transaction m_tr;
  // Heading to lines. The map's key order is the order of the blocks in the dump.
  QMap<QString, QStringList> m_blocks;
};

}  // namespace

QString metadataDump(Database* d) {
  // Tested before a Dumper is built, because its constructor already ties a transaction to the
  // database.
  if (!d || !d->connected()) throw Error("Database non connesso");
  return Dumper(d).run();
}

}  // namespace db
