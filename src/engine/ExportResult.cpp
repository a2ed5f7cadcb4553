/*
 * Turns the end state of an export engine into the text that tells the user how the run went. The
 * outcome line is chosen first and replaces whatever the caller's string held. Counts, written
 * files and notes are then appended for runs that are not external, and the duration closes the
 * text in either case. The overload that returns a string goes through the one that fills a
 * reference, so both give the same text.
 */
#include "engine/ExportResult.h"

#include "engine/ExportClasses.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/TextHelpers.h"

#include <vector>

std::string MoreItemsText(size_t count)
{
    return FormatLocalizedString("sAndMore", "… and %d more", {static_cast<int64_t>(count)});
}

void GetExportResultText(const TExportEngine& engine, bool timedOut, int64_t elapsedMs, std::string& text,
                         size_t listed)
{
    const bool external = engine.IsExternalRun();
    const int objects = engine.ObjectCount();
    const int completed = engine.CompletedCount();
    const int started = engine.StartedCount();
    const std::string success =
        GetLocalizedString("sExportCompletedSuccessfully", "Data export process completed successfully!");

    // The order of the tests decides which cause is named: a timeout wins over an abort, and an
    // aborted external run is not judged by its exit code.
    if (timedOut) {
        text = "Export has been aborted by timeout!";
    } else if (engine.Aborted()) {
        text = GetLocalizedString("sInterrupted", "Interrupted by user!");
    } else if (!external) {
        text = completed == objects
                   ? success
                   : GetLocalizedString("sExportCompletedWithErrors", "Data export process completed with error(s)!");
    } else if (const std::string error = engine.ExternalError(); !error.empty()) {
        // The utility did not run to its end: never reported as a success.
        text = FormatLocalizedString("sExternalAppFailed", "Export failed: %s", {error});
    } else if (engine.ExitCode() != 0) {
        text = FormatLocalizedString("sFinishedAppExitCode", "Export finished with errors or warnings.\r\nExit code: %d",
                                     {engine.ExitCode()});
    } else {
        text = success;
    }

    if (!external) {
        text += "\r\n";
        text += FormatLocalizedString("sTablesExportedSuccessfully", "%d of %d object(s) has been exported successfully.",
                                      {completed, objects});
        // Objects a stop ended are told apart from failures, as the
        // progress page shows them.
        const int aborted = engine.AbortedCount();
        // Failures are what is left of the started objects. With 10 started, 7 completed and 1
        // aborted, 2 have failed; objects that were not started appear in neither line.
        if (const int failed = started - completed - aborted; failed > 0) {
            text += "\r\n";
            text += FormatLocalizedString("sTablesExportedFailed", "%d object(s) has been failed.", {failed});
        }
        if (aborted > 0) {
            text += "\r\n";
            text += FormatLocalizedString("sTablesExportedAborted", "%d object(s) has been aborted.", {aborted});
        }
        const std::vector<std::string> files = engine.RunOutputFiles().WrittenFiles();
        // The limit applies to files and to notes separately. With 12 files and a limit of 10, ten
        // are named and the closing line counts 2; a limit of 0 leaves just the count.
        for (size_t i = 0; i < files.size() && i < listed; ++i) {
            text += "\r\n";
            text += FormatLocalizedString("sFileWritten", "File written: %s", {files[i]});
        }
        if (files.size() > listed) text += "\r\n" + MoreItemsText(files.size() - listed);
        const std::vector<std::string>& notes = engine.Notes();
        for (size_t i = 0; i < notes.size() && i < listed; ++i) text += "\r\n" + notes[i];
        if (notes.size() > listed) text += "\r\n" + MoreItemsText(notes.size() - listed);
    }
    text += "\r\n";
    text += FormatLocalizedString("sExportTime", "Export time: %s", {FormatDurationText(elapsedMs)});
}

std::string GetExportResultText(const TExportEngine& engine, bool timedOut, int64_t elapsedMs, size_t listed)
{
    std::string text;
    GetExportResultText(engine, timedOut, elapsedMs, text, listed);
    return text;
}
