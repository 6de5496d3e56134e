#pragma once
// The template's text format (UTF-8, one statement a line):
//
//   LMREPORT 1
//   page paper=A4 width=210 height=297 orientation=portrait left=10 top=10 right=10 bottom=10 copies=1
//   variable name="\"Cognome\"" value="'Rossi'"
//   band type=MasterData name=MasterData1 height=6 dataset=DMClt.IBContabFat newpage=0
//   object kind=text name=Memo1 left=0 top=0 width=40 height=5 text="N. [DMClt.IBContabFat.\"NUMERO\"]"
//   end
//
// The first line names the format and its version; "end" closes the
// template, so a truncated stream is refused. A value is a bare word or a
// double-quoted text with \" \\ \n \r \t escapes. Objects belong to the band
// above them. Property names and values are those of ReportModel.h.
#include <QByteArray>

#include "ReportModel.h"

namespace rpt {

// The version this program writes and the newest it reads.
constexpr int TemplateFormatVersion = 1;

// Reads a template. Throws FormatError (Italian, with the line number) for a
// stream of another program, a truncated one, a newer version or a bad value;
// nothing is returned then.
Template ReadTemplate(const QByteArray& data);
QByteArray WriteTemplate(const Template& t);

// Whether the stream starts like one of ours (any version).
bool LooksLikeTemplate(const QByteArray& data);

}  // namespace rpt
