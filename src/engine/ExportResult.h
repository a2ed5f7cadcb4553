#pragma once
// The text that tells the user how a finished export run went: what
// happened, how many objects were exported and failed, and how long it took.

#include <cstdint>
#include <string>

class TExportEngine;

// Lines separated by CR LF: the outcome ("Export has been aborted by
// timeout!", "Interrupted by user!", completed successfully or with errors,
// or the utility's exit code or failure), for worker runs the object counts,
// the files written and the objects' notes, and last "Export time: " with
// the duration text of `elapsedMs`.
void GetExportResultText(const TExportEngine& engine, bool timedOut, int64_t elapsedMs, std::string& text);
std::string GetExportResultText(const TExportEngine& engine, bool timedOut, int64_t elapsedMs);
