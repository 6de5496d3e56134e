#pragma once
// "Genera Pdf" (ActionPdf) and "Pdf via email" (ActionPdfEmail): the print target's
// report written to a PDF file the user names, or to a temporary PDF that is sent to
// the loaded patient by e-mail.
class QString;
class TDMClt;
namespace rpt {
class Report;
}

void BindPdfCommands(TDMClt& dm);
void ActionPdfExecute(TDMClt& dm, bool email);
// The report prepared on the data module's datasets and written to path with the
// PDF settings of the data module (author, subject); lm::Error when it cannot be.
void ExportReportPdf(TDMClt& dm, rpt::Report& report, const QString& path);
