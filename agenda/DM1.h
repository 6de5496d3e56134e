#pragma once
// TDM1, the appointment book's data module (one instance, DM1): the agenda
// databases and their schema, one dataset per agenda, the settings read from the
// agenda database into lists and tables, the rules run when an appointment is
// posted, the waiting list, and the configuration database's report templates.
// No widget: the window sets the hooks it needs (windowHooks, the report list).
#include <QDate>
#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "FbDatabase.h"
#include "FontText.h"
#include "IniFile.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"

namespace net {
class FtpClient;
}
namespace rpt {
class Report;
}

// Which hours a day grid shows.
enum TShowOrary { dsAll, dsMorning, dsAfternoon };

// Whether the views show appointment memos.
extern bool ShowMemo;
// The memo of the appointment as it was when its edit began.
extern QString NotaPrecedente;

// One agenda of the open appointment book: "name=table" and its dataset.
struct TAgendaLine {
  QString agenda;
  QString file;
  ds::SqlDataSet* dataset = nullptr;  // owned by the data module; none when it could not be built
};

// What the appointment-book window lets the data module do to it; unset while
// there is no window.
struct TAgendaWindowHooks {
  // Refresh timer interval (ms), the reserved-mode commands' and the
  // reserved-mode settings command's visibility.
  std::function<void(int timerMs, bool modProtettaVisible, bool impModProtettaVisible)> applySettings;
  // "Aggiungi Database" and "Aggiungi Database Breve" shown or hidden.
  std::function<void(bool visible)> showAddDatabase;
};

// A box the template names go to (the window's combo box).
class IReportList {
public:
  virtual ~IReportList() = default;
  virtual void SetItems(const QStringList& names, int current) = 0;
};

// One appointment handed to the cloud link (after its post or delete was committed).
struct TAppCloud {
  QVariantMap row;               // the appointment's columns by name
  std::optional<QString> oldMemo;
  int del = 0;                   // 1 = the appointment was deleted
  QString tbName, agName;
  int recCol = 0;
};

class TDM1 : public QObject {
  Q_OBJECT
public:
  TDM1();
  ~TDM1() override;

  // ---------------------------------------------------------------- databases
  void DataModuleCreate();
  void DataModuleDestroy();
  void SetParamDatabase(int local, bool prompt, bool localUser, const QString& fgdb, const QString& host,
                        const QString& user, const QString& pwd, const QString& role, const QString& vista);
  bool ApriDatabaseAgenda();
  bool VerificaVersioneAgenda(db::Database& database);
  ds::SqlDataSet* CreaDataSetAgenda(const QString& agenda, const QString& table, int index);
  void AggiungiDatabase();
  void ChiudiTabelle();
  void execcommand(const QString& txt, db::Database* ibd = nullptr);

  TRecDatabase recDbOpen;
  int recDbLocal = 0;
  QString FDefaultAgendaError;  // why the new practice's agenda database could not be made
  std::vector<std::unique_ptr<db::Database>> listDB;
  std::vector<std::unique_ptr<db::Transaction>> listTR;
  std::vector<TAgendaLine> listAg;
  ds::MemDataSet dxOrari;  // Agenda, Gruppo, OraIn, OraFin, Intervallo, File, Colore, Op, GDB, ID_Web
  ds::DataSet* DSAg = nullptr;  // the dataset of the current agenda

  db::Database IBDatabaseConfig;
  db::Transaction IBTransactionConfig;
  ds::SqlDataSet IBImp_Online;
  ds::SqlDataSet IBStampe;
  ds::SqlDataSet IBImpClin;
  ds::SqlDataSet IB_IMPIMG;
  bool isAreaOnLine = false;
  bool strSincroWebApp = false;
  bool RowSizing = false;
  std::unique_ptr<settings::IniFile> iniF;  // config.ini beside the program
  QString IniPath;

  QDate dArrivi;
  bool FisAdmin = true;
  bool ReadOnly = false;       // the operator may not change appointments
  QString FOpLogged;           // initials of the logged operator
  bool IsRefreshing = false;   // a reload of the shown period is under way
  bool VisNomi = false;
  QStringList DayCaptions;
  int indexCurAg = 0, indexCurOp = 0, indexCurGr = 0;

  // ---------------------------------------------------------------- settings
  void SetImpostazioni(bool loadall);
  void ApriIniLocale(int idGdb);
  void SalvaIniLocale();
  void LeggiColoriAttivita(bool readactivity);
  void Gest_Attivita_Spostate(const QDate& GiornoIn, const QDate& GiornoEnd, const QString& fileag,
                              ds::DataSet& fMemTable, int posc);
  void Gest_OreVisibili(ds::DataSet* ds);
  static QString FontToString(const QFont& font, TColor color);
  static void StringToFont(const QString& text, QFont& font, TColor& color);
  int LeggiIntAgendaIni(const QString& section, const QString& key, int def);
  void ScriviIntAgendaIni(const QString& section, const QString& key, int value);
  int LeggiIntVisione(const QString& section, const QString& key, int def);
  void ScriviIntVisione(const QString& section, const QString& key, int value);
  static QString CartellaDatiUtente();

  std::unique_ptr<settings::IniFile> iniLocal, iniLocalv;
  QStringList listGr, listNumAg, listMed, listHint, listOp, listFileGr, listAtt, listAttOP;
  ds::MemDataSet kbMemOP;  // SIGLA, DESCRIZIONE
  bool AttAssOp = false, AttAssColore = false, AttVisible = false;
  bool isAgSql = false;
  bool MostraOp = false, MostraOpAll = false, AgOpLoggato = false, MostraOpGriglia = false;
  bool ModProtetta = false, ModProtettaVisible = true, impModProtettaVisible = true;
  bool NoCambioVista = false, SincronizzaVisible = true;
  QString Pwd1, Pwd2, TxtProtect;
  bool IcoPretect = true;
  QStringList CustomColors;  // "ColorA=hex", ... for the colour dialog
  QTime oraPom;
  double Finterv = 0;
  int DefaultRowHeight = 17, DefaultNoHLine = 0;
  TColor ColorApp = 0;
  QFont font;
  TColor fontColor = clWindowText;
  TShowOrary FShowOrary = dsAll;
  int TimerInterval = 60000;
  ds::DataSet* CurMemTable = nullptr;  // the current view's table (set by the views)

  // Settings tables read by the views: [group][weekday], [agenda][weekday],
  // [operator][weekday], [agenda][slot][weekday].
  std::vector<std::array<int, 7>> GiorniGruppo;
  std::vector<std::array<QString, 7>> OrariAgenda;
  std::vector<std::array<QString, 7>> OrariOperatore;
  std::vector<std::vector<std::array<QVariant, 7>>> ColoriAttivita;  // colour or null
  std::vector<std::vector<std::array<int, 7>>> NumeriAttivita;

  TAgendaWindowHooks windowHooks;

  // ---------------------------------------------------------------- appointment rules
  void OnBeforePost(ds::DataSet& DataSet);
  void OnBeforeEdit(ds::DataSet& DataSet);
  void OnBeforeDelete(ds::DataSet& DataSet);
  enum class TUpdateKind { Modify, Insert, Delete };
  enum class TUpdateAction { Skip, Abort };
  TUpdateAction EditUpdateError(ds::DataSet& DataSet, const std::exception& E, TUpdateKind UpdateKind);
  void IBDataSet1PostError(ds::DataSet& DataSet, const std::exception& E);
  // Posts an agenda row; a refused post shows the post-error text and leaves the
  // row in edit (false).
  bool PostAppuntamento(ds::DataSet& DataSet);
  bool VerificaImpegniOP(const QDate& d, const QTime& t, const QString& op, const QString& curFileAg, int tempo,
                         bool showmsg);
  void CancellaProtetti();
  bool EseguiConfig();
  void InviaAppCloud(const TAppCloud& app);
  void InviaDeleteWeb(const TAppCloud& app);

  int CurFocusedAbsAg = 0;        // set by the views: the edited agenda's position in listAg
  int curFocusedColumnTag = 0;    // set by the views: the tag of the focused grid column
  std::function<void(const TAppCloud&)> cloudHandOver;  // the cloud link, once built

  // ---------------------------------------------------------------- arrivals board
  // Data, ora, Appunt, oraarrivo, Agenda, File, BLINK, RecId, GDB; calculated
  // Trascorso and InAttesa; sorted by oraarrivo, filtered by curFiltroAgArrivi.
  ds::MemDataSet kbmMemArrivi;
  ds::DataSet* DSkbmMemArrivi = &kbmMemArrivi;
  QString curFiltroAgArrivi;
  int fsuoni = 1;          // arrival sound: 0 off, 1 beep, 2 the sound file
  QString fsuonifile;
  QString ArriviLabel;     // "Arrivi del " + the board's day
  std::function<QTime()> oraCorrente = [] { return QTime::currentTime(); };  // tests set the clock
  // Refills the board with day d; a change of its row count sounds.
  void LeggiArriviSospesi(const QDate& d);
  // Marks '2' the appointments of today that started up to five minutes ago without a state.
  void MettiRitardi();
  // Commands on the board's current row (one statement on its agenda table).
  void AnnullaArrivo();
  void SetCompletato();
  void SetRicevuto();
  void SetArrivatoDopoRitardo();
  // The sound of a change: beep, or the wave file played without waiting (beep when it cannot).
  void SuonoArrivo();

  // ---------------------------------------------------------------- waiting list
  void LeggiAttesa();
  ds::SqlDataSet IBDSAttesa;
  ds::MemDataSet kbmMemAttesa;
  ds::DataSet* DSDataSetAttesa = &kbmMemAttesa;

  // ---------------------------------------------------------------- the main program's requests
  // Positions in listAg of a group's agendas: the first and how many.
  std::pair<int, int> AgendeGruppo(int group) const;
  // Appointments after today of the patients with these search codes, in the
  // current group's agendas: JSON array of {"badge", "app"}. Codes are bound.
  QString CercaAppuntamentiPazienti(const QStringList& badges, const QDate& today);
  // The quick patient list: one "APPUNT (ora) (agenda) (memo)=Badge" line per
  // appointment of today with a patient code in the agendas at these positions;
  // mode 1 from the current hour, 2 the current and the next hour.
  struct TListaPazOpzioni {
    bool orario = false, nome = false, memo = true;
  };
  QStringList ListaPazientiGiorno(const QList<int>& positions, int mode, const TListaPazOpzioni& opt,
                                  const QDate& today, const QTime& now);
  // The birthdays sent by the main program (JSON array); a table already filled stays.
  void CaricaCompleanni(const QString& jsonText, const QDate& today);
  ds::MemDataSet kbmCompleanni;  // APPUNT, BADGE, DATA, NOTE, PRIORITY, ID, cell, nome, cognome
  ds::DataSet* DSCompleanni = &kbmCompleanni;

  // ---------------------------------------------------------------- copy of days
  // "Copia giornata": the days from primoSorgente to ultimoSorgente of one agenda
  // (or of each agenda) copied to the days from primoDestinazione on.
  struct TCopiaGiornata {
    QDate primoSorgente, ultimoSorgente, primoDestinazione;
    QString agSorgente, agDestinazione;  // agenda names
    bool svuotaDestinazione = true;      // else only the free times take appointments
    bool cancellaDopo = false;           // delete the copied source rows
    bool tutteLeAgende = false;
  };
  struct TEsitoCopia {
    int copiati = 0;
    QStringList rimasti;  // the source rows the destination refused ("agenda gg/mm/aaaa hh.mm testo")
  };
  TEsitoCopia CopiaGiornata(const TCopiaGiornata& c);
  // Deletes one day of an agenda table (only the rows at these times when given); tells the cloud.
  void CancellaGiorno(const QString& table, int gdb, const QDate& day, const QList<QTime>* ore = nullptr);
  // Copies the rows of day s of the source table into day d of the destination
  // table; a row the destination refuses is skipped and described in rifiutati.
  // Returns the times copied.
  QList<QTime> CopiaGiorno(const QDate& d, const QDate& s, const QString& srcTable, int srcGdb, const QString& dstTable,
                           int dstGdb, const QString& dstAgenda, QStringList& rifiutati);
  // The names of every agenda of the book, each once, in list order.
  QStringList NomiAgende();

  // ---------------------------------------------------------------- templates
  void SetupConfigDatabase();
  void ConnettiDBConfig();
  void CaricaFileReport(IReportList* cbReport);
  void convertireport(rpt::Report& frxReport1, int id);
  void ImpostaServerFtp(net::FtpClient& IdFTP);
  IReportList* comboReport = nullptr;

private:
  db::Database& agendaDb(int index);
  db::Transaction& agendaTr(int index);
  void clearAgende();
  void buildAgendaRows(const QString& group, const QStringList& names, int gdb, bool withIdWeb);
  void appendDxOrari(const QString& agenda, const QString& file, const QString& group, int gdb, TColor colore,
                     const QTime& in, const QTime& fin, int interv, const QVariant& idWeb);
  void readOpeningMasks(int firstAgenda);
  void readOperators();
  void readCloudFlags();
  QString operatorOf(const QString& agenda) const;
  bool agendaVisible(const QString& agenda) const;
  void bindAgendaEvents(ds::SqlDataSet& ds, const QString& agenda, const QString& table);
  void setupAttesa();
  void setupArrivi();
  void setupCompleanni();
  void aggiornaArrivo(const QString& set, const QVariantMap& params);
  void attesaBeforePost(ds::DataSet& ds);
  void attesaAfterPost(ds::DataSet& ds);
  void attesaBeforeDelete(ds::DataSet& ds);
  void openAttesaTable();

  struct TAgRow {
    QString agenda, file;
    int gdb = 0, interv = 0;
  };
  std::vector<TAgRow> agendaRows();  // the rows of dxOrari, its position kept
  void setupConfigDatasets();

  struct TPendingCloud {
    bool pending = false;
    TAppCloud app;
  };
  QHash<ds::DataSet*, TPendingCloud> m_pendingCloud;
  QHash<ds::DataSet*, QString> m_tableOf, m_agendaOf;
  bool m_attesaInserted = false;
  // The re-planned activities of a day, prepared once per first database.
  std::unique_ptr<db::Query> m_attSpostate;
};

// The one data module of the appointment book (null until the library entry makes it).
extern TDM1* DM1;
